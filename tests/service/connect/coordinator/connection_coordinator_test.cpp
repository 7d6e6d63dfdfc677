// The coordinator's commands over a real database and a real preparation, with the native side
// standing in: a host that starts and stops at once and records what it was asked.

#include "service/connect/coordinator/connection_coordinator.h"

#include <gtest/gtest.h>

#include "coordinator_fixture.h"
#include "core/errors/errors.h"
#include "service/connect/coordinator/connection_preparation.h"
#include "service/connect/runtime/connection_host_exception.h"

namespace tovik {
namespace {

using test::run;
using P = ConnectionPhase;

// The native side: one core that is connected after a start and disconnected after a stop.
struct FakeHost {
  VpnStatus status = VpnStatus::disconnected;
  std::optional<ConnectionRuntime> runtime;
  int starts = 0;
  int stops = 0;
  int observes = 0;
  bool failObserve = false;
  bool stopLeavesConnected = false;
  bool startConfirmsOtherIdentity = false;
  std::shared_ptr<Completion> startGate;

  HostConnection observation() const {
    HostConnection c;
    c.observedStatus = status;
    if (status != VpnStatus::disconnected) c.runtime = runtime;
    return c;
  }
};

class CoordinatorTest : public test::StoredServersTest {
 protected:
  void SetUp() override {
    StoredServersTest::SetUp();
    serverId = addServer("a");
    ConnectionConfiguration config;
    config.connection.trafficMode = TrafficMode::allVpn;
    run(ConnectionConfigDao(db()).commit(QString::fromStdString(config.encode())));
  }

  ConnectionPreparation::Dependencies prepDeps() {
    ConnectionPreparation::Dependencies d;
    ConnectionPlatformRequirements::Dependencies platform;
    platform.interfaceNames = []() -> QCoro::Task<std::set<std::string>> { co_return std::set<std::string>{"eth-test"}; };
    platform.interfaceOptions = []() -> QCoro::Task<std::vector<OutboundInterfaceOption>> {
      co_return std::vector<OutboundInterfaceOption>{{"eth-test", {"10.0.0.2"}, true}};
    };
    d.requirements = std::make_shared<ConnectionPlatformRequirements>(platform);
    d.localApi = LocalApiAccess::disabledDefault();
    d.requireDependencies = [](std::vector<QString>) -> QCoro::Task<void> { co_return; };
    d.freePorts = [](std::optional<std::vector<int>>) -> QCoro::Task<std::vector<int>> {
      co_return std::vector<int>{20001, 20002};
    };
    d.runDirectory = dir_.file(QStringLiteral("run"));
    d.datDirectory = dir_.file(QStringLiteral("dat"));
    return d;
  }

  std::unique_ptr<ConnectionCoordinator> make() {
    ConnectionCoordinator::Dependencies d;
    d.prepare = [this](ConnectionConfiguration c, std::optional<CancellationSignal> cancelled,
                       std::function<void(const QSet<std::int64_t>&)> report) -> QCoro::Task<ConnectionRuntime> {
      ++prepares;
      if (prepareGate) co_await prepareGate->wait();
      auto preparation = std::make_shared<ConnectionPreparation>(db(), prepDeps());
      co_return co_await preparation->prepare(std::move(c), std::move(cancelled), std::move(report));
    };
    d.inspect = [this](std::optional<ConnectionRuntime>, std::optional<VpnStatus>) -> QCoro::Task<HostConnection> {
      co_return host.observation();
    };
    d.start = [this](ConnectionRuntime r, std::optional<CancellationSignal>) -> QCoro::Task<HostConnection> {
      ++host.starts;
      if (host.startGate) co_await host.startGate->wait();
      host.status = VpnStatus::connected;
      host.runtime = r;
      HostConnection c = host.observation();
      if (host.startConfirmsOtherIdentity) {
        ConnectionRuntime::Fields f{r.configuration(), r.platform(), r.request(), r.xrayJson()};
        c.runtime = ConnectionRuntime(f);
      }
      co_return c;
    };
    d.stop = [this]() -> QCoro::Task<HostConnection> {
      ++host.stops;
      if (!host.stopLeavesConnected) host.status = VpnStatus::disconnected;
      co_return host.observation();
    };
    d.readRuntime = [this]() -> QCoro::Task<std::optional<ConnectionRuntime>> { co_return host.runtime; };
    d.observeVpnStatus = [this]() -> QCoro::Task<void> {
      ++host.observes;
      if (host.failObserve) throw StateError("bridge unavailable");
      co_return;
    };
    d.disposeVpnStatus = [] {};
    d.withFiles = [](std::function<QCoro::Task<void>(const FilesTurn&)> body) -> QCoro::Task<void> { co_await body(FilesTurn{}); };
    auto coordinator = std::make_unique<ConnectionCoordinator>(db(), d);
    QObject::connect(coordinator.get(), &ConnectionCoordinator::viewChanged,
                     [this](const ConnectionView& v) { phases.push_back(v.phase); });
    return coordinator;
  }

  static std::string reasonOf(QCoro::Task<void> task) {
    try {
      run(std::move(task));
    } catch (const ConnectionHostException& e) {
      return e.reason();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }

  // Runs the event loop until the condition holds (each step hands control to waiting tasks).
  static void until(const std::function<bool()>& condition) {
    for (int i = 0; i < 10000 && !condition(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(condition());
  }

  std::int64_t serverId = 0;
  FakeHost host;
  int prepares = 0;
  std::shared_ptr<Completion> prepareGate;
  std::vector<P> phases;
};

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
  EXPECT_EQ(run(coordinator->configuration()).connection.rememberedOrdinarySelection, ServerSelection::server(serverId));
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
