// The final-exit picker's holder over the live server catalogue of a temporary database and the
// real coordinator: busy by connection phase, which servers can be the exit, the search, and
// when Done may finish.

#include "pages/connect/routing/exit_picker/server_exit_picker_controller.h"

#include <gtest/gtest.h>

#include "core/db/core_config_dao.h"
#include "support/coordinator/coordinator_host_fixture.h"
#include "support/recording_page_ui.h"
#include "support/run_task.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

using test::run;

// Six phases are checked one by one: the three on their way to another phase are busy, and the
// three settled ones, failed among them, are not.
TEST(ExitPickerBusyTest, BusyExactlyBetweenPhases) {
  struct Case {
    ConnectionPhase phase;
    bool busy;
  };
  const std::vector<Case> cases = {
      {ConnectionPhase::preparing, true},     {ConnectionPhase::connecting, true},
      {ConnectionPhase::disconnecting, true}, {ConnectionPhase::connected, false},
      {ConnectionPhase::disconnected, false}, {ConnectionPhase::failed, false},
  };
  for (const Case& c : cases) EXPECT_EQ(exitPickerBusy(c.phase), c.busy) << connectionPhaseName(c.phase);
}

// The picker keeps following the coordinator it was given, so the fixture owns both and takes them
// down in a fixed order. Tests call open() after storing their servers, then read the picker's
// state and what the recording ui was asked to do.
class ServerExitPickerControllerTest : public test::CoordinatorTest {
 protected:
  void SetUp() override {
    CoordinatorTest::SetUp();
    coordinator = make();
  }
  // The picker was built over *coordinator, so it goes first; settle() lets work still queued run
  // while the coordinator exists, and the base fixture is torn down last.
  void TearDown() override {
    picker.reset();
    settle();
    coordinator.reset();
    CoordinatorTest::TearDown();
  }

  // Returns once the first catalogue has arrived, which relies on the entry server the base
  // fixture has already stored: with no server at all the wait would not be met. The reference is
  // good until the picker is replaced or reset.
  ServerExitPickerController& open(ServerExitPickerParams params) {
    picker = std::make_unique<ServerExitPickerController>(db(), *coordinator, std::move(params), ui, nullptr,
                                                          std::chrono::milliseconds(0));
    picker->initialize();
    until([this] { return !picker->servers().empty(); });
    return *picker;
  }

  // Reads visibleRows rather than rows, so the ids follow the search as well as the grouping, in
  // the order shown.
  static std::vector<std::int64_t> listed(const ServerExitPickerController& c) {
    std::vector<std::int64_t> ids;
    for (const ServerGroup& group : c.selectionGroups()) {
      for (const CoreConfigData& row : group.visibleRows) ids.push_back(row.id);
    }
    return ids;
  }
  // Catalogue rows are handed out by value.
  static CoreConfigData row(const ServerExitPickerController& c, std::int64_t id) {
    for (const CoreConfigData& r : c.state().catalog.servers()) {
      if (r.id == id) return r;
    }
    // An id that is not in the catalogue gives a default row, not a failure, so a mistaken id
    // shows up only in the caller's expectation.
    return CoreConfigData();
  }

  std::unique_ptr<ConnectionCoordinator> coordinator;
  test::RecordingPageUi ui;
  std::unique_ptr<ServerExitPickerController> picker;
};

TEST_F(ServerExitPickerControllerTest, ListsStoredProxyServersWithTheEntryServerShownButNotChoosable) {
  const std::int64_t exit = addServer("exit");
  const std::int64_t provider = addProvider(addSubscription(QStringLiteral("providerManaged")));
  const std::int64_t broken = addBrokenServer("broken");
  ServerExitPickerController& c = open({std::nullopt, {serverId}});

  // Four servers are stored, yet two are listed: the provider's and the broken one are left out,
  // while the entry server stays.
  EXPECT_EQ(listed(c), (std::vector<std::int64_t>{serverId, exit}));
  Q_UNUSED(provider);
  Q_UNUSED(broken);
  EXPECT_EQ(c.subtitle(row(c, serverId)), QStringLiteral("outbound \u00b7 VLESS \u00b7 Entry server"));
  EXPECT_FALSE(c.canSelect(row(c, serverId)));
  EXPECT_TRUE(c.canSelect(row(c, exit)));

  c.selectDraft(serverId);  // the entry server is refused
  EXPECT_FALSE(c.state().selectedId);
  c.selectDraft(exit);
  EXPECT_EQ(c.state().selectedId, exit);
  ASSERT_TRUE(c.canFinish());
  c.complete();
  ASSERT_EQ(ui.pops.size(), 1u);
  EXPECT_EQ(ui.pops[0]->value<ServerExitChoice>(), ServerExitChoice{exit});

  // No additional exit answers a choice without an id.
  c.selectDraft(std::nullopt);
  // The recording ui only notes a pop, so the same picker can finish a second time.
  c.complete();
  ASSERT_EQ(ui.pops.size(), 2u);
  EXPECT_EQ(ui.pops[1]->value<ServerExitChoice>(), ServerExitChoice{});
}

// The groups are formed from the servers that can carry the exit only: a subscription's server
// whose document cannot be read is no more listed than a manual one.
TEST_F(ServerExitPickerControllerTest, GroupsHoldOnlyTheServersThatCanBeTheExit) {
  const std::int64_t sub = addSubscription(QStringLiteral("appManaged"));
  const std::int64_t good = addServer("good", sub);
  CoreConfigCompanion broken = CoreConfigCompanion::insert(QStringLiteral("broken"), QStringLiteral("outbound"),
                                                           QStringLiteral("vless"), 100, sub);
  // The text is valid base64, so it is the decoded document that fails to parse as JSON.
  broken.data = std::optional<QString>(base64("not json"));
  const std::int64_t unreadable = run(CoreConfigDao(db()).insertRow(broken));
  addBrokenServer("broken manual");
  ServerExitPickerController& c = open({});
  // open() returns at the first servers, so this waits until the unreadable one has been handled
  // too; otherwise its absence could merely mean it had not arrived.
  until([&c, unreadable] { return c.state().catalog.displayOf(unreadable).has_value(); });

  const std::vector<ServerGroup> groups = c.selectionGroups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].id, kUngroupedGroupId);
  EXPECT_EQ(groups[1].id, subscriptionGroupKey(sub));
  // Counts rows, not visibleRows: the unreadable server is out of the group itself, not just
  // hidden by a search.
  EXPECT_EQ(groups[1].rows.size(), 1u);
  EXPECT_EQ(listed(c), (std::vector<std::int64_t>{serverId, good}));
}

TEST_F(ServerExitPickerControllerTest, CanFinishFollowsReadinessAndWhetherTheChoiceIsStillChoosable) {
  const std::int64_t exit = addServer("exit");
  // Built here instead of through open(), so that it can be examined before initialize(). As a
  // local it is destroyed before TearDown resets the coordinator.
  ServerExitPickerController c(db(), *coordinator, {exit, {}}, ui, nullptr, std::chrono::milliseconds(0));
  EXPECT_FALSE(c.canFinish());  // before the catalogue is followed
  c.complete();
  EXPECT_TRUE(ui.pops.empty());
  c.initialize();
  until([&c] { return !c.servers().empty(); });
  EXPECT_TRUE(c.canFinish());  // opened with a choosable exit and nothing changed

  // The chosen exit is deleted: the choice stays on the page, but Done is refused.
  run(CoreConfigDao(db()).deleteRowsByIds(QSet<std::int64_t>{exit}));
  // The deletion reaches the picker through the catalogue it follows: two servers become one, the
  // entry server.
  until([&c] { return c.servers().size() == 1u; });
  EXPECT_EQ(c.state().selectedId, exit);
  EXPECT_FALSE(c.canFinish());
  c.selectDraft(std::nullopt);
  EXPECT_TRUE(c.canFinish());
}

TEST_F(ServerExitPickerControllerTest, ASearchThatMatchesNothingLeavesNoGroups) {
  addServer("exit");
  ServerExitPickerController& c = open({});
  // Of the two stored servers only "exit" contains "exi", so one row is left.
  c.searchChanged(QStringLiteral("exi"));
  EXPECT_EQ(listed(c).size(), 1u);
  c.searchChanged(QStringLiteral("nothing like this"));
  EXPECT_TRUE(c.selectionGroups().empty());
}

TEST_F(ServerExitPickerControllerTest, NothingCanBeChosenWhileAConnectionStartsAndTheRowsComeBackAfter) {
  const std::int64_t exit = addServer("exit");
  ServerExitPickerController& c = open({});
  // The gate must be in place before connect(): it holds the host's start, which keeps the phase
  // at connecting for as long as the checks need.
  host.startGate = Completion::create();
  auto connecting = coordinator->connect();
  until([&c] { return c.state().busy; });
  EXPECT_FALSE(c.canFinish());
  c.selectDraft(exit);
  EXPECT_FALSE(c.state().selectedId);

  host.startGate->set();
  run(std::move(connecting));
  // The picker learns of the new phase on its own, so the finished connect is not enough to go by.
  until([&c] { return !c.state().busy; });
  EXPECT_EQ(coordinator->view().phase, ConnectionPhase::connected);
  c.selectDraft(exit);
  EXPECT_EQ(c.state().selectedId, exit);
  EXPECT_TRUE(c.canFinish());
}

TEST_F(ServerExitPickerControllerTest, AClosedPickerStopsFollowingTheConnection) {
  ServerExitPickerController& c = open({});
  run(c.close());
  host.startGate = Completion::create();
  auto connecting = coordinator->connect();
  // Waits on the coordinator because the closed picker no longer changes; its busy flag must still
  // be false once the phase is connecting.
  until([this] { return coordinator->view().phase == ConnectionPhase::connecting; });
  EXPECT_FALSE(c.state().busy);
  // Opened so that the pending connect can finish before the fixture is taken down.
  host.startGate->set();
  run(std::move(connecting));
}

}  // namespace
}  // namespace tovik
