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

// Phases are compared as whole lists, so an extra, missing or repeated publication fails just as a
// wrong one does.
TEST_F(CoordinatorTest, ConnectsAndDisconnectsThroughThePublishedPhases) {
  auto coordinator = make();
  run(coordinator->initialize());
  EXPECT_EQ(phases, (std::vector<P>{P::disconnected}));
  run(coordinator->connect());
  EXPECT_EQ(phases, (std::vector<P>{P::disconnected, P::preparing, P::connecting, P::connected}));
  ASSERT_TRUE(coordinator->view().runtime.has_value());
  EXPECT_EQ(coordinator->view().runtime->entries().at(0).id, serverId);
  EXPECT_TRUE(coordinator->resolvedNodeIds().empty()) << "the ids are kept only while the command runs";

  // Emptied so that the list below holds only what the disconnect publishes.
  phases.clear();
  run(coordinator->disconnect());
  EXPECT_EQ(phases, (std::vector<P>{P::disconnecting, P::disconnected}));
  EXPECT_EQ(host.stops, 1);
}

TEST_F(CoordinatorTest, TwoConnectsShareOneCommand) {
  auto coordinator = make();
  run(coordinator->initialize());
  // The gate holds the first preparation open, so that the second connect arrives while the first
  // is still under way. Without it the first could finish early and the second would merely find a
  // running core.
  prepareGate = Completion::create();
  // A QCoro task starts running when it is called, not when it is awaited, so both commands are in
  // progress before either is waited for.
  QCoro::Task<void> first = coordinator->connect();
  QCoro::Task<void> second = coordinator->connect();
  // Opening the gate is put off until a preparation has begun, so the count of one at the end
  // covers both callers.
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
  // The disconnect is issued before the gate opens, so the preparation finds the cancellation as
  // soon as it goes on. With the order turned round it could run on to the start of the core.
  QCoro::Task<void> stopping = coordinator->disconnect();
  prepareGate->set();
  // The preparation's own wait gives up with the resolver's cancelled failure.
  EXPECT_NE(reasonOf(std::move(connecting)).find("cancelled"), std::string::npos);
  run(std::move(stopping));
  EXPECT_EQ(host.starts, 0);
  EXPECT_EQ(coordinator->view().phase, P::disconnected);
  // The cancelled command showed disconnected with the notice, then the stop command ran.
  const std::vector<P> tail(phases.end() - 3, phases.end());
  // Only the last three phases are compared; the earlier ones belong to initialize and to the
  // beginning of the connect.
  EXPECT_EQ(tail, (std::vector<P>{P::disconnected, P::disconnecting, P::disconnected}));
}

TEST_F(CoordinatorTest, DisconnectDuringTheStartStopsTheCoreAndShowsFailed) {
  auto coordinator = make();
  run(coordinator->initialize());
  // This gate sits in the host's start, not in the preparation, so the cancellation lands after
  // the core has been asked to start. That is why this case passes through failed and needs a
  // stop, where the one before did neither.
  host.startGate = Completion::create();
  QCoro::Task<void> connecting = coordinator->connect();
  until([&] { return host.starts == 1; });
  QCoro::Task<void> stopping = coordinator->disconnect();
  host.startGate->set();
  EXPECT_EQ(reasonOf(std::move(connecting)), "cancelled");
  // The failed phase is looked for in the recorded list, because the stop command has a phase of
  // its own to show and may follow at once.
  EXPECT_TRUE(std::find(phases.begin(), phases.end(), P::failed) != phases.end());
  run(std::move(stopping));
  EXPECT_EQ(host.stops, 2) << "the started core is stopped, then the stop command runs";
  EXPECT_EQ(coordinator->view().phase, P::disconnected) << "the stop command clears the latch";
  EXPECT_FALSE(coordinator->failedLatch());
}

// The steps build on each other over one coordinator: the refused calls must leave the stored
// configuration alone, or the later checks would start from the wrong selection.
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
  // The expected text is compared with the stored configuration, and an empty object is not what
  // is stored, so nothing is written.
  expected.expectedConfiguration = "{}";
  EXPECT_EQ(reasonOf(coordinator->apply(next, expected)), "configurationChanged");

  // Disconnected: only stored.
  run(coordinator->apply(next));
  EXPECT_EQ(run(coordinator->configuration()).connection.selection, ServerSelection::server(serverId));
  // The caller set only the selection. The remembered one is filled in by the apply.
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
  // The refusal comes before the store, so the running core and the stored selection still agree.
  EXPECT_EQ(run(coordinator->configuration()).connection.selection, ServerSelection::server(serverId));
  run(coordinator->apply(back));
  // The connect made the first start, the refused apply added nothing, and the accepted one adds
  // one stop and a second start.
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(host.starts, 2);
  EXPECT_EQ(coordinator->view().phase, P::connected);
}

// A read after a change gives the changed configuration, whoever wrote it: the coordinator's own
// apply, or a writer that stores the row itself (a restored backup, a data clean-up, the setup).
// Each read gives the canonical text of what it read; an unreadable text fails every read of it,
// not only the first.
TEST_F(CoordinatorTest, AChangedConfigurationIsReadBackChanged) {
  auto coordinator = make();
  const ConnectionConfiguration original = run(coordinator->configuration());
  // The two selections must differ, or a stale read would look the same as a fresh one and the
  // test would prove nothing.
  ASSERT_NE(original.connection.selection, ServerSelection::server(serverId));

  struct Writer {
    const char* name;
    std::function<void(const ConnectionConfiguration&)> store;
  };
  const std::vector<Writer> writers = {
      {"the coordinator's apply", [&](const ConnectionConfiguration& next) { run(coordinator->apply(next)); }},
      {"a writer of the row",
       [&](const ConnectionConfiguration& next) {
         // This goes straight to the database, so the coordinator is not told of the change by the
         // call and has to find it when it next reads.
         run(ConnectionConfigDao(db()).commit(QString::fromStdString(next.encode())));
       }},
  };
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.name);
    // Each writer goes from the original to the changed selection and back, with a read after each
    // step. The way back matters: a read that kept its first result would be right there by
    // chance, but not in the step before.
    writer.store(original);
    ASSERT_EQ(run(coordinator->configuration()).connection.selection, original.connection.selection);
    ConnectionConfiguration next = original;
    next.connection.selection = ServerSelection::server(serverId);
    writer.store(next);
    EXPECT_EQ(run(coordinator->configuration()).connection.selection, ServerSelection::server(serverId));
    const ConnectionCoordinator::StoredConfiguration stored = run(coordinator->storedConfiguration());
    EXPECT_EQ(stored.configuration.connection.selection, ServerSelection::server(serverId));
    EXPECT_EQ(stored.encoded, stored.configuration.encode());
    // Back to the selection read first.
    writer.store(original);
    EXPECT_EQ(run(coordinator->configuration()).connection.selection, original.connection.selection);
    const ConnectionCoordinator::StoredConfiguration back = run(coordinator->storedConfiguration());
    EXPECT_EQ(back.configuration.connection.selection, original.connection.selection);
    EXPECT_EQ(back.encoded, back.configuration.encode());
  }

  // An apply that expects the text read before a change by another writer is refused.
  ConnectionConfiguration other = original;
  other.connection.selection = ServerSelection::server(serverId);
  // The text is read first and the other writer commits after it. The apply then carries a text
  // that was right when it was read but is no longer what is stored.
  const std::string readBefore = run(coordinator->storedConfiguration()).encoded;
  run(ConnectionConfigDao(db()).commit(QString::fromStdString(other.encode())));
  ConnectionApplyOptions expecting;
  expecting.expectedConfiguration = readBefore;
  EXPECT_EQ(reasonOf(coordinator->apply(original, expecting)), "configurationChanged");

  // This is well-formed JSON but a list, not an object, so it gets past the parser and fails as a
  // configuration.
  run(ConnectionConfigDao(db()).commit(QStringLiteral("[1]")));
  for (int read = 0; read < 2; ++read) {
    EXPECT_THROW(run(coordinator->configuration()), FormatError) << "read " << read;
  }
  run(ConnectionConfigDao(db()).commit(QString::fromStdString(other.encode())));
  // A failed read leaves nothing behind: as soon as the row is readable again, so is the
  // configuration.
  EXPECT_EQ(run(coordinator->configuration()).connection.selection, ServerSelection::server(serverId));
}

TEST_F(CoordinatorTest, StopAndStartThatTheCoreDoesNotConfirmLeaveFailed) {
  auto coordinator = make();
  host.startConfirmsOtherIdentity = true;
  // The host did start, but under another identity than the one asked for, and the coordinator
  // does not accept that as its own connection.
  EXPECT_EQ(reasonOf(coordinator->connect()), "startNotConfirmed");
  EXPECT_EQ(host.stops, 1) << "the unconfirmed core is stopped";
  EXPECT_EQ(coordinator->view().phase, P::failed);

  host.startConfirmsOtherIdentity = false;
  // A failed phase does not block the next attempt; the same coordinator connects once the host
  // confirms properly.
  run(coordinator->connect());
  EXPECT_EQ(coordinator->view().phase, P::connected);
  host.stopLeavesConnected = true;
  ConnectionApplyOptions stop;
  stop.disconnect = true;
  // The stop was asked for through apply, and the host still reports itself connected afterwards.
  // The coordinator then shows failed instead of claiming to be disconnected.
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
  // The failed attempt counts as the first observation and the retry as the second. The call after
  // that adds none.
  EXPECT_EQ(host.observes, 2);
  EXPECT_EQ(coordinator->view().phase, P::disconnected);
  run(coordinator->initialize());
  EXPECT_EQ(host.observes, 2) << "a successful initialise runs once";
}

TEST_F(CoordinatorTest, APreparationFailureBeforeTheCoreLeavesDisconnectedWithTheReason) {
  auto coordinator = make();
  // With no rows left, the automatic selection has nothing to choose from and the preparation
  // fails before the host is asked for anything. That is why the phase is disconnected here, not
  // failed.
  exec(QStringLiteral("DELETE FROM core_config"));
  EXPECT_NE(reasonOf(coordinator->connect()).find("selectionUnavailable"), std::string::npos);
  EXPECT_EQ(coordinator->view().phase, P::disconnected);
  EXPECT_EQ(coordinator->view().issue, "selectionUnavailable");
  EXPECT_EQ(host.starts, 0);
}

}  // namespace
}  // namespace tovik
