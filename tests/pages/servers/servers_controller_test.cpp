// The servers holder over a real database, the real coordinator with its native side standing
// in, real preferences in a temporary file and the recording window port.

#include <gtest/gtest.h>

#include <QThread>

#include "core/async/launch.h"
#include "core/db/connection_config_dao.h"
#include "core/preferences/preference_store.h"
#include "pages/servers/servers_controller.h"
#include "platform/posix/secret/aes_gcm_secret_protector.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/recording_page_ui.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// Covers loading, collapsed groups, busy keys, choosing and connecting, and the summary texts of
// ServersController. A test may open several holders over the same database and preferences, and
// the fixture owns them until teardown. Actions are run to their end, or launched when the state
// has to be seen while they are held by a gate. Results are read from the holder's state, from the
// coordinator's configuration and from the window port, which records toasts and questions.
class ServersControllerTest : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    prefs_ = std::make_unique<PreferencesKey>(
        std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json"))),
        std::make_shared<AesGcmSecretProtector>([] { return QByteArray(32, 'k'); }));
    coordinator_ = make();
  }
  void TearDown() override {
    for (auto& c : controllers_) {
      // Skips a holder that a test has closed itself, so that none is closed twice.
      if (c->isPageActive()) run(c->close());
    }
    // The holders keep references to the coordinator and the preferences, so they are destroyed
    // before either.
    controllers_.clear();
    coordinator_.reset();
    // The catalogue's server-row reads still under way finish before the database closes.
    for (int i = 0; i < 20; ++i) {
      settle();
      QThread::msleep(10);
    }
    FakeNativeCoordinatorTest::TearDown();
  }

  ServersController& open() {
    // Each holder has its own allocation, so a reference returned earlier stays valid when a
    // second open makes the vector grow.
    controllers_.push_back(std::make_unique<ServersController>(db(), *coordinator_, *prefs_, nullptr, ui_));
    ServersController& c = *controllers_.back();
    // Keeps the catalogue from before loading, to tell the first real snapshot from it. Comparing
    // snapshots instead of counting rows lets the wait end for an empty database too.
    const ServerCatalog empty = c.state().catalog;
    run(c.initialize());
    // The first snapshot has arrived (a load cut off by the closing database would be stranded).
    EXPECT_TRUE(waitUntil([&] { return !c.state().catalog.sameSnapshot(empty); }));
    return c;
  }

  // Waits until the holder's catalogue lists n servers.
  void waitForServers(ServersController& c, std::size_t n) {
    ASSERT_TRUE(waitUntil([&] { return c.state().servers().size() == n; }));
  }

  // Asks the coordinator, not the holder, so a test can check what was stored apart from what the
  // holder shows.
  ConnectionConfiguration stored() { return run(coordinator_->configuration()); }

  void connectNow() {
    run(coordinator_->connect());
    ASSERT_EQ(coordinator_->view().phase, ConnectionPhase::connected);
  }

  std::unique_ptr<PreferencesKey> prefs_;
  std::unique_ptr<ConnectionCoordinator> coordinator_;
  RecordingPageUi ui_;
  std::vector<std::unique_ptr<ServersController>> controllers_;
};

TEST_F(ServersControllerTest, LoadsTheCatalogueAndTheConfigurationAndOpensTheWatchesOnce) {
  addServer("a");
  ServersController& c = open();
  waitForServers(c, 1);
  EXPECT_TRUE(c.state().ready);
  EXPECT_FALSE(c.state().failed);
  // A second load re-reads but opens no second set of watches: a new server arrives once.
  run(c.initialize());
  EXPECT_TRUE(c.state().ready);
  addServer("b");
  waitForServers(c, 2);
}

TEST_F(ServersControllerTest, CollapsedGroupsAreKeptInThePreferences) {
  addServer("a");
  ServersController& c = open();
  waitForServers(c, 1);
  const auto groups = c.groups();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_FALSE(c.groupCollapsed(groups[0]));
  // The collapsed state is kept by the holder, not in the group, so the same group value serves
  // for both checks and both toggles.
  run(c.toggleGroupCollapsed(groups[0]));
  EXPECT_TRUE(c.groupCollapsed(groups[0]));
  EXPECT_EQ(run(prefs_->readCollapsedServerGroups()), QStringList{"manual:ungrouped"});
  // A new holder starts with the stored set.
  ServersController& again = open();
  EXPECT_TRUE(again.state().collapsedGroupIds.contains("manual:ungrouped"));
  // The first holder opens the group again, which must take its id out of the stored set and not
  // just out of its own state.
  run(c.toggleGroupCollapsed(groups[0]));
  EXPECT_TRUE(run(prefs_->readCollapsedServerGroups()).isEmpty());
}

TEST_F(ServersControllerTest, ACollapseLockedSubscriptionNeverCollapses) {
  // Built by hand, without a matching subscription in the database; the holder takes the lock from
  // the group it is given.
  ServerGroup group;
  group.id = "subscription:3";
  group.source = SubscriptionData{};
  group.source->collapseLocked = true;
  ServersController& c = open();
  // Puts the id into the preferences directly, and the second load reads it. The group must stay
  // open although the stored set names it.
  run(prefs_->saveCollapsedServerGroups({"subscription:3"}));
  run(c.initialize());
  EXPECT_FALSE(c.groupCollapsed(group));
  run(c.toggleGroupCollapsed(group));
  // Toggling a locked group writes nothing, so the id stored beforehand is still there. An
  // ordinary toggle would have removed it.
  EXPECT_EQ(run(prefs_->readCollapsedServerGroups()), QStringList{"subscription:3"});
}

TEST_F(ServersControllerTest, PerformSkipsWhileAKeyOrTheRowsSubscriptionIsPending) {
  const std::int64_t sub = addSubscription("appManaged");
  const std::int64_t id = addServer("a", sub);
  ServersController& c = open();
  waitForServers(c, 1);
  auto gate = Completion::create();
  int ran = 0;
  // Counts its start and then waits, so the keys stay pending until the gate opens.
  auto hold = [&]() -> QCoro::Task<void> {
    ++ran;
    co_await gate->wait();
  };
  auto second = [&]() -> QCoro::Task<void> {
    ++ran;
    co_return;
  };
  launch(nullptr, "hold", c.perform(hold, {}, sub));
  settle();
  EXPECT_TRUE(c.state().pending.contains(sourceKey(sub)));
  // The action holds only the subscription's key, yet the server counts as busy because it belongs
  // to that subscription.
  EXPECT_TRUE(c.serverBusy(c.state().servers()[0]));
  // The server key is free, but its subscription is busy.
  run(c.perform(second, {id}));
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(c.state().pending, PendingKeys{sourceKey(sub)});
  gate->set();
  settle();
  EXPECT_TRUE(c.state().pending.isEmpty());
  // The same call runs once the subscription's key is gone.
  run(c.perform(second, {id}));
  EXPECT_EQ(ran, 2);
}

// A subscription is busy while an action runs on it or on one of its servers, and only then: an
// action on another subscription's server or on a manual server leaves it free.
TEST_F(ServersControllerTest, ASubscriptionIsBusyWhileAnActionRunsOnItOrOnOneOfItsServers) {
  const std::int64_t subA = addSubscription("appManaged");
  const std::int64_t subB = addSubscription("appManaged");
  const std::int64_t inA = addServer("in a", subA);
  const std::int64_t inB = addServer("in b", subB);
  const std::int64_t manual = addServer("manual");
  ServersController& c = open();
  waitForServers(c, 3);
  // servers and source are the keys an action takes; busyA and busyB are what the two
  // subscriptions must report meanwhile.
  struct Case {
    std::set<std::int64_t> servers;
    std::optional<std::int64_t> source;
    bool busyA;
    bool busyB;
  };
  const std::vector<Case> cases = {
      {{inA}, std::nullopt, true, false},
      {{inB}, std::nullopt, false, true},
      {{manual}, std::nullopt, false, false},
      {{}, subA, true, false},
      {{}, subB, false, true},
  };
  for (const Case& k : cases) {
    auto gate = Completion::create();
    auto hold = [gate]() -> QCoro::Task<void> { co_await gate->wait(); };
    launch(nullptr, "hold", c.perform(hold, k.servers, k.source));
    settle();
    // Makes sure the action really holds its keys. Otherwise the expected false values, above all
    // for the manual server, would prove nothing.
    ASSERT_FALSE(c.state().pending.isEmpty());
    EXPECT_EQ(c.sourceBusy(subA), k.busyA);
    EXPECT_EQ(c.sourceBusy(subB), k.busyB);
    gate->set();
    settle();
    // Each case must leave no key behind, or the next one would start with a subscription that is
    // already busy.
    ASSERT_TRUE(c.state().pending.isEmpty());
    EXPECT_FALSE(c.sourceBusy(subA));
    EXPECT_FALSE(c.sourceBusy(subB));
  }
}

TEST_F(ServersControllerTest, AFailedActionBecomesAToastAndItsKeysGo) {
  ServersController& c = open();
  // The co_return after the throw is not reached, but it makes the lambda a coroutine. The error
  // therefore arises when the task is awaited, not when the lambda is called.
  auto fail = []() -> QCoro::Task<void> {
    throw FormatError("Server no longer exists");
    co_return;
  };
  // No server with id 42 is stored. The key is only a mark for perform, so the action still runs
  // and its error becomes the toast.
  run(c.perform(fail, {42}));
  ASSERT_EQ(ui_.toasts().size(), 1);
  EXPECT_TRUE(ui_.toasts()[0].contains("Server no longer exists")) << ui_.toasts()[0].toStdString();
  EXPECT_TRUE(c.state().pending.isEmpty());
}

TEST_F(ServersControllerTest, SearchIsStoredAsTyped) {
  ServersController& c = open();
  int changes = 0;
  QObject::connect(&c, &PageCubitBase::stateChanged, [&] { ++changes; });
  c.searchChanged("eu");
  c.searchChanged("eu");
  // Setting the same text again emits no change. The trailing space below does count as one, since
  // the text is kept as typed and trimmed only when groups are filtered.
  EXPECT_EQ(changes, 1);
  c.searchChanged("eu ");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(c.state().serverSearchQuery, "eu ");
}

TEST_F(ServersControllerTest, ChoosingWhileDisconnectedStoresTheSelectionWithoutAQuestion) {
  const std::int64_t a = addServer("a");
  const std::int64_t b = addServer("b");
  ServersController& c = open();
  waitForServers(c, 2);
  run(c.choose(ServerSelection::server(b)));
  // The choice must be in the stored configuration and in the holder's state, and the mark of a
  // running choice must be gone.
  EXPECT_EQ(stored().connection.selection, ServerSelection::server(b));
  EXPECT_EQ(c.state().configuration.connection.selection, ServerSelection::server(b));
  EXPECT_FALSE(c.state().selectingServers.has_value());
  EXPECT_TRUE(ui_.confirmations.empty());
  EXPECT_TRUE(ui_.toasts().isEmpty());
  EXPECT_EQ(starts, 0);
  EXPECT_TRUE(c.chosen(c.state().servers()[1]));
  EXPECT_FALSE(c.chosen(c.state().servers()[0]));
  (void)a;
}

TEST_F(ServersControllerTest, ChoosingWhileConnectedReconnectsOnceWithoutAQuestion) {
  const std::int64_t a = storeServerForAllTraffic();
  const std::int64_t b = addServer("b");
  ServersController& c = open();
  waitForServers(c, 2);
  // Stores a as the selection first, so the connection starts on it and the later choice of b is a
  // real change.
  run(c.choose(ServerSelection::server(a)));
  connectNow();
  const int startsBefore = starts;
  run(c.choose(ServerSelection::server(b)));
  EXPECT_TRUE(ui_.confirmations.empty());
  EXPECT_EQ(stored().connection.selection, ServerSelection::server(b));
  // Compared with the count taken after connecting: exactly one more start, neither none nor a
  // second one.
  EXPECT_EQ(starts, startsBefore + 1);
  EXPECT_EQ(coordinator_->view().phase, ConnectionPhase::connected);
  ASSERT_TRUE(coordinator_->view().runtime);
  // The new runtime must really use b; a stored selection alone would not show that the reconnect
  // took it over.
  EXPECT_EQ(coordinator_->view().runtime->entries().at(0).id, b);
}

TEST_F(ServersControllerTest, ChoosingAServerDeletedMeanwhileShowsTheReasonAndStoresNothing) {
  const std::int64_t a = addServer("a");
  const std::int64_t b = addServer("b");
  ServersController& c = open();
  waitForServers(c, 2);
  run(c.choose(ServerSelection::server(a)));
  // Deletes the row past the holder, which may still list it when the choice is made.
  run(CoreConfigDao(db()).deleteRowsByIds({b}));
  run(c.choose(ServerSelection::server(b)));
  ASSERT_EQ(ui_.toasts().size(), 1);
  EXPECT_TRUE(ui_.toasts()[0].contains("The selected configuration is unavailable in the subscription mode"))
      << ui_.toasts()[0].toStdString();
  // The refused choice leaves the earlier selection in place.
  EXPECT_EQ(stored().connection.selection, ServerSelection::server(a));
  EXPECT_FALSE(c.state().selectingServers.has_value());
  // Choosing the stored selection again after its server went re-checks it.
  run(CoreConfigDao(db()).deleteRowsByIds({a}));
  run(c.choose(ServerSelection::server(a)));
  // The selection is already a, but choosing it again is not skipped as unchanged. The check runs
  // once more and gives a second toast.
  EXPECT_EQ(ui_.toasts().size(), 2);
}

TEST_F(ServersControllerTest, ARowConnectWhileAChoiceRunsWaitsThenConnectsOnce) {
  const std::int64_t a = storeServerForAllTraffic();
  const std::int64_t b = addServer("b");
  ServersController& c = open();
  waitForServers(c, 2);
  // Copied before the choice starts, so the row does not depend on later changes of the list.
  const CoreConfigData rowB = c.state().servers()[1];
  ASSERT_EQ(rowB.id, b);
  int connects = 0;
  // Counts the calls and then connects for real, so the test sees both how often connectRow asked
  // for a connection and whether one came about.
  ServersController::Action onConnect = [&]() -> QCoro::Task<void> {
    ++connects;
    co_await coordinator_->connect();
  };
  launch(nullptr, "choose", c.choose(ServerSelection::server(a)));
  // The mark is already set when launch returns, without any settling. The row connect below
  // therefore meets a choice that is still running.
  EXPECT_TRUE(c.state().selectingServers.has_value());
  EXPECT_TRUE(c.busy());
  run(c.connectRow(rowB, onConnect));
  EXPECT_EQ(connects, 1);
  // The row connect waited for the choice of a and then stored its own, so b is the final
  // selection.
  EXPECT_EQ(stored().connection.selection, ServerSelection::server(b));
  EXPECT_EQ(coordinator_->view().phase, ConnectionPhase::connected);
  // While connected a row connect changes the server but connects no second time.
  const CoreConfigData rowA = c.state().servers()[0];
  run(c.connectRow(rowA, onConnect));
  // The callback is not called again, since the connection is already up; the new server is taken
  // over by the choice itself.
  EXPECT_EQ(connects, 1);
  EXPECT_EQ(stored().connection.selection, ServerSelection::server(a));
}

TEST_F(ServersControllerTest, ClosingWhileAChoiceRunsEndsItQuietly) {
  addServer("a");
  const std::int64_t b = addServer("b");
  ServersController& c = open();
  waitForServers(c, 2);
  // The choice is still under way when the holder closes. The settling afterwards gives a late
  // error the chance to show as a toast, and none may appear.
  launch(nullptr, "choose", c.choose(ServerSelection::server(b)));
  run(c.close());
  settle();
  EXPECT_TRUE(ui_.toasts().isEmpty());
}

TEST_F(ServersControllerTest, SelectionSummaryAndCurrentGroup) {
  const std::int64_t sub = addSubscription("appManaged");
  // The last argument is the delay: 300 for a, 200 for s1, and 9000, the value for an untested
  // row, for s2.
  const std::int64_t a = addServer("a", 0, 300);
  addServer("s1", sub, 200);
  addServer("s2", sub, 9000);
  ServersController& c = open();
  waitForServers(c, 3);
  run(c.choose(ServerSelection::server(a)));
  auto summary = c.currentSelectionSummary();
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->title, "a");
  EXPECT_EQ(summary->detail, "Ungrouped");
  EXPECT_EQ(c.currentGroupId(), QString("manual:ungrouped"));
  run(c.choose(ServerSelection::source(sub)));
  summary = c.currentSelectionSummary();
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->title, "sub");
  // A selected subscription shows the server expected to be used. Here that is s1 with 200 ms, as
  // s2 has no measured delay.
  EXPECT_EQ(summary->detail, "Automatic selection · s1");
  EXPECT_EQ(c.currentGroupId(), QString("subscription:%1").arg(sub));
  const auto groups = c.groups();
  ASSERT_EQ(groups.size(), 2u);
  // The untested s2 counts as available but is left out of the best delay, so the line says 2/2
  // and 200 ms. The ungrouped entry comes first, which makes the subscription index 1.
  EXPECT_EQ(c.summary(groups[1]), "2/2 available · best 200 ms");
  EXPECT_TRUE(c.selected(*groups[1].selection));
  EXPECT_TRUE(c.canUse(groups[1]));
  EXPECT_EQ(c.entryCount(ServerSelection::server(a)), 1);
}

TEST_F(ServersControllerTest, GroupSummaryWithoutATestedRowShowsADash) {
  addServer("a", 0, 9000);
  ServersController& c = open();
  waitForServers(c, 1);
  // The only row has never been tested: it still counts as available, but there is no delay to
  // name.
  EXPECT_EQ(c.summary(c.groups()[0]), "1/1 available · best — ms");
}

TEST_F(ServersControllerTest, TheSmartFinalExitCannotBeChosenAndCustomModeWithoutItsRouteCountsNoEntries) {
  const std::int64_t a = addServer("a");
  ConnectionConfiguration config;
  config.connection.trafficMode = TrafficMode::smart;
  // The final exit is set through the JSON form of the settings, which is then read back into the
  // typed object.
  Json json = config.connection.toJson();
  json["smart"]["finalExitId"] = a;
  config.connection = ConnectionSettings::fromJson(json);
  // Committed before the holder opens, so its first load already sees smart mode with a as the
  // final exit.
  run(ConnectionConfigDao(db()).commit(QString::fromStdString(config.encode())));
  ServersController& c = open();
  waitForServers(c, 1);
  // The same server cannot be both the entry and the final exit, so the row reports a conflict and
  // cannot be chosen.
  EXPECT_TRUE(c.exitConflict(c.state().servers()[0]));
  EXPECT_FALSE(c.canChoose(c.state().servers()[0]));
  json = c.state().configuration.connection.toJson();
  json["trafficMode"] = "custom";
  // No custom route with id 77 was stored. The mode is therefore custom without a route to follow.
  json["customId"] = 77;
  config.connection = ConnectionSettings::fromJson(json);
  run(ConnectionConfigDao(db()).commit(QString::fromStdString(config.encode())));
  // This commit goes past the holder, which learns of the new configuration through its watch, so
  // the test has to wait for it.
  ASSERT_TRUE(waitUntil([&] { return c.state().configuration.connection.trafficMode == TrafficMode::custom; }));
  // One server is stored, yet the count is 0, because the entries depend on the route that does
  // not exist.
  EXPECT_EQ(c.entryCount(ServerSelection::automatic()), 0);
}

}  // namespace
}  // namespace tovik::test
