// Between commands: native statuses, refreshes, the window's state, the servers in use and the
// watch that clears a "no servers" notice.

#include <gtest/gtest.h>

#include "support/coordinator/coordinator_host_fixture.h"

namespace tovik {
namespace {

using test::run;
using test::CoordinatorTest;
using P = ConnectionPhase;

// Drives the coordinator between and during commands against a scripted host, whose status and
// failures the tests set and whose inspections they count. Statuses and stream errors enter
// through the listener; the coordinator then inspects the host and publishes a view, which the
// tests read. The host's status has to be set before the matching report is sent, because the
// inspection reads the host. Waiting for a condition proves that something happens, while settling
// the event loop gives an unwanted extra step time to show. The later tests cover the servers in
// use and the notice shown when a selection finds none.
TEST_F(CoordinatorTest, TheSameStatusTwiceRefreshesOnce) {
  auto coordinator = make();
  run(coordinator->connect());
  // Counted after connecting, so inspections made by the command itself stay out of the
  // difference.
  const int before = host.inspections;
  // The core ends on its own and reports it twice.
  host.status = VpnStatus::disconnected;
  listener.vpnStatusChanged(VpnStatus::disconnected);
  listener.vpnStatusChanged(VpnStatus::disconnected);
  until([&] { return coordinator->view().phase == P::disconnected; });
  // The wait above ends at the first disconnected view; a second refresh would come later and has
  // to be given time before the count is compared.
  settle();
  EXPECT_EQ(host.inspections - before, 1);
  EXPECT_FALSE(coordinator->view().runtime.has_value());
}

TEST_F(CoordinatorTest, AStatusOfTheShownPhaseCountsOnlyAfterAStreamError) {
  auto coordinator = make();
  run(coordinator->initialize());
  const int before = host.inspections;
  listener.vpnStatusChanged(VpnStatus::disconnected);
  settle();
  EXPECT_EQ(host.inspections, before) << "nothing new to see";

  listener.addStatusError(std::make_exception_ptr(StateError("watch lost")));
  // A stream error changes only the issue: the phase stays as it was, since the error says nothing
  // about the core itself.
  until([&] { return coordinator->view().issue == "runtimeUnavailable"; });
  EXPECT_EQ(coordinator->view().phase, P::disconnected);

  listener.vpnStatusChanged(VpnStatus::disconnected);
  until([&] { return !coordinator->view().issue.has_value(); });
  // One inspection in total since the start: the ignored status and the stream error caused none,
  // and the repeated disconnected status caused this one.
  EXPECT_EQ(host.inspections, before + 1);
}

TEST_F(CoordinatorTest, AStatusThatArrivesDuringACommandIsCheckedWithTheCoreAfterIt) {
  auto coordinator = make();
  run(coordinator->initialize());
  prepareGate = Completion::create();
  // The task is kept and not awaited, so the command stays open at the gate while reports arrive.
  QCoro::Task<void> connecting = coordinator->connect();
  until([&] { return prepares == 1; });
  const int before = host.inspections;
  listener.vpnStatusChanged(VpnStatus::disconnecting);
  listener.addStatusError(std::make_exception_ptr(StateError("watch lost")));  // the command owns the view
  settle();
  // A status that arrives during a command is set aside without an inspection, so it can't
  // overwrite the preparing phase.
  EXPECT_EQ(host.inspections, before);
  EXPECT_EQ(coordinator->view().phase, P::preparing);
  EXPECT_FALSE(coordinator->view().issue.has_value());

  prepareGate->set();
  run(std::move(connecting));
  ASSERT_EQ(coordinator->view().phase, P::connected);
  // The remembered status is checked with the core once the command is done: the core runs,
  // so the step reported during the command is not shown again.
  phases.clear();
  until([&] { return host.inspections > before; });
  settle();
  EXPECT_EQ(coordinator->view().phase, P::connected);
  // The list may be empty, which is fine too: the rule is only that no phase other than connected
  // is published.
  for (const P phase : phases) EXPECT_EQ(phase, P::connected);

  // A core that ends while a command runs shows once the command is done.
  auto gate = Completion::create();
  // The command leaves the running core alone and waits in its asset check, so the core's end is
  // the only thing that can change the phase.
  ConnectionApplyOptions options;
  options.affectsRuntime = false;
  options.validateAssets = [gate]() -> QCoro::Task<void> { co_await gate->wait(); };
  QCoro::Task<void> saving = coordinator->apply(run(coordinator->configuration()), options);
  settle();
  host.status = VpnStatus::disconnected;
  listener.vpnStatusChanged(VpnStatus::disconnected);
  settle();
  gate->set();
  run(std::move(saving));
  // The check follows the command and is not part of it, so the view may still say connected when
  // the command returns.
  until([&] { return coordinator->view().phase == P::disconnected; });
  EXPECT_FALSE(coordinator->view().runtime.has_value());
}

TEST_F(CoordinatorTest, AHiddenWindowRefreshesOnlyForStatusesAndShowingItRefreshesOnce) {
  auto coordinator = make();
  run(coordinator->connect());
  coordinator->didChangeAppLifecycleState(AppLifecycleState::hidden);
  int before = host.inspections;
  // A refresh asked for while hidden returns without an inspection, unlike the reported status
  // below, which is still followed up.
  run(coordinator->refresh());
  EXPECT_EQ(host.inspections, before) << "nobody looks";

  host.status = VpnStatus::disconnected;
  listener.vpnStatusChanged(VpnStatus::disconnected);
  until([&] { return coordinator->view().phase == P::disconnected; });

  // The steps build on each other, starting from hidden. The same inactive state gives 0 after
  // resumed and 1 after paused, because only the move from not visible to visible counts there,
  // while resumed refreshes even when the window was already visible.
  const struct {
    AppLifecycleState state;
    int refreshes;
  } steps[] = {
      {AppLifecycleState::resumed, 1},                                     // shown again
      {AppLifecycleState::resumed, 1},                                     // resumed while visible
      {AppLifecycleState::inactive, 0},                                    // still visible
      {AppLifecycleState::paused, 0},   {AppLifecycleState::inactive, 1},  // visible again
  };
  for (const auto& step : steps) {
    // Taken anew for each step, so the difference belongs to that step alone.
    before = host.inspections;
    coordinator->didChangeAppLifecycleState(step.state);
    settle();
    EXPECT_EQ(host.inspections - before, step.refreshes) << int(step.state);
  }
}

TEST_F(CoordinatorTest, AFailedRefreshKeepsThePhaseAndShowsTheCoreUnavailable) {
  auto coordinator = make();
  run(coordinator->connect());
  host.failInspect = true;
  // The failed inspection doesn't reach the caller as an exception; it shows only as the issue in
  // the view.
  run(coordinator->refresh());
  EXPECT_EQ(coordinator->view().phase, P::connected);
  EXPECT_EQ(coordinator->view().issue, "runtimeUnavailable");

  // A status with a failing inspection is shown with the current runtime.
  listener.vpnStatusChanged(VpnStatus::disconnecting);
  // With no inspection to go by, the reported status itself becomes the phase.
  until([&] { return coordinator->view().phase == P::disconnecting; });
  EXPECT_TRUE(coordinator->view().runtime.has_value());
  EXPECT_EQ(coordinator->view().issue, "runtimeUnavailable");

  host.failInspect = false;
  run(coordinator->refresh());
  // The successful inspection outweighs the earlier disconnecting report and brings the phase back
  // to connected.
  EXPECT_EQ(coordinator->view().phase, P::connected);
  EXPECT_FALSE(coordinator->view().issue.has_value()) << "a fresh observation drops the notice";
}

TEST_F(CoordinatorTest, ReferencesRefuseARunningCoreWithoutARecord) {
  auto coordinator = make();
  host.status = VpnStatus::connected;  // a core nobody knows the servers of
  try {
    // An empty answer would look just like that of a stopped core, checked at the end, so the
    // unknown running core has to be refused by an exception.
    run(coordinator->readReferences());
    ADD_FAILURE() << "no failure";
  } catch (const ConnectionHostException& e) {
    EXPECT_EQ(e.reason(), "runtimeMetadataUnavailable");
  }
  host.status = VpnStatus::disconnected;
  EXPECT_TRUE(run(coordinator->readReferences()).nodeIds.empty());
}

TEST_F(CoordinatorTest, ReferencesDuringPreparationHoldTheOldAndTheNewServers) {
  const std::int64_t other = addServer("b", 0, 50);
  auto coordinator = make();
  ConnectionConfiguration config = run(coordinator->configuration());
  // Pinning the selection to one server makes the runtime hold exactly that id, so the sets
  // compared later are exact.
  config.connection.selection = ServerSelection::server(serverId);
  run(coordinator->apply(config));
  run(coordinator->connect());
  ASSERT_EQ(coordinator->view().runtime->nodeIds(), (std::set<std::int64_t>{serverId}));

  // The new preparation reports its server, then waits.
  auto gate = Completion::create();
  ConnectionCoordinator* c = coordinator.get();
  ConnectionApplyOptions options;
  options.prepare = [this, c, gate, other](
                        ConnectionConfiguration next,
                        std::optional<CancellationSignal> cancelled) -> QCoro::Task<ConnectionRuntime> {
    // Reported before the gate, so the new server already counts as in use while its runtime
    // doesn't exist yet.
    c->reportResolvedNodes(QSet<std::int64_t>{other});
    co_await gate->wait();
    auto preparation = std::make_shared<ConnectionPreparation>(db(), FilesTurn{}, prepDeps());
    auto report = [c](const QSet<std::int64_t>& ids) { c->reportResolvedNodes(ids); };
    co_return co_await preparation->prepare(std::move(next), std::move(cancelled), std::move(report));
  };
  ConnectionConfiguration next = config;
  next.connection.selection = ServerSelection::server(other);
  QCoro::Task<void> applying = coordinator->apply(next, options);
  until([&] { return coordinator->view().phase == P::preparing; });

  const SubscriptionNodeReferences during = run(coordinator->readReferences());
  // Until the change is done both ends count: the old runtime gives serverId and the report gives
  // other. Dropping either would leave a server that is still needed out of the references.
  EXPECT_EQ(during.nodeIds, (std::set<std::int64_t>{serverId, other}));
  EXPECT_EQ(during.selectedServerId, serverId) << "the stored selection until the commit";
  gate->set();
  run(std::move(applying));

  const SubscriptionNodeReferences after = run(coordinator->readReferences());
  // Once the new runtime is in place the old server is no longer held.
  EXPECT_EQ(after.nodeIds, (std::set<std::int64_t>{other}));
  EXPECT_EQ(after.selectedServerId, other);
  EXPECT_EQ(after.protectedIds(), (std::set<std::int64_t>{other}));
}

TEST_F(CoordinatorTest, TheNoServersNoticeClearsOnceTheSelectionResolvesAgain) {
  struct Case {
    const char* name;
    std::function<void(ConnectionSettings&)> select;
    bool cleared;
  };
  // Automatic selection can be met by a newly added server. A selection of id 424242 can't, since
  // the new row gets another id, so its notice has to stay.
  const Case cases[] = {
      {"automatic", [](ConnectionSettings&) {}, true},
      {"one server", [](ConnectionSettings& s) { s.selection = ServerSelection::server(424242); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Also removes the server added by the previous case, which would otherwise let this connect
    // find one.
    exec(QStringLiteral("DELETE FROM core_config"));
    ConnectionConfiguration config;
    config.connection.trafficMode = TrafficMode::allVpn;
    c.select(config.connection);
    run(ConnectionConfigDao(db()).commit(QString::fromStdString(config.encode())));
    auto coordinator = make();
    EXPECT_NE(reasonOf(coordinator->connect()).find("selectionUnavailable"), std::string::npos);
    ASSERT_EQ(coordinator->view().issue, "selectionUnavailable");

    addServer("fresh");
    if (c.cleared) {
      // No command or status is sent here: the new database row alone has to clear the notice.
      until([&] { return !coordinator->view().issue.has_value(); });
      // Clearing the notice doesn't retry the connection.
      EXPECT_EQ(coordinator->view().phase, P::disconnected);
    } else {
      // Let the watch, were there one, see the new row.
      run(CoreConfigDao(db()).allActiveServerRows());
      settle();
      EXPECT_EQ(coordinator->view().issue, "selectionUnavailable");
    }
  }
}

TEST_F(CoordinatorTest, ANewCommandEndsTheOldWatch) {
  exec(QStringLiteral("DELETE FROM core_config"));
  auto coordinator = make();
  // This first failure leaves a watch waiting for servers, which the next command has to end.
  EXPECT_NE(reasonOf(coordinator->connect()).find("selectionUnavailable"), std::string::npos);
  // A later failure of another kind is not the watch's to clear.
  ConnectionConfiguration config = run(coordinator->configuration());
  ConnectionApplyOptions options;
  options.connect = true;
  // The co_return after the throw makes the lambda a coroutine, so the exception travels through
  // the task to whoever awaits it.
  options.prepare = [](ConnectionConfiguration, std::optional<CancellationSignal>) -> QCoro::Task<ConnectionRuntime> {
    throw StateError("compiler broke");
    co_return ConnectionRuntime(ConnectionRuntime::Fields{});
  };
  EXPECT_EQ(reasonOf(coordinator->apply(config, options)), "compiler broke");
  // This row would satisfy the first watch; were it still alive, it would wipe the newer failure's
  // issue.
  addServer("fresh");
  run(CoreConfigDao(db()).allActiveServerRows());
  settle();
  EXPECT_EQ(coordinator->view().issue, "changeFailed");
}

}  // namespace
}  // namespace tovik
