// The coordinator's commands over a real database and a real preparation, with the native side
// standing in: a host that starts and stops at once and records what it was asked.

#include "service/connect/coordinator/connection_coordinator.h"

#include <gtest/gtest.h>

#include "support/coordinator/coordinator_host_fixture.h"

namespace tovik {
namespace {

using test::run;
using test::CoordinatorTest;
using P = ConnectionPhase;

TEST_F(CoordinatorTest, ConnectsAndDisconnectsThroughThePublishedPhases) {
  auto coordinator = make();
  run(coordinator->initialize());
  EXPECT_EQ(phases, (std::vector<P>{P::disconnected}));
  run(coordinator->connect());
  EXPECT_EQ(phases, (std::vector<P>{P::disconnected, P::preparing, P::connecting, P::connected}));
  ASSERT_TRUE(coordinator->view().runtime.has_value());
  EXPECT_EQ(coordinator->view().runtime->entries().at(0).id, serverId);
  EXPECT_TRUE(coordinator->resolvedNodeIds().empty()) << "the ids are kept only while the command runs";

  phases.clear();
  run(coordinator->disconnect());
  EXPECT_EQ(phases, (std::vector<P>{P::disconnecting, P::disconnected}));
  EXPECT_EQ(host.stops, 1);
}

TEST_F(CoordinatorTest, TwoConnectsShareOneCommand) {
  auto coordinator = make();
  run(coordinator->initialize());
  prepareGate = Completion::create();
  QCoro::Task<void> first = coordinator->connect();
  QCoro::Task<void> second = coordinator->connect();
  until([&] { return prepares == 1; });
  prepareGate->set();
  run(std::move(first));
  run(std::move(second));
  EXPECT_EQ(prepares, 1);
  EXPECT_EQ(host.starts, 1);
  EXPECT_EQ(coordinator->view().phase, P::connected);

  // Connect on a running core only publishes what runs.
  run(coordinator->connect());
  EXPECT_EQ(host.starts, 1);
  EXPECT_EQ(coordinator->view().phase, P::connected);
}

TEST_F(CoordinatorTest, DisconnectDuringPreparationCancelsBeforeTheCoreIsTouched) {
  auto coordinator = make();
  run(coordinator->initialize());
  prepareGate = Completion::create();
  QCoro::Task<void> connecting = coordinator->connect();
  until([&] { return prepares == 1; });
  EXPECT_EQ(coordinator->view().phase, P::preparing);
  QCoro::Task<void> stopping = coordinator->disconnect();
  prepareGate->set();
  // The preparation's own wait gives up with the resolver's cancelled failure.
  EXPECT_NE(reasonOf(std::move(connecting)).find("cancelled"), std::string::npos);
  run(std::move(stopping));
  EXPECT_EQ(host.starts, 0);
  EXPECT_EQ(coordinator->view().phase, P::disconnected);
  // The cancelled command showed disconnected with the notice, then the stop command ran.
  const std::vector<P> tail(phases.end() - 3, phases.end());
  EXPECT_EQ(tail, (std::vector<P>{P::disconnected, P::disconnecting, P::disconnected}));
}

TEST_F(CoordinatorTest, DisconnectDuringTheStartStopsTheCoreAndShowsFailed) {
  auto coordinator = make();
  run(coordinator->initialize());
  host.startGate = Completion::create();
  QCoro::Task<void> connecting = coordinator->connect();
  until([&] { return host.starts == 1; });
  QCoro::Task<void> stopping = coordinator->disconnect();
  host.startGate->set();
  EXPECT_EQ(reasonOf(std::move(connecting)), "cancelled");
  EXPECT_TRUE(std::find(phases.begin(), phases.end(), P::failed) != phases.end());
  run(std::move(stopping));
  EXPECT_EQ(host.stops, 2) << "the started core is stopped, then the stop command runs";
  EXPECT_EQ(coordinator->view().phase, P::disconnected) << "the stop command clears the latch";
  EXPECT_FALSE(coordinator->failedLatch());
}

TEST_F(CoordinatorTest, ApplyFollowsItsOptions) {
  auto coordinator = make();
  const ConnectionConfiguration stored = run(coordinator->configuration());
  ConnectionConfiguration next = stored;
  next.connection.selection = ServerSelection::server(serverId);

  ConnectionApplyOptions both;
  both.connect = true;
  both.disconnect = true;
  EXPECT_EQ(reasonOf(coordinator->apply(next, both)), "Conflicting connection action");

  ConnectionApplyOptions expected;
  expected.expectedConfiguration = "{}";
  EXPECT_EQ(reasonOf(coordinator->apply(next, expected)), "configurationChanged");

  // Disconnected: only stored.
  run(coordinator->apply(next));
  EXPECT_EQ(run(coordinator->configuration()).connection.selection, ServerSelection::server(serverId));
  EXPECT_EQ(run(coordinator->configuration()).connection.rememberedOrdinarySelection,
            ServerSelection::server(serverId));
  EXPECT_EQ(host.starts, 0);

  // Connected: a change restarts the core, unless reconnecting is not allowed.
  run(coordinator->connect());
  ConnectionConfiguration back = next;
  back.connection.selection = ServerSelection::automatic();
  ConnectionApplyOptions noReconnect;
  noReconnect.allowReconnect = false;
  EXPECT_EQ(reasonOf(coordinator->apply(back, noReconnect)), "reconnectRequired");
  EXPECT_EQ(run(coordinator->configuration()).connection.selection, ServerSelection::server(serverId));
  run(coordinator->apply(back));
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(host.starts, 2);
  EXPECT_EQ(coordinator->view().phase, P::connected);
}

TEST_F(CoordinatorTest, StopAndStartThatTheCoreDoesNotConfirmLeaveFailed) {
  auto coordinator = make();
  host.startConfirmsOtherIdentity = true;
  EXPECT_EQ(reasonOf(coordinator->connect()), "startNotConfirmed");
  EXPECT_EQ(host.stops, 1) << "the unconfirmed core is stopped";
  EXPECT_EQ(coordinator->view().phase, P::failed);

  host.startConfirmsOtherIdentity = false;
  run(coordinator->connect());
  EXPECT_EQ(coordinator->view().phase, P::connected);
  host.stopLeavesConnected = true;
  ConnectionApplyOptions stop;
  stop.disconnect = true;
  EXPECT_EQ(reasonOf(coordinator->apply(run(coordinator->configuration()), stop)), "stopNotConfirmed");
  EXPECT_EQ(coordinator->view().phase, P::failed);
  EXPECT_TRUE(coordinator->failedLatch());
}

TEST_F(CoordinatorTest, AFailedInitialiseIsRetried) {
  auto coordinator = make();
  host.failObserve = true;
  EXPECT_EQ(reasonOf(coordinator->initialize()), "bridge unavailable");
  EXPECT_EQ(coordinator->view().phase, P::failed);
  host.failObserve = false;
  run(coordinator->initialize());
  EXPECT_EQ(host.observes, 2);
  EXPECT_EQ(coordinator->view().phase, P::disconnected);
  run(coordinator->initialize());
  EXPECT_EQ(host.observes, 2) << "a successful initialise runs once";
}

TEST_F(CoordinatorTest, APreparationFailureBeforeTheCoreLeavesDisconnectedWithTheReason) {
  auto coordinator = make();
  exec(QStringLiteral("DELETE FROM core_config"));
  EXPECT_NE(reasonOf(coordinator->connect()).find("selectionUnavailable"), std::string::npos);
  EXPECT_EQ(coordinator->view().phase, P::disconnected);
  EXPECT_EQ(coordinator->view().issue, "selectionUnavailable");
  EXPECT_EQ(host.starts, 0);
}

}  // namespace
}  // namespace tovik
