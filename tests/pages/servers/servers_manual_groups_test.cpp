// The servers holder's manual groups through the real group service, the real removal preview
// and a real coordinator on a temporary database: creating, renaming, dissolving and deleting
// groups, the order pages with their real save and load, and a close while a group action asks.

#include <gtest/gtest.h>

#include <QThread>
#include <deque>

#include "core/async/completion.h"
#include "core/async/launch.h"
#include "core/db/core_config_dao.h"
#include "core/db/manual_server_group_dao.h"
#include "core/preferences/preference_store.h"
#include "pages/servers/order/manual_order_controller.h"
#include "pages/servers/servers_controller.h"
#include "platform/posix/secret/aes_gcm_secret_protector.h"
#include "service/servers/groups/manual_server_group_service.h"
#include "service/servers/subscription/subscription_service.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/recording_page_ui.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// The cases drive one servers controller whose dialogs are answered from fixture fields. A test
// sets names, action, confirm and sometimes gate, calls the controller, then reads nameAsks,
// actionAsks and questions to learn what was asked. Groups are seeded through a separate service
// on the same database, so shown() waits for the controller's catalogue to hold them before a
// ServerGroup is handed back to it. Outcomes are checked mainly against the stored rows, with
// toasts, pushed pages and controller state alongside.
class ServersManualGroupsTest : public FakeNativeCoordinatorTest {
 protected:
  // The base goes first because dir_, db() and make() come from it. The 32 bytes returned for the
  // protector are the length of an AES-256 key.
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    prefs_ = std::make_unique<PreferencesKey>(
        std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json"))),
        std::make_shared<AesGcmSecretProtector>([] { return QByteArray(32, 'k'); }));
    coordinator_ = make();
    SubscriptionService::Dependencies sd;
    sd.database = &db();
    // An empty hook, so the service starts no ping work during these tests.
    sd.schedulePing = [](std::int64_t) {};
    subscriptions_ = std::make_unique<SubscriptionService>(sd);
  }
  // The gate is opened first so that a confirmation still suspended on it can finish. The
  // controller then goes before the coordinator and the subscription service, since it was built
  // with a reference to one and a raw pointer to the other. Ten rounds of settling, at least 50 ms
  // in total, give queued work time to run before the base tears down what it owns.
  void TearDown() override {
    if (gate) gate->set();
    // A test may already have closed the controller itself, so it is closed here only while it is
    // still active.
    if (controller_ && controller_->isPageActive()) run(controller_->close());
    controller_.reset();
    coordinator_.reset();
    subscriptions_.reset();
    for (int i = 0; i < 10; ++i) {
      settle();
      QThread::msleep(5);
    }
    FakeNativeCoordinatorTest::TearDown();
  }

  // The lambdas capture the fixture and read its fields when a dialog is asked, not when the
  // services are built. A test can therefore change its answers between two calls on the same
  // controller.
  ServersServices scriptedServices() {
    ServersServices services;
    services.subscriptions = subscriptions_.get();
    services.dialogs.askManualGroupName =
        [this](std::optional<QString> current) -> QCoro::Task<std::optional<QString>> {
      nameAsks.push_back(current);
      std::optional<QString> answer;
      // One answer is used up per ask. With nothing queued the result is nullopt, which is also
      // how a dismissed dialog answers.
      if (!names.empty()) {
        answer = names.front();
        names.pop_front();
      }
      co_return answer;
    };
    services.dialogs.askManualGroupAction = [this](QString name) -> QCoro::Task<std::optional<ManualGroupAction>> {
      actionAsks.push_back(name);
      // Unlike a name, the action is not used up: it answers later menus too until a test changes
      // it. Left unset, it answers as a dismissed menu.
      co_return action;
    };
    services.dialogs.confirmDestructive = [this](DestructiveConfirmation c) -> QCoro::Task<bool> {
      // The question is recorded before the wait, so a test can watch questions to know that the
      // dialog is open.
      questions.push_back(c);
      // The local copy of the shared pointer keeps the completion alive for the whole wait, even
      // if the field is replaced meanwhile.
      if (auto held = gate) co_await held->wait();
      // Read after the wait, so the value at the moment of release decides.
      co_return confirm;
    };
    return services;
  }

  // Initialization has finished when this returns, but rows and groups may still be arriving,
  // which is why callers go through shown() or waitUntil.
  ServersController& open() {
    controller_ = std::make_unique<ServersController>(db(), *coordinator_, *prefs_, nullptr, ui_, scriptedServices());
    run(controller_->initialize());
    return *controller_;
  }

  // Writes through its own service instance instead of the controller. Called before open() it
  // seeds the database; called afterwards it acts like a change made elsewhere, which the
  // controller has to pick up. With no members the move is skipped and the group stays empty.
  std::int64_t group(const QString& name, std::vector<std::int64_t> members = {}) {
    ManualServerGroupService service(db());
    const std::int64_t id = run(service.create(name));
    if (!members.empty()) run(service.move(members, id));
    return id;
  }

  // The group as the holder shows it, once the catalogue holds it with `rows` servers.
  ServerGroup shown(const QString& id, std::size_t rows) {
    // Both the id and the row count must match, because a group that is listed with fewer or more
    // servers is not yet the state the test wants. The result is a copy and does not follow later
    // changes.
    std::optional<ServerGroup> found;
    const bool seen = waitUntil([&] {
      for (const ServerGroup& g : controller_->groups(false)) {
        if (g.id == id && g.rows.size() == rows) {
          found = g;
          return true;
        }
      }
      return false;
    });
    EXPECT_TRUE(seen) << id.toStdString();
    // A timeout fails the expectation above without ending the test, and the caller goes on with
    // an empty group.
    return found.value_or(ServerGroup{});
  }

  std::vector<ManualServerGroupData> storedGroups() { return run(ManualServerGroupDao(db()).allRows()); }
  // Looks among the active server rows only, so nullopt is how the tests recognise a deleted
  // server.
  std::optional<CoreConfigData> stored(std::int64_t id) {
    for (const CoreConfigData& row : run(CoreConfigDao(db()).allActiveServerRows())) {
      if (row.id == id) return row;
    }
    return std::nullopt;
  }

  // The order page's parameters the holder pushed last.
  ManualOrderParams pushedOrder() {
    EXPECT_FALSE(ui_.pushes.empty());
    const ManualOrderParams* params = ui_.pushes.back().second.get<ManualOrderParams>();
    EXPECT_NE(params, nullptr);
    // A null pointer has already failed the expectation above; the default value only lets the
    // test carry on to its own checks.
    return params ? *params : ManualOrderParams{};
  }

  // Reduces the items to their ids in sequence, so that one comparison covers both membership and
  // order.
  static std::vector<std::int64_t> ids(const std::vector<ManualOrderItem>& items) {
    std::vector<std::int64_t> out;
    for (const ManualOrderItem& item : items) out.push_back(item.id);
    return out;
  }

  std::unique_ptr<PreferencesKey> prefs_;
  std::unique_ptr<ConnectionCoordinator> coordinator_;
  std::unique_ptr<SubscriptionService> subscriptions_;
  RecordingPageUi ui_;
  std::unique_ptr<ServersController> controller_;
  std::deque<std::optional<QString>> names;
  // The current name handed to each name dialog: nullopt when a group is being created, the old
  // name when one is renamed.
  std::vector<std::optional<QString>> nameAsks;
  std::vector<QString> actionAsks;
  std::optional<ManualGroupAction> action;
  std::vector<DestructiveConfirmation> questions;
  // Destructive questions are declined unless a test says otherwise.
  bool confirm = false;
  // Null lets confirmations answer at once; a test sets it to hold the dialog open.
  std::shared_ptr<Completion> gate;
};

// Home is seeded first so that there is an earlier group for Work to be stored after.
TEST_F(ServersManualGroupsTest, ANewGroupIsStoredLastAndBecomesTheActiveGroup) {
  group(QStringLiteral("Home"));
  ServersController& c = open();
  names = {QStringLiteral("Work")};
  run(c.createManualGroup());
  ASSERT_EQ(nameAsks.size(), 1u);
  EXPECT_FALSE(nameAsks[0].has_value());
  const auto groups = storedGroups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups.back().name, "Work");
  // The state holds the group's key, not its number, so the stored id is converted before
  // comparing.
  EXPECT_EQ(c.state().activeServerGroupId, manualGroupKey(groups.back().id));
  EXPECT_EQ(ui_.toasts(), QStringList{"Settings saved"});
}

TEST_F(ServersManualGroupsTest, CreationThatIsDismissedOrRefusedStoresNothing) {
  struct Case {
    std::optional<QString> answer;
    QString toast;
  };
  // A dismissed dialog stays silent, while a name of three spaces counts as empty and is answered
  // with a toast.
  for (const Case& k :
       {Case{std::nullopt, {}}, Case{QStringLiteral("   "), QStringLiteral("Group name is required")}}) {
    RecordingPageUi fresh;
    // Each case gets its own controller and recorder, so a toast from one cannot be counted in the
    // other. TearDown knows only controller_, hence the explicit close at the end of the loop.
    ServersController c(db(), *coordinator_, *prefs_, nullptr, fresh, scriptedServices());
    run(c.initialize());
    names = {k.answer};
    run(c.createManualGroup());
    EXPECT_TRUE(storedGroups().empty());
    if (k.toast.isEmpty()) {
      EXPECT_TRUE(fresh.toasts().isEmpty());
    } else {
      ASSERT_EQ(fresh.toasts().size(), 1);
      EXPECT_TRUE(fresh.toasts()[0].contains(k.toast)) << fresh.toasts()[0].toStdString();
    }
    EXPECT_FALSE(c.state().activeServerGroupId.has_value());
    run(c.close());
  }
}

TEST_F(ServersManualGroupsTest, RenameStoresANewNameAndWritesNothingForTheSameName) {
  const std::int64_t id = group(QStringLiteral("Home"));
  ServersController& c = open();
  const ServerGroup home = shown(manualGroupKey(id), 0);
  action = ManualGroupAction::rename;

  names = {QStringLiteral("Home")};
  // The result is false because the group is still there; the tests that dissolve or delete one
  // expect true.
  EXPECT_FALSE(run(c.openManualGroupMenu(home)));
  ASSERT_EQ(nameAsks.size(), 1u);
  EXPECT_EQ(nameAsks[0], QStringLiteral("Home"));
  EXPECT_EQ(actionAsks, std::vector<QString>{QStringLiteral("Home")});
  EXPECT_TRUE(ui_.toasts().isEmpty());
  EXPECT_TRUE(c.state().pending.isEmpty());

  // The first call used up the queue, so a new answer is needed. The same snapshot is passed
  // again; it still matches, since nothing was renamed.
  names = {QStringLiteral("Office")};
  run(c.openManualGroupMenu(home));
  EXPECT_EQ(storedGroups().front().name, "Office");
  EXPECT_EQ(ui_.toasts(), QStringList{"Settings saved"});
  EXPECT_TRUE(c.state().pending.isEmpty());
}

TEST_F(ServersManualGroupsTest, DissolvedGroupsServersGoBackToTheUngroupedList) {
  const std::int64_t loose = addServer("loose");
  const std::int64_t a = addServer("a");
  const std::int64_t b = addServer("b");
  const std::int64_t id = group(QStringLiteral("Trip"), {a, b});
  ServersController& c = open();
  const ServerGroup trip = shown(manualGroupKey(id), 2);
  // The group is the one being browsed.
  controller_->update([&](ServersPageState& s) { s.activeServerGroupId = trip.id; });

  action = ManualGroupAction::dissolve;
  confirm = false;
  // Declining leaves the group in place, and the question has already counted its two servers, a
  // and b.
  EXPECT_FALSE(run(c.openManualGroupMenu(trip, true)));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].title, "Dissolve group");
  EXPECT_EQ(questions[0].message, "Trip");
  EXPECT_EQ(questions[0].warning, "Move 2 servers to Ungrouped and remove this group?");
  EXPECT_EQ(questions[0].confirmLabel, "Dissolve group");
  EXPECT_EQ(storedGroups().size(), 1u);

  confirm = true;
  EXPECT_TRUE(run(c.openManualGroupMenu(trip, true)));
  EXPECT_TRUE(storedGroups().empty());
  // Three rows are expected: loose, which was there from the start, plus a and b.
  const ServerGroup ungrouped = shown(kUngroupedGroupId, 3);
  std::vector<std::int64_t> order;
  for (const CoreConfigData& row : ungrouped.rows) order.push_back(row.id);
  // The freed servers follow the one already ungrouped and keep their own order.
  EXPECT_EQ(order, (std::vector<std::int64_t>{loose, a, b}));
  EXPECT_FALSE(stored(a)->manualGroupId.has_value());
  // The browsed group no longer exists, so the active key must move to one that does.
  EXPECT_EQ(c.state().activeServerGroupId, kUngroupedGroupId);
  EXPECT_EQ(ui_.toasts(), QStringList{"Trip was removed"});
  EXPECT_TRUE(c.state().pending.isEmpty());
}

TEST_F(ServersManualGroupsTest, DeletionIsLabelledFromTheRealPreview) {
  const std::int64_t running = storeServerForAllTraffic();
  const std::int64_t other = addServer("b");
  const std::int64_t used = group(QStringLiteral("Used"), {running});
  const std::int64_t empty = group(QStringLiteral("Empty"));
  const std::int64_t spare = group(QStringLiteral("Spare"), {other});
  ServersController& c = open();
  run(c.choose(ServerSelection::server(running)));
  run(coordinator_->connect());
  // The wording depends on which server is running, so the preview is not asked for until the
  // controller has seen the connection.
  ASSERT_TRUE(waitUntil([&] { return c.runningEntries().contains(running); }));
  action = ManualGroupAction::remove;
  confirm = false;

  const QString notice = ui_.texts().prototypeDeletedServerSelectionNotice();
  const QString reconnect = ui_.texts().prototypeReconnectNotice();
  struct Case {
    std::int64_t group;
    std::size_t rows;
    QString warning;
    QString label;
  };
  // The selection notice appears as soon as the group has a server, even for spare, whose server
  // is not the running one. Only used, which holds the running server, adds the reconnect notice
  // and changes the button.
  const std::vector<Case> cases{
      {empty, 0, QStringLiteral("Delete this group and its 0 servers?"), QStringLiteral("Delete")},
      {spare, 1, QStringLiteral("Delete this group and its 1 servers?\n\n") + notice, QStringLiteral("Delete")},
      // Another server is left to take over: the connection is rebuilt without the group.
      {used, 1,
       QStringLiteral("Delete this group and its 1 servers?\n\n") + notice + QStringLiteral("\n\n") + reconnect,
       QStringLiteral("Delete and reconnect")},
  };
  // Since confirm is false, all three groups survive the loop and each case starts from the same
  // data. Clearing questions makes the count of one hold per case.
  for (const Case& k : cases) {
    questions.clear();
    run(c.openManualGroupMenu(shown(manualGroupKey(k.group), k.rows)));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "Delete group and servers");
    EXPECT_EQ(questions[0].warning, k.warning);
    EXPECT_EQ(questions[0].confirmLabel, k.label);
  }
  EXPECT_EQ(storedGroups().size(), 3u);
  EXPECT_TRUE(stored(running));

  confirm = true;
  run(c.openManualGroupMenu(shown(manualGroupKey(spare), 1)));
  EXPECT_FALSE(stored(other));
  EXPECT_EQ(storedGroups().size(), 2u);
  // The single toast also shows that the three declined deletions reported nothing.
  EXPECT_EQ(ui_.toasts(), QStringList{"Spare was removed"});
}

// With no other server to take over there is nothing to reconnect to, so the label says disconnect
// and the warning leaves out the reconnect notice.
TEST_F(ServersManualGroupsTest, DeletingTheGroupOfTheOnlyServerInUseDisconnects) {
  const std::int64_t running = storeServerForAllTraffic();
  const std::int64_t id = group(QStringLiteral("Only"), {running});
  ServersController& c = open();
  run(c.choose(ServerSelection::server(running)));
  run(coordinator_->connect());
  ASSERT_TRUE(waitUntil([&] { return c.runningEntries().contains(running); }));
  action = ManualGroupAction::remove;
  confirm = true;
  EXPECT_TRUE(run(c.openManualGroupMenu(shown(manualGroupKey(id), 1), true)));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].confirmLabel, "Delete and disconnect");
  EXPECT_EQ(questions[0].warning, QStringLiteral("Delete this group and its 1 servers?\n\n") +
                                      ui_.texts().prototypeDeletedServerSelectionNotice());
  EXPECT_FALSE(stored(running));
  EXPECT_TRUE(storedGroups().empty());
  // The connection may still be winding down when the menu returns, so its phase is waited for.
  EXPECT_TRUE(waitUntil([&] { return coordinator_->view().phase == ConnectionPhase::disconnected; }));
}

TEST_F(ServersManualGroupsTest, AReorderAfterAConcurrentMoveStoresNothingUntilReloaded) {
  const std::int64_t a = addServer("a");
  const std::int64_t b = addServer("b");
  const std::int64_t d = addServer("d");
  const std::int64_t id = group(QStringLiteral("Trip"), {a, b, d});
  ServersController& c = open();
  run(c.openServerOrder(shown(manualGroupKey(id), 3)));
  ASSERT_EQ(ui_.subjectsOf(QStringLiteral("push")), QStringList{"manual-server-order"});
  const ManualOrderParams params = pushedOrder();
  EXPECT_EQ(params.title, "Arrange servers · Trip");
  EXPECT_EQ(ids(params.items), (std::vector<std::int64_t>{a, b, d}));

  // The order page gets its own recorder, which keeps its toasts and pops apart from those of the
  // servers page.
  RecordingPageUi pageUi;
  ManualOrderController order(params, pageUi);
  // Moves the item at index 2 to index 0: a, b, d becomes d, a, b.
  order.reorder(2, 0);
  // Another screen takes a server out of the group meanwhile.
  run(ManualServerGroupService(db()).move({b}, std::nullopt));
  // Read after the other move, so that any later difference could come only from the save under
  // test.
  const std::int64_t before = stored(d)->manualSortOrder;

  EXPECT_FALSE(run(order.save()));
  EXPECT_EQ(stored(d)->manualSortOrder, before);
  EXPECT_EQ(manualOrderNotice(pageUi.texts(), order.state().error),
            "The list changed. Reload it before arranging again.");
  // The state keeps the error as an exception pointer, and rethrowing it is how its message can be
  // read.
  try {
    std::rethrow_exception(order.state().error);
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Group members changed; reload the order");
  }
  // The user's arrangement stays on screen; saving again without a reload fails the same way.
  EXPECT_EQ(ids(order.state().items), (std::vector<std::int64_t>{d, a, b}));
  EXPECT_FALSE(run(order.save()));
  EXPECT_EQ(stored(d)->manualSortOrder, before);

  run(order.reload());
  // Reloading drops both b and the unsaved arrangement, leaving a, d. Moving index 1 to 0 then
  // gives d, a, which is what gets saved.
  EXPECT_EQ(ids(order.state().items), (std::vector<std::int64_t>{a, d}));
  order.reorder(1, 0);
  run(order.saveAndClose());
  EXPECT_LT(stored(d)->manualSortOrder, stored(a)->manualSortOrder);
  // One toast in all: the two failed saves were reported through the state's error and not as
  // toasts.
  EXPECT_EQ(pageUi.toasts(), QStringList{"Settings saved"});
  ASSERT_EQ(pageUi.pops.size(), 1u);
  // The popped value true tells the page below that an order was saved.
  EXPECT_EQ(pageUi.pops[0], QVariant(true));
  run(order.close());
}

TEST_F(ServersManualGroupsTest, TheUngroupedServersAreArrangedWithoutAGroupId) {
  const std::int64_t a = addServer("a");
  const std::int64_t b = addServer("b");
  addServer("elsewhere", 7);  // a subscription's server is no manual one
  ServersController& c = open();
  run(c.openServerOrder(shown(kUngroupedGroupId, 2)));
  const ManualOrderParams params = pushedOrder();
  EXPECT_EQ(params.title, "Arrange servers · Ungrouped");
  ASSERT_EQ(ids(params.items), (std::vector<std::int64_t>{a, b}));
  // The first list is the order that was shown, the second the order wanted. The first is what
  // lets a save notice that the members changed in between.
  run(params.save({a, b}, {b, a}));
  EXPECT_LT(stored(b)->manualSortOrder, stored(a)->manualSortOrder);
  EXPECT_EQ(ids(run(params.load())), (std::vector<std::int64_t>{b, a}));
}

TEST_F(ServersManualGroupsTest, TheServerOrderOpensOnlyForAnArrangeableGroup) {
  const std::int64_t a = addServer("a");
  const std::int64_t b = addServer("b");
  const std::int64_t single = addServer("single");
  const std::int64_t pair = group(QStringLiteral("Pair"), {a, b});
  const std::int64_t one = group(QStringLiteral("One"), {single});
  ServersController& c = open();
  const ServerGroup pairGroup = shown(manualGroupKey(pair), 2);
  const ServerGroup oneGroup = shown(manualGroupKey(one), 1);

  struct Case {
    const char* what;
    ServerGroup group;
    QString search;
    std::optional<QString> pendingKey;
    bool opens;
  };
  // Three spaces count as no search. The other rows each break a single condition: an active
  // search, fewer than two servers, a pending key on the group, or one on a member.
  const std::vector<Case> cases{
      {"blank search", pairGroup, QStringLiteral("   "), std::nullopt, true},
      {"searching", pairGroup, QStringLiteral("a"), std::nullopt, false},
      {"one server", oneGroup, QString(), std::nullopt, false},
      {"group busy", pairGroup, QString(), manualGroupPendingKey(pair), false},
      {"member busy", pairGroup, QString(), serverKey(b), false},
  };
  for (const Case& k : cases) {
    ui_.pushes.clear();
    c.searchChanged(k.search);
    // Pending keys are written straight into the state, so no real operation has to be kept
    // running. Clearing them first stops one case from blocking the next.
    controller_->update([&](ServersPageState& s) {
      s.pending.clear();
      if (k.pendingKey) s.pending.insert(*k.pendingKey);
    });
    run(c.openServerOrder(k.group));
    EXPECT_EQ(ui_.pushes.size(), k.opens ? 1u : 0u) << k.what;
  }
}

TEST_F(ServersManualGroupsTest, TheGroupOrderSavesAgainstTheGroupsShown) {
  const std::int64_t first = group(QStringLiteral("First"));
  ServersController& c = open();
  run(c.openGroupOrder());
  EXPECT_TRUE(ui_.pushes.empty()) << "one group cannot be arranged";

  const std::int64_t second = group(QStringLiteral("Second"));
  // The second group was written outside the controller, so its catalogue has to catch up before
  // two groups can count as arrangeable.
  ASSERT_TRUE(waitUntil([&] { return c.state().catalog.manualGroups().size() == 2; }));
  c.searchChanged(QStringLiteral("x"));
  run(c.openGroupOrder());
  EXPECT_TRUE(ui_.pushes.empty()) << "not while searching";

  c.searchChanged(QString());
  run(c.openGroupOrder());
  const ManualOrderParams params = pushedOrder();
  EXPECT_EQ(params.title, "Arrange groups");
  EXPECT_EQ(ids(params.items), (std::vector<std::int64_t>{first, second}));
  run(params.save({first, second}, {second, first}));
  EXPECT_EQ(storedGroups().front().id, second);
  EXPECT_EQ(ids(run(params.load())), (std::vector<std::int64_t>{second, first}));
}

TEST_F(ServersManualGroupsTest, ClosingWhileAGroupActionAsksChangesNothing) {
  const std::int64_t a = addServer("a");
  const std::int64_t id = group(QStringLiteral("Trip"), {a});
  ServersController& c = open();
  const ServerGroup trip = shown(manualGroupKey(id), 1);
  action = ManualGroupAction::dissolve;
  confirm = true;
  gate = Completion::create();
  // Launched instead of run, because the menu cannot finish until the gate opens, and that happens
  // further down in this same test.
  launch(&c, QStringLiteral("Group menu"),
         [&c, trip]() -> QCoro::Task<void> { co_await c.openManualGroupMenu(trip, true); });
  ASSERT_TRUE(waitUntil([&] { return !questions.empty(); }));
  // While the question is open, both the group and its member server count as busy.
  EXPECT_TRUE(c.manualGroupBusy(trip));
  EXPECT_TRUE(c.serverBusy(trip.rows.front()));
  run(c.openManualGroupMenu(trip));
  EXPECT_EQ(actionAsks.size(), 1u) << "a second group action waits for the first";

  // The order matters: the page closes first, and only then does the dialog answer yes. The
  // confirmed dissolve must find the page closed and store nothing.
  run(c.close());
  gate->set();
  // Lets the resumed menu run to its end, so that a late write would show up in the checks below.
  for (int i = 0; i < 5; ++i) settle();
  EXPECT_EQ(storedGroups().size(), 1u);
  EXPECT_EQ(stored(a)->manualGroupId, id);
  EXPECT_TRUE(ui_.toasts().isEmpty());
}

}  // namespace
}  // namespace tovik::test
