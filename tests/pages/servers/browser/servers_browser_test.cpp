// The servers page, its browser and the group page over a real database, the real coordinator
// with its native side standing in, real preferences in a temporary file and the real event
// bus; the holder's browse and sort-order operations with the recording window port.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>

#include "core/async/launch.h"
#include "core/async/run_in_pool.h"
#include "core/preferences/preference_store.h"
#include "pages/servers/browser/browser_groups.h"
#include "pages/servers/browser/server_browser.h"
#include "pages/servers/browser/server_group_page.h"
#include "pages/servers/browser/server_group_row.h"
#include "pages/servers/browser/server_group_view.h"
#include "pages/servers/browser/server_search_bar.h"
#include "pages/servers/browser/server_subscription_list.h"
#include "pages/servers/browser/servers_page.h"
#include "pages/servers/usage/subscription_package_summary.h"
#include "pages/servers/rows/lazy_server_list.h"
#include <algorithm>
#include <map>
#include "pages/servers/server_labels.h"
#include "pages/shared/controls/node_latency.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/kit_text.h"
#include <QVBoxLayout>
#include "platform/posix/secret/aes_gcm_secret_protector.h"
#include "service/servers/groups/manual_server_group_service.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/recording_page_ui.h"
#include "core/db/subscription_dao.h"
#include "pages/theme/color_contrast.h"
#include "support/drawn_colours.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/zoro_appearance.h"
#include "support/screenshots.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// The row in sight that shows server `id`, if any.
ServerNodeRow* rowInSight(LazyServerList& list, std::int64_t id) {
  for (ServerNodeRow* row : list.visibleRows()) {
    if (row->server().id == id) return row;
  }
  return nullptr;
}

class ServersBrowserTest : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    prefs_ = preferencesAt(dir_.file(QStringLiteral("preferences.json")));
    bus_ = std::make_unique<AppEventBus>(*prefs_);
    coordinator_ = make();
  }
  void TearDown() override {
    window_.reset();
    for (auto& c : controllers_) {
      if (c->isPageActive()) run(c->close());
    }
    controllers_.clear();
    bus_.reset();
    coordinator_.reset();
    // The catalogue's reads still under way finish before the database closes.
    for (int i = 0; i < 20; ++i) {
      settle();
      QThread::msleep(10);
    }
    FakeNativeCoordinatorTest::TearDown();
  }

  static std::unique_ptr<PreferencesKey> preferencesAt(const QString& path) {
    return std::make_unique<PreferencesKey>(
        std::make_shared<PreferenceStore>(path),
        std::make_shared<AesGcmSecretProtector>([] { return QByteArray(32, 'k'); }));
  }

  ServersController& open(PreferencesKey& prefs, AppEventBus* bus) {
    controllers_.push_back(std::make_unique<ServersController>(db(), *coordinator_, prefs, bus, ui_));
    ServersController& c = *controllers_.back();
    const ServerCatalog empty = c.state().catalog;
    run(c.initialize());
    EXPECT_TRUE(waitUntil([&] { return !c.state().catalog.sameSnapshot(empty); }));
    return c;
  }

  QStringList names(const ServersController& c) {
    QStringList out;
    for (const CoreConfigData& row : c.state().servers()) out << row.name;
    return out;
  }

  // The group card's list of the page, once it holds a thousand servers and shows its first screen.
  LazyServerList* groupCardShowingAThousand(ServersPage& p) {
    LazyServerList* list = p.browser().groupView()->list();
    EXPECT_TRUE(waitUntil([&] { return list->rowCount() == 1000 && list->visibleRows().size() >= 5; }));
    settle();
    return list;
  }

  // The selection stored in the connection settings.
  ServerSelection storedSelection() { return run(coordinator_->configuration()).connection.selection; }

  // The servers page in a window of the given width, loaded with the stored servers and with
  // its groups built.
  ServersPage& page(int width, std::size_t servers = 0, Qt::LayoutDirection direction = Qt::LeftToRight) {
    window_ = std::make_unique<QWidget>();
    window_->setLayoutDirection(direction);
    window_->resize(width, 760);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    ServersPageServices services;
    services.database = &db();
    services.coordinator = coordinator_.get();
    services.preferences = prefs_.get();
    services.bus = bus_.get();
    auto* made = new ServersPage(services);
    layout->addWidget(made);
    window_->show();
    EXPECT_TRUE(waitUntil([&] {
      return made->controller().state().ready && made->controller().state().servers().size() == servers &&
             made->groups().current();
    }));
    settle();
    return *made;
  }

  void resizeTo(ServersPage& p, int width) {
    window_->resize(width, 760);
    settle();
    (void)p;
  }

  std::unique_ptr<PreferencesKey> prefs_;
  std::unique_ptr<AppEventBus> bus_;
  std::unique_ptr<ConnectionCoordinator> coordinator_;
  RecordingPageUi ui_;
  std::vector<std::unique_ptr<ServersController>> controllers_;
  std::unique_ptr<QWidget> window_;
};

TEST_F(ServersBrowserTest, TheSortOrderIsAppliedAtOnceAndStoredForTheNextStart) {
  addServer("charlie");
  addServer("alpha");
  addServer("bravo");
  ServersController& c = open(*prefs_, bus_.get());
  ASSERT_TRUE(waitUntil([&] { return c.state().servers().size() == 3; }));
  ASSERT_EQ(names(c), (QStringList{"charlie", "alpha", "bravo"}));

  run(c.setSortOrder(ServerSortOrder::name));
  // Re-sorted without waiting for the catalogue feed.
  EXPECT_EQ(c.state().catalog.sortOrder(), ServerSortOrder::name);
  EXPECT_EQ(names(c), (QStringList{"alpha", "bravo", "charlie"}));
  EXPECT_FALSE(c.state().sortSaving);
  EXPECT_TRUE(ui_.toasts().isEmpty());

  // In the preference file, and read back by a fresh store over it.
  QFile file(dir_.file(QStringLiteral("preferences.json")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value("app2.serverSort").toString(), "name");
  std::unique_ptr<PreferencesKey> again = preferencesAt(dir_.file(QStringLiteral("preferences.json")));
  EXPECT_EQ(run(again->readServerSort()), std::optional<QString>("name"));

  // The next start: a new bus loads the stored order and a new holder sorts by it.
  AppEventBus restarted(*again);
  struct NoBranding : BrandStateSource {
    BrandState brandState() const override { return {}; }
  } branding;
  run(restarted.asyncInitTheme(branding));
  ServersController& next = open(*again, &restarted);
  ASSERT_TRUE(waitUntil([&] { return next.state().servers().size() == 3; }));
  EXPECT_EQ(next.state().catalog.sortOrder(), ServerSortOrder::name);
  EXPECT_EQ(names(next), (QStringList{"alpha", "bravo", "charlie"}));
  run(next.close());
}

TEST_F(ServersBrowserTest, ASecondSortChangeWhileOneIsSavedDoesNothing) {
  addServer("b", 0, 300);
  addServer("a", 0, 100);
  ServersController& c = open(*prefs_, bus_.get());
  ASSERT_TRUE(waitUntil([&] { return c.state().servers().size() == 2; }));
  launch(&c, "sort", c.setSortOrder(ServerSortOrder::delay));
  EXPECT_TRUE(c.state().sortSaving);
  run(c.setSortOrder(ServerSortOrder::name));
  ASSERT_TRUE(waitUntil([&] { return !c.state().sortSaving; }));
  EXPECT_EQ(c.state().catalog.sortOrder(), ServerSortOrder::delay);
  EXPECT_EQ(run(prefs_->readServerSort()), std::optional<QString>("delay"));
  // The order already in use changes nothing.
  run(c.setSortOrder(ServerSortOrder::delay));
  EXPECT_FALSE(c.state().sortSaving);
  EXPECT_TRUE(ui_.toasts().isEmpty());
}

TEST_F(ServersBrowserTest, AFailedSortSaveKeepsTheOrderAndShowsAToast) {
  addServer("b");
  addServer("a");
  ServersController& c = open(*prefs_, bus_.get());
  ASSERT_TRUE(waitUntil([&] { return c.state().servers().size() == 2; }));
  // The preference file cannot be replaced any more: a folder with a file in it took its place.
  const QString path = dir_.file(QStringLiteral("preferences.json"));
  QFile::remove(path);
  ASSERT_TRUE(QDir().mkpath(path));
  QFile inside(path + QStringLiteral("/keep"));
  ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
  inside.close();
  run(c.setSortOrder(ServerSortOrder::name));
  EXPECT_EQ(c.state().catalog.sortOrder(), ServerSortOrder::defaultOrder);
  EXPECT_EQ(names(c), (QStringList{"b", "a"}));
  EXPECT_FALSE(c.state().sortSaving);
  EXPECT_EQ(ui_.toasts().size(), 1);
  // The order can be chosen again once the file can be written.
  ASSERT_TRUE(QDir(path).removeRecursively());
  run(c.setSortOrder(ServerSortOrder::name));
  EXPECT_EQ(c.state().catalog.sortOrder(), ServerSortOrder::name);
}

TEST_F(ServersBrowserTest, BrowseOpensTheGroupPageOnlyOnNarrowWindows) {
  const std::int64_t sub = addSubscription("appManaged");
  addServer("a", sub);
  ServersController& c = open(*prefs_, bus_.get());
  ASSERT_TRUE(waitUntil([&] { return c.state().servers().size() == 1; }));
  const ServerGroup group = c.groups().front();
  run(c.browse(group, false));
  EXPECT_EQ(c.state().activeServerGroupId, std::optional<QString>(group.id));
  EXPECT_TRUE(ui_.pushes.empty());
  run(c.browse(group, true));
  ASSERT_EQ(ui_.pushes.size(), 1u);
  EXPECT_EQ(ui_.pushes[0].first, "server-group");
  const ServerGroupParams* params = ui_.pushes[0].second.get<ServerGroupParams>();
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->controller, &c);
  EXPECT_EQ(params->groupId, group.id);
}

TEST_F(ServersBrowserTest, TheLayoutAndTheBarFollowTheWindowWidth) {
  const std::int64_t sub = addSubscription("appManaged");
  addServer("a", sub);
  addServer("b");
  ServersPage& p = page(1200, 2);
  const struct {
    int width;
    BrowserLayout layout;
    bool addIcon;
    bool addButton;
  } cases[] = {
      {720, BrowserLayout::narrow, true, false},
      {721, BrowserLayout::split, false, true},
      {900, BrowserLayout::split, false, true},
      {901, BrowserLayout::wide, false, true},
  };
  for (const auto& c : cases) {
    resizeTo(p, c.width);
    SCOPED_TRACE(c.width);
    EXPECT_EQ(p.browser().layout(), c.layout);
    auto* addIcon = p.appBar()->findChild<QToolButton*>("servers-add");
    auto* addButton = p.appBar()->findChild<QPushButton*>("servers-add");
    ASSERT_TRUE(addIcon && addButton);
    EXPECT_EQ(addIcon->isVisible(), c.addIcon);
    EXPECT_EQ(addButton->isVisible(), c.addButton);
    EXPECT_EQ(p.appBar()->findChild<QToolButton*>("servers-sources")->isVisible(), c.addIcon);
    EXPECT_EQ(p.appBar()->findChild<QPushButton*>("servers-sources-button")->isVisible(), c.addButton);
    EXPECT_TRUE(p.appBar()->findChild<QToolButton*>("servers-new-group")->isVisible());
    // The active group's card stands beside or under the list, never on a narrow window.
    EXPECT_EQ(p.browser().groupView()->isVisible(), c.layout != BrowserLayout::narrow);
    EXPECT_EQ(p.browser().list()->sourcesRow()->isVisible(), c.layout == BrowserLayout::narrow);
  }
}

TEST_F(ServersBrowserTest, NothingStoredShowsTheEmptyStateAndOnlyNewGroup) {
  ServersPage& p = page(1200);
  EXPECT_EQ(p.browser().emptyState(), BrowserEmptyState::openNetwork);
  EXPECT_EQ(p.barActions(), (ServersBarActions{.newGroup = true}));
  EXPECT_NE(p.browser().findChild<QWidget*>("open-network-empty-state"), nullptr);
  // A manual group alone shows the lists, its card saying how to fill it.
  run(ManualServerGroupService(db()).create("Work"));
  ASSERT_TRUE(waitUntil([&] { return p.browser().emptyState() == BrowserEmptyState::none && p.groups().current(); }));
  settle();
  ServerGroupView* view = p.browser().groupView();
  EXPECT_TRUE(view->emptyLabel()->isVisibleTo(view));
  EXPECT_EQ(view->emptyLabel()->text(), "Add a server or move one into this group.");
}

TEST_F(ServersBrowserTest, TheGroupPageListsAllRowsOfItsGroupWhileTheSearchFilters) {
  addServer("alpha");
  addServer("beta");
  addServer("gamma");
  ServersPage& p = page(1200, 3);
  ServersController& c = p.controller();
  ServerSearchBar* search = p.browser().searchBar();
  search->field()->setText("alp");
  ASSERT_TRUE(waitUntil([&] { return p.groups().current(); }));
  settle();
  ASSERT_EQ(p.groups().filtered().size(), 1u);
  EXPECT_EQ(p.groups().filtered()[0].visibleRows.size(), 1u);
  EXPECT_EQ(p.browser().groupView()->list()->rowCount(), 1u);
  EXPECT_TRUE(search->clearButton()->isVisible());

  ServerGroupParams params{&c, kUngroupedGroupId};
  ServerGroupPage groupPage(params, bus_.get());
  groupPage.resize(480, 700);
  groupPage.show();
  ASSERT_TRUE(waitUntil([&] { return groupPage.view()->list()->rowCount() == 3; }));
  EXPECT_TRUE(groupPage.clearButton()->isVisible());
  EXPECT_EQ(groupPage.appBar()->titleLabel()->text(), "Ungrouped");
  // The group is arranged from its page only once the search is cleared.
  EXPECT_FALSE(groupPage.view()->arrangeButton()->isEnabled());
  EXPECT_EQ(groupPage.view()->arrangeButton()->toolTip(), "Clear search to arrange.");

  groupPage.clearButton()->click();
  settle();
  EXPECT_EQ(c.state().serverSearchQuery, "");
  EXPECT_EQ(search->field()->text(), "");
  EXPECT_FALSE(groupPage.clearButton()->isVisible());
  EXPECT_TRUE(groupPage.view()->arrangeButton()->isEnabled());
}

TEST_F(ServersBrowserTest, ASearchThatMatchesNothingOffersClear) {
  addServer("alpha");
  ServersPage& p = page(1200, 1);
  p.browser().searchBar()->field()->setText("zzz");
  ASSERT_TRUE(waitUntil([&] { return p.groups().current(); }));
  settle();
  ServerSubscriptionList* list = p.browser().list();
  EXPECT_TRUE(list->noMatch()->isVisible());
  EXPECT_FALSE(p.browser().groupView()->isVisible());
  list->findChild<QPushButton*>("server-search-reset")->click();
  settle();
  EXPECT_EQ(p.controller().state().serverSearchQuery, "");
}

// Keys typed while the groups are being built: the next build waits for the running one, and
// each build's end starts at most one more (two at once would each start two more).
TEST_F(ServersBrowserTest, KeysTypedDuringABuildStartOneBuildAfterIt) {
  for (int i = 0; i < 60; ++i) addServer("s" + std::to_string(i));
  ServersPage& p = page(1200, 60);
  int published = 0;
  QObject::connect(&p.groups(), &BrowserGroups::changed, [&] { ++published; });
  QLineEdit* field = p.browser().searchBar()->field();
  field->setText("s");
  field->setText("s1");
  field->setText("s12");
  ASSERT_TRUE(waitUntil([&] { return p.groups().current(); }));
  for (int i = 0; i < 20; ++i) {
    settle();
    QThread::msleep(10);
  }
  // The build for "s", then one for the text as it is when that ends.
  EXPECT_EQ(published, 2);
  ASSERT_EQ(p.groups().filtered().size(), 1u);
  EXPECT_EQ(p.groups().filtered()[0].visibleRows.size(), 1u);
  EXPECT_EQ(p.groups().filtered()[0].rows.size(), 60u);
  // Cleared, the groups show every row again from the same snapshot's split.
  field->clear();
  ASSERT_TRUE(waitUntil([&] { return p.groups().current(); }));
  EXPECT_EQ(p.groups().filtered()[0].visibleRows.size(), 60u);
  EXPECT_EQ(&p.groups().filtered(), &p.groups().all());
}

TEST_F(ServersBrowserTest, AGroupPageWhoseGroupWentShowsNoServersYet) {
  const std::int64_t group = run(ManualServerGroupService(db()).create("Work"));
  ServersPage& p = page(1200);
  ServerGroupPage groupPage(ServerGroupParams{&p.controller(), manualGroupKey(group)}, bus_.get());
  groupPage.show();
  ASSERT_TRUE(waitUntil([&] { return groupPage.appBar()->titleLabel()->text() == "Work"; }));
  run(ManualServerGroupService(db()).dissolve(group));
  ASSERT_TRUE(waitUntil([&] { return groupPage.missing()->isVisible(); }));
  EXPECT_EQ(groupPage.missing()->text(), "No servers yet");
  EXPECT_EQ(groupPage.appBar()->titleLabel()->text(), "Servers");
}

TEST_F(ServersBrowserTest, AManyServerGroupMakesWidgetsOnlyForTheRowsInView) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 400; ++i) ids.push_back(addServer("s" + std::to_string(i)));
  ServersPage& p = page(1200, 400);
  ASSERT_TRUE(waitUntil([&] { return p.browser().groupView()->list()->rowCount() == 400; }));
  settle();
  LazyServerList* list = p.browser().groupView()->list();
  const std::size_t made = list->rowWidgetCount();
  EXPECT_GT(made, 0u);
  EXPECT_LT(made, 40u);
  // At the end, the last rows are shown by the same widgets.
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  settle();
  EXPECT_LE(list->rowWidgetCount(), made + 2);
  const std::vector<ServerNodeRow*> shown = list->visibleRows();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back()->server().id, ids.back());
  EXPECT_EQ(shown.back()->objectName(), QStringLiteral("server-row-%1").arg(ids.back()));
  // The rows lie one under the other, without gaps or overlaps.
  for (std::size_t i = 1; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i]->geometry().top(), shown[i - 1]->geometry().bottom() + 1);
  }
}

// A thousand servers on the servers page and on their group's page, both over one holder: a
// latency result and a choice are drawn by the rows in sight, in place, on both, and no row
// widget is made for them.
TEST_F(ServersBrowserTest, AThousandServersRedrawOnlyTheRowsInSightOnTheServersAndGroupPages) {
  const std::vector<std::int64_t> ids = addServers(1000);
  ServersPage& p = page(1200, 1000);
  ServerGroupPage groupPage(ServerGroupParams{&p.controller(), kUngroupedGroupId}, bus_.get());
  groupPage.resize(480, 760);
  groupPage.show();
  std::vector<LazyServerList*> lists{p.browser().groupView()->list(), groupPage.view()->list()};
  ASSERT_TRUE(waitUntil([&] { return lists[0]->rowCount() == 1000 && lists[1]->rowCount() == 1000; }));
  settle();
  const auto shownRow = [](LazyServerList* list, std::int64_t id) { return rowInSight(*list, id); };
  std::vector<std::size_t> made;
  for (LazyServerList* list : lists) {
    made.push_back(list->rowWidgetCount());
    EXPECT_LT(made.back(), 30u);
    ASSERT_NE(shownRow(list, ids[1]), nullptr);
  }
  setDelay(ids[1], 321);
  ASSERT_TRUE(waitUntil([&] {
    return shownRow(lists[0], ids[1])->facts().delay == 321 && shownRow(lists[1], ids[1])->facts().delay == 321;
  }));
  QTest::mouseClick(shownRow(lists[1], ids[2]), Qt::LeftButton, {}, QPoint(40, 12));
  ASSERT_TRUE(waitUntil(
      [&] { return shownRow(lists[0], ids[2])->facts().chosen && shownRow(lists[1], ids[2])->facts().chosen; }));
  for (std::size_t i = 0; i < lists.size(); ++i) EXPECT_EQ(lists[i]->rowWidgetCount(), made[i]);
}

// The group page makes the row widgets of its first screen in idle turns while its groups are
// built, and shows the group once they are made: each row in sight shows its own server (not the
// one the widgets were made for), in order, and the page holds no more row widgets than its
// window's height of rows, however many servers the group has.
TEST_F(ServersBrowserTest, TheGroupPageOpensWithRowsMadeAheadEachShowingItsOwnServer) {
  const std::vector<std::int64_t> ids = addServers(1000);
  ServersPage& p = page(1200, 1000);
  ServerGroupPage groupPage(ServerGroupParams{&p.controller(), kUngroupedGroupId}, bus_.get());
  groupPage.resize(480, 760);
  groupPage.show();
  LazyServerList* list = groupPage.view()->list();
  EXPECT_TRUE(list->makingRowsAhead());
  ASSERT_TRUE(waitUntil([&] { return list->rowCount() == 1000 && !list->visibleRows().empty(); }));
  settle();
  EXPECT_FALSE(list->makingRowsAhead());
  const std::vector<ServerNodeRow*> shown = list->visibleRows();
  ASSERT_GE(shown.size(), 5u);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i]->server().id, ids[i]);
    EXPECT_EQ(shown[i]->facts().name, QStringLiteral("server %1").arg(i));
    EXPECT_TRUE(shown[i]->isVisible());
  }
  const auto widgets = list->findChildren<ServerNodeRow*>();
  EXPECT_LE(widgets.size(), qsizetype(760 / serverRowMinimumHeight(false, false) + 2));
  // A latency result after the open is drawn by its row in place.
  setDelay(ids[3], 287);
  ASSERT_TRUE(waitUntil([&] { return list->visibleRows()[3]->facts().delay == 287; }));
  EXPECT_EQ(list->findChildren<ServerNodeRow*>().size(), widgets.size());
}

// The group page keeps its keyboard order and names however its card is made: the card header's
// actions in their order, then the rows in sight top to bottom (each followed by its own menu
// button, also after a scroll has handed the row widgets to other servers), each named after its
// server; right to left, the header's tile and the rows' icons sit on the right.
TEST_F(ServersBrowserTest, TheGroupPagesTabOrderNamesAndPlacementHoldInBothDirections) {
  const std::vector<std::int64_t> ids = addServers(40);
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
    ServersPage& p = page(1200, 40);
    QWidget groupWindow;
    groupWindow.setLayoutDirection(direction);
    groupWindow.resize(480, 760);
    auto* column = new QVBoxLayout(&groupWindow);
    column->setContentsMargins(0, 0, 0, 0);
    auto* groupPage = new ServerGroupPage(ServerGroupParams{&p.controller(), kUngroupedGroupId}, bus_.get());
    column->addWidget(groupPage);
    groupWindow.show();
    LazyServerList* list = groupPage->view()->list();
    ASSERT_TRUE(waitUntil([&] { return list->rowCount() == 40 && list->visibleRows().size() >= 3; }));
    settle();
    ServerGroupView* view = groupPage->view();

    // The widgets a Tab reaches, in the order it reaches them.
    std::vector<QWidget*> order;
    const auto readOrder = [&] {
      order.clear();
      for (QWidget* w = groupWindow.nextInFocusChain(); w != &groupWindow; w = w->nextInFocusChain()) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) order.push_back(w);
      }
    };
    readOrder();
    const auto at = [&order](const QWidget* w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
    // The rows in sight one after the other, top to bottom, each with its own buttons right after it.
    const auto expectRowsTopToBottom = [&](const std::vector<ServerNodeRow*>& shown) {
      ASSERT_GE(shown.size(), 3u);
      for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::ptrdiff_t place = at(shown[i]);
        ASSERT_LT(place, std::ptrdiff_t(order.size())) << i;
        std::ptrdiff_t next = place + 1;
        while (next < std::ptrdiff_t(order.size()) && shown[i]->isAncestorOf(order[std::size_t(next)])) ++next;
        EXPECT_GT(next, place + 1) << "row " << i << " has no button of its own after it";
        if (i + 1 < shown.size()) {
          EXPECT_EQ(next, at(shown[i + 1])) << "row " << i << " is not followed by the row under it";
        }
      }
    };
    std::vector<ServerNodeRow*> rows = list->visibleRows();
    expectRowsTopToBottom(rows);
    std::vector<QWidget*> expected;
    for (QWidget* action : std::initializer_list<QWidget*>{view->testButton(), view->arrangeButton(), view->useButton(),
                                                           view->moreButton(), view->sourceMenu()}) {
      if (action->isVisible()) expected.push_back(action);
    }
    ASSERT_GE(expected.size(), 2u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_LT(at(expected[i]), std::ptrdiff_t(order.size())) << i;
      if (i > 0) EXPECT_LT(at(expected[i - 1]), at(expected[i])) << i;
    }
    // Every row in sight after the header's actions.
    for (ServerNodeRow* row : rows) {
      ASSERT_LT(at(row), std::ptrdiff_t(order.size()));
      EXPECT_LT(at(expected.back()), at(row));
    }
    // Scrolled down, the widgets are bound to other servers: still top to bottom, after the header.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    settle();
    readOrder();
    const std::vector<ServerNodeRow*> scrolled = list->visibleRows();
    ASSERT_FALSE(scrolled.empty());
    EXPECT_NE(scrolled.front()->server().id, ids[0]);
    expectRowsTopToBottom(scrolled);
    EXPECT_LT(at(expected.back()), at(scrolled.front()));
    list->verticalScrollBar()->setValue(0);
    settle();
    rows = list->visibleRows();

    EXPECT_EQ(view->testButton()->accessibleName(), "Test servers");
    EXPECT_EQ(view->moreButton()->accessibleName(), "More actions: Ungrouped");
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(rows[i]->server().id, ids[i]);
      EXPECT_EQ(rows[i]->accessibleName(), QStringLiteral("server %1").arg(i));
    }

    // The header's tile and the rows' icons lead: on the left, and right to left on the right.
    const auto left = [&groupWindow](const QWidget* w) { return w->mapTo(&groupWindow, QPoint(0, 0)).x(); };
    const auto right = [&](const QWidget* w) { return left(w) + w->width(); };
    const auto leads = [&](const QWidget* first, const QWidget* then) {
      return direction == Qt::LeftToRight ? right(first) <= left(then) : left(first) >= right(then);
    };
    QLabel* tile = view->header()->findChildren<QLabel*>().front();
    EXPECT_TRUE(leads(tile, view->summaryLabel()));
    for (std::size_t i = 0; i < 3; ++i) {
      // The icon box (painted by the row), then the name.
      const QRect icon = rows[i]->iconRect();
      const QLabel* name = rows[i]->findChildren<QLabel*>().front();
      ASSERT_EQ(kitText(name), QStringLiteral("server %1").arg(i));
      const int nameLeft = name->mapTo(rows[i], QPoint(0, 0)).x();
      EXPECT_TRUE(direction == Qt::LeftToRight ? icon.right() < nameLeft : icon.left() > nameLeft + name->width() - 1)
          << i;
    }
  }
}

// A group of three servers: its page makes three row widgets ahead, not a window's height of them.
TEST_F(ServersBrowserTest, AFewServersGroupPageMakesNoMoreRowsAheadThanItHasServers) {
  addServers(3);
  ServersPage& p = page(1200, 3);
  ServerGroupPage groupPage(ServerGroupParams{&p.controller(), kUngroupedGroupId}, bus_.get());
  groupPage.resize(480, 760);
  groupPage.show();
  LazyServerList* list = groupPage.view()->list();
  ASSERT_TRUE(waitUntil([&] { return list->visibleRows().size() == 3; }));
  settle();
  EXPECT_EQ(list->findChildren<ServerNodeRow*>().size(), 3);
}

// A subscription whose provider brand is the nearest one: its row in the browser's list lies on
// the brand's header colour (over the highlight when active), its name is readable there, and
// the row shows the package line (what is left, when it ends); a plain subscription keeps the
// theme's row and, without usage facts, shows no package line.
TEST_F(ServersBrowserTest, ABrandedSubscriptionsRowTakesItsHeaderColourAndShowsItsPackage) {
  const std::int64_t branded = addSubscription(QStringLiteral("appManaged"));
  SubscriptionData row = *run(SubscriptionDao(db()).searchRow(branded));
  row.name = QStringLiteral("Provider One");
  row.uploadBytes = 1LL << 30;
  row.downloadBytes = 1LL << 30;
  row.totalBytes = 10LL << 30;
  row.expireTimestamp = QDateTime::currentSecsSinceEpoch() + 3 * 86400 + 3600;
  row.userInfoUpdatedAt = QDateTime::currentDateTimeUtc();
  run(SubscriptionDao(db()).updateRow(row));
  addServer("branded exit", branded);
  const std::int64_t plain = addSubscription(QStringLiteral("appManaged"));
  addServer("plain exit", plain);
  ZoroColorProfile profile;
  profile.colors[ZoroColorRole::subsHeaderColor] = QStringLiteral("#1E3A5FFF");
  profile.colors[ZoroColorRole::disclosureHeaderTextColor] = QStringLiteral("#1E3A5FFF");
  ZoroAppearance::instance().set(profile, branded);

  ServersPage& p = page(1200, 2);
  const AppPalette& palette = ColorManager::instance().palette();
  ServerGroupRow* brandedRow = p.browser().list()->row(subscriptionGroupKey(branded));
  ServerGroupRow* plainRow = p.browser().list()->row(subscriptionGroupKey(plain));
  ASSERT_TRUE(brandedRow && plainRow);
  const auto base = [&](ServerGroupRow* r) { return r->active() ? palette.selectedRow : palette.card; };
  EXPECT_EQ(brandedRow->background(), composeOver(QColor("#1E3A5F"), base(brandedRow)));
  EXPECT_EQ(plainRow->background(), base(plainRow));
  // The provider's name colour is as dark as its header: made readable on it.
  QLabel* name = nullptr;
  for (QLabel* label : brandedRow->findChildren<QLabel*>()) {
    if (kitText(label) == "Provider One") name = label;
  }
  ASSERT_NE(name, nullptr);
  const QColor ink = name->palette().color(name->foregroundRole());
  EXPECT_GE(contrastRatio(relativeLuminance(ink), relativeLuminance(brandedRow->background())), 4.5);

  const QString gib8 = QString(QChar(0x2066)) + "8.0 GiB" + QChar(0x2069);
  EXPECT_TRUE(brandedRow->packageLabel()->isVisibleTo(brandedRow));
  EXPECT_EQ(brandedRow->packageLabel()->text(), gib8 + " remaining · Expires in 4 days");
  QLabel* package = brandedRow->packageLabel();
  EXPECT_GE(contrastRatio(relativeLuminance(package->palette().color(package->foregroundRole())),
                          relativeLuminance(brandedRow->background())),
            4.5);
  EXPECT_FALSE(plainRow->packageLabel()->isVisibleTo(plainRow));
  EXPECT_TRUE(
      showsSomething(saveScreenshot(*window_, QStringLiteral("servers_page_branded"), QStringLiteral("light_en"))));
  ZoroAppearance::instance().set(std::nullopt, std::nullopt);
}

// At a narrow width the package line stays on the row's one line and ends with "…" instead of
// being cut ("Expires in 3" would read as another date); wide, it is drawn whole.
TEST_F(ServersBrowserTest, ASubscriptionsPackageLineEndsWithAnEllipsisWhenNarrow) {
  const std::int64_t sub = addSubscription(QStringLiteral("appManaged"));
  SubscriptionData row = *run(SubscriptionDao(db()).searchRow(sub));
  row.name = QStringLiteral("Provider One");
  row.totalBytes = 10LL << 30;
  row.expireTimestamp = QDateTime::currentSecsSinceEpoch() + 3 * 86400 + 3600;
  row.userInfoUpdatedAt = QDateTime::currentDateTimeUtc();
  run(SubscriptionDao(db()).updateRow(row));
  addServer("exit", sub);

  for (const auto& [width, direction] : {std::pair{1200, Qt::LeftToRight}, std::pair{360, Qt::LeftToRight},
                                         std::pair{1200, Qt::RightToLeft}, std::pair{360, Qt::RightToLeft}}) {
    SCOPED_TRACE(testing::Message() << width << (direction == Qt::RightToLeft ? " right to left" : ""));
    ServersPage& p = page(width, 1, direction);
    ServerGroupRow* groupRow = p.browser().list()->row(subscriptionGroupKey(sub));
    ASSERT_NE(groupRow, nullptr);
    auto* package = qobject_cast<SubscriptionPackageSummary*>(groupRow->packageLabel());
    ASSERT_NE(package, nullptr);
    ASSERT_TRUE(package->isVisibleTo(groupRow));
    const QString line = package->shownLine();
    EXPECT_LE(package->fontMetrics().horizontalAdvance(line), package->contentsRect().width());
    if (width == 1200) {
      EXPECT_EQ(line, package->text());
    } else {
      EXPECT_TRUE(line.endsWith(QChar(0x2026))) << line.toStdString();
      EXPECT_LT(line.size(), package->text().size());
    }
  }
}

// Where each visible server row and each of its parts sits in the window, left to right.
std::vector<QRect> rowPlaces(LazyServerList& list) {
  std::vector<QRect> places;
  for (ServerNodeRow* row : list.visibleRows()) {
    QWidget* window = row->window();
    places.push_back(QRect(row->mapTo(window, QPoint(0, 0)), row->size()));
    for (QWidget* part : row->findChildren<QWidget*>()) {
      if (part->isVisibleTo(row)) places.push_back(QRect(part->mapTo(window, QPoint(0, 0)), part->size()));
    }
  }
  return places;
}

// A right-to-left window shows the rows as the mirror image of the left-to-right ones: nothing
// is shifted sideways (a list wider than its view, or a row placed in left-to-right
// coordinates, would show as an offset of the scroll bar's width).
TEST_F(ServersBrowserTest, RightToLeftRowsAreTheMirrorOfLeftToRightRows) {
  for (int i = 0; i < 30; ++i) addServer("server " + std::to_string(i), 0, 100 + i);
  std::vector<QRect> leftToRight;
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    ServersPage& p = page(1200, 30, direction);
    LazyServerList* list = p.browser().groupView()->list();
    ASSERT_TRUE(waitUntil([&] { return list->rowCount() == 30 && !list->visibleRows().empty(); }));
    settle();
    // The rows fill the list's view: as wide as it, not wider.
    for (ServerNodeRow* row : list->visibleRows()) {
      EXPECT_EQ(QRect(row->mapTo(list->viewport(), QPoint(0, 0)), row->size()).left(), 0);
      EXPECT_EQ(row->width(), list->viewport()->width());
    }
    std::vector<QRect> places = rowPlaces(*list);
    ASSERT_FALSE(places.empty());
    if (direction == Qt::LeftToRight) {
      leftToRight = places;
      continue;
    }
    ASSERT_EQ(places.size(), leftToRight.size());
    const int width = window_->width();
    for (std::size_t i = 0; i < places.size(); ++i) {
      const QRect& ltr = leftToRight[i];
      const QRect mirrored(width - ltr.x() - ltr.width(), ltr.y(), ltr.width(), ltr.height());
      EXPECT_EQ(places[i], mirrored) << "part " << i;
    }
    EXPECT_TRUE(showsSomething(saveScreenshot(*window_, QStringLiteral("servers_page_rows"), QStringLiteral("fa"))));
  }
}

// Row widgets are handed from server to server as the list scrolls and redraw only what changed:
// each row still shows its own server's latency, and none where the server was never tested.
TEST_F(ServersBrowserTest, ReusedRowsShowTheLatencyOfTheServerTheyShowNow) {
  std::map<std::int64_t, std::int64_t> delays;
  for (int i = 0; i < 300; ++i) {
    const std::int64_t delay = i % 3 == 0 ? 9000 : 100 + i;
    delays[addServer("s" + std::to_string(i), 0, delay)] = delay;
  }
  ServersPage& p = page(1200, 300);
  LazyServerList* list = p.browser().groupView()->list();
  ASSERT_TRUE(waitUntil([&] { return list->rowCount() == 300; }));
  for (const int step : {0, 1, 2, 3, 4}) {
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() * step / 4);
    settle();
    const std::vector<ServerNodeRow*> shown = list->visibleRows();
    ASSERT_FALSE(shown.empty());
    for (ServerNodeRow* row : shown) {
      const std::int64_t delay = delays.at(row->server().id);
      QStringList badges;
      for (NodeLatency* badge : row->findChildren<NodeLatency*>()) {
        if (badge->isVisibleTo(row) && !badge->value().isEmpty()) badges << badge->value();
      }
      if (measuredDelay(delay)) {
        ASSERT_EQ(badges.size(), 1) << "row " << row->server().id;
        EXPECT_TRUE(badges.front().contains(QString::number(delay))) << badges.front().toStdString();
      } else {
        EXPECT_TRUE(badges.isEmpty()) << "row " << row->server().id;
      }
    }
  }
}

// The parts only some rows need are there when a row needs them, on a row just made and on a
// row handed on from another server: a failed latency test shows its panel under the row
// (collapsed; opened, the failure itself) and the rows below make room for it; once a test
// passes the panel goes and the row is as tall as the others again. Every row shows its chevron
// from the moment it is made.
TEST_F(ServersBrowserTest, AFailedLatencyTestShowsItsPanelUnderItsRowUntilATestPasses) {
  const std::vector<std::int64_t> ids = addServers(3);
  ServersPage& p = page(1200, 3);
  LazyServerList* list = p.browser().groupView()->list();
  ASSERT_TRUE(waitUntil([&] { return list->visibleRows().size() == 3; }));
  settle();
  const auto rowOf = [list](std::int64_t id) { return rowInSight(*list, id); };
  const auto diagnostic = [&](std::int64_t id) {
    return list->findChild<QLabel*>(QStringLiteral("server-ping-diagnostic-%1").arg(id));
  };
  const auto panelTitle = [&](ServerNodeRow* row) -> QToolButton* {
    for (QToolButton* button : row->findChildren<QToolButton*>()) {
      if (button->isVisibleTo(row) && kitText(button) == QStringLiteral("Speed test · failed")) return button;
    }
    return nullptr;
  };
  const int plain = serverRowMinimumHeight(false, false);
  for (ServerNodeRow* row : list->visibleRows()) {
    EXPECT_EQ(row->height(), plain);
    EXPECT_EQ(panelTitle(row), nullptr);
    const QRect chevron = row->chevronRect();
    ASSERT_EQ(chevron.size(), QSize(16, 16)) << "row " << row->server().id;
    // Its glyph stands out from the row's background.
    const QImage picture = row->grab().toImage();
    const QColor background = test::dominantColour(picture, picture.rect());
    int strongest = 0;
    for (int y = chevron.top(); y <= chevron.bottom(); ++y) {
      for (int x = chevron.left(); x <= chevron.right(); ++x)
        strongest = std::max(strongest, test::colourDistance(picture.pixelColor(x, y), background));
    }
    EXPECT_GT(strongest, 60) << "row " << row->server().id << " draws no chevron";
  }

  bus_->updatePingResults({{ids[1], PingBatchResult{false, 10000, QStringLiteral("connection refused")}}});
  ASSERT_TRUE(waitUntil([&] { return rowOf(ids[1]) && panelTitle(rowOf(ids[1])); }));
  settle();
  ServerNodeRow* failed = rowOf(ids[1]);
  QToolButton* title = panelTitle(failed);
  QLabel* text = diagnostic(ids[1]);
  ASSERT_NE(text, nullptr);
  EXPECT_FALSE(text->isVisible()) << "the panel starts collapsed";
  title->click();
  settle();
  EXPECT_TRUE(text->isVisible());
  EXPECT_TRUE(kitText(text).contains(QStringLiteral("connection refused"))) << kitText(text).toStdString();
  EXPECT_GT(failed->height(), plain);
  ServerNodeRow* below = rowOf(ids[2]);
  ASSERT_NE(below, nullptr);
  EXPECT_EQ(below->geometry().top(), failed->geometry().bottom() + 1);
  EXPECT_EQ(rowOf(ids[0])->height(), plain);

  bus_->updatePingResults({{ids[1], PingBatchResult{true, 120, QString()}}});
  ASSERT_TRUE(waitUntil([&] { return rowOf(ids[1]) && !panelTitle(rowOf(ids[1])); }));
  settle();
  EXPECT_EQ(rowOf(ids[1])->height(), plain);
  EXPECT_EQ(rowOf(ids[2])->geometry().top(), rowOf(ids[1])->geometry().bottom() + 1);
}

// The page closed while the current selection is still being read on a worker: the read ends
// without touching the browser that is gone.
TEST_F(ServersBrowserTest, ClosingThePageWhileTheSelectionIsReadTouchesNothingOfIt) {
  addServer("a");
  ServersPage& p = page(1200, 1);
  addServer("b");
  ASSERT_TRUE(waitUntil([&] { return p.controller().state().servers().size() == 2; }));
  // The new snapshot has started a read of the selection; the page goes before it comes back.
  window_.reset();
  workerPool(PoolKind::shortJobs).waitForDone();
  settle();
}

// The group card keeps its scroll offset per group: a group scrolled down, then another one shown
// (at the top of its own list), and the first shown again, stands where it was left.
TEST_F(ServersBrowserTest, TheGroupCardKeepsItsScrollOffsetPerGroup) {
  const std::int64_t first = addSubscription(QStringLiteral("appManaged"));
  const std::int64_t second = addSubscription(QStringLiteral("appManaged"));
  for (int i = 0; i < 60; ++i) addServer("first " + std::to_string(i), first);
  for (int i = 0; i < 60; ++i) addServer("second " + std::to_string(i), second);
  ServersPage& p = page(1200, 120);
  ServersController& c = p.controller();
  ServerGroupView* view = p.browser().groupView();
  ASSERT_NE(view, nullptr);
  const auto showGroup = [&](std::int64_t id) {
    run(c.browse(*p.groups().find(subscriptionGroupKey(id)), false));
    EXPECT_TRUE(waitUntil([&] { return view->groupId() == subscriptionGroupKey(id); }));
    settle();
  };
  showGroup(first);
  QScrollBar* bar = view->list()->verticalScrollBar();
  ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 800; }));
  bar->setValue(700);
  showGroup(second);
  EXPECT_EQ(bar->value(), 0) << "another group starts at its top";
  bar->setValue(300);
  showGroup(first);
  ASSERT_TRUE(waitUntil([&] { return bar->value() == 700; })) << bar->value();
  showGroup(second);
  ASSERT_TRUE(waitUntil([&] { return bar->value() == 300; })) << bar->value();
  EXPECT_EQ(ServerGroupView::offsetKey(subscriptionGroupKey(first)), "servers:subscription:" + QString::number(first));
}

// Paint events a widget receives while it is watched.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The servers page at a thousand servers, as a user clicks servers in the group card. The rows on
// the page are the lists' rows in sight, each showing its own server or group: none made ahead of
// a list stands unbound on it, where a click, the keyboard or a screen reader would reach a row of
// no server. A click shows its row chosen and stores the selection, and draws again only the rows
// whose look changes (the one clicked, the one chosen before), not every row in sight.
TEST_F(ServersBrowserTest, AClickOnAServerSelectsItAndDrawsOnlyTheRowsWhoseLookChanges) {
  const std::vector<std::int64_t> ids = addServers(1000);
  ServersPage& p = page(1200, 1000);
  ServersController& c = p.controller();
  LazyServerList* list = groupCardShowingAThousand(p);
  ASSERT_FALSE(HasFailure());
  const std::vector<ServerNodeRow*> inSight = list->visibleRows();
  const auto rowOf = [list](std::int64_t id) { return rowInSight(*list, id); };
  for (ServerNodeRow* row : p.findChildren<ServerNodeRow*>()) {
    if (!row->isVisibleTo(window_.get())) continue;
    EXPECT_NE(std::find(inSight.begin(), inSight.end(), row), inSight.end())
        << "a row outside the list, showing server " << row->server().id;
  }
  EXPECT_LE(p.findChildren<ServerNodeRow*>().size(), qsizetype(760 / serverRowMinimumHeight(false, false) + 2));
  // The same for the group rows of the list beside the card: one group, shown in its own row.
  const std::vector<ServerGroupRow*> groupRows = p.browser().list()->rows();
  ASSERT_EQ(groupRows.size(), 1u);
  EXPECT_EQ(groupRows[0]->group().id, kUngroupedGroupId);
  for (ServerGroupRow* row : p.findChildren<ServerGroupRow*>()) {
    if (row->isVisibleTo(window_.get())) EXPECT_EQ(row, groupRows[0]) << "a group row outside the list";
  }
  const auto click = [&](std::int64_t id) {
    ServerNodeRow* row = rowOf(id);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 3, 10));
    ASSERT_TRUE(waitUntil([&] { return !c.state().selectingServers && rowOf(id)->facts().chosen; }));
    settle();
  };

  click(ids[1]);
  EXPECT_EQ(storedSelection(), ServerSelection::server(ids[1]));

  std::map<ServerNodeRow*, std::unique_ptr<PaintCounter>> counters;
  for (ServerNodeRow* row : list->visibleRows()) {
    counters[row] = std::make_unique<PaintCounter>();
    row->installEventFilter(counters[row].get());
  }
  click(ids[3]);
  EXPECT_EQ(storedSelection(), ServerSelection::server(ids[3]));
  for (ServerNodeRow* row : list->visibleRows()) {
    const std::int64_t id = row->server().id;
    EXPECT_EQ(row->facts().chosen, id == ids[3]) << id;
    EXPECT_EQ(row->accessibleDescription().isEmpty(), id != ids[3]) << id;
    if (id == ids[1] || id == ids[3]) {
      EXPECT_GT(counters[row]->paints, 0) << id;
    } else {
      EXPECT_EQ(counters[row]->paints, 0) << "row of server " << id << " drawn again";
    }
  }
  for (auto& [row, counter] : counters) row->removeEventFilter(counter.get());
  EXPECT_EQ(list->visibleRows().size(), inSight.size());
}

// A second click on another server while the first one's choice is still being applied is
// ignored: the first server stays the selection, shown and stored, and only once it is applied
// does the next click move it. Meanwhile a spinner turns where the first row's icon was, as large,
// so its name does not move. A page closed right after a click leaves nothing that touches it.
TEST_F(ServersBrowserTest, ASecondClickDuringTheFirstChoiceIsIgnoredAndAPageClosedAfterAClickIsLeftAlone) {
  const std::vector<std::int64_t> ids = addServers(1000);
  ServersPage& p = page(1200, 1000);
  ServersController& c = p.controller();
  LazyServerList* list = groupCardShowingAThousand(p);
  ASSERT_FALSE(HasFailure());
  const auto rowOf = [list](std::int64_t id) { return rowInSight(*list, id); };
  const auto press = [&](std::int64_t id) {
    ServerNodeRow* row = rowOf(id);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 3, 10));
  };

  ServerNodeRow* first = rowOf(ids[2]);
  ASSERT_NE(first, nullptr);
  const QRect icon = first->iconRect();
  ASSERT_EQ(icon.size(), QSize(28, 20));
  const QLabel* name = first->findChildren<QLabel*>().front();
  const QPoint namePlace = name->geometry().topLeft();

  press(ids[2]);
  ASSERT_TRUE(c.state().selectingServers.has_value());
  ASSERT_TRUE(first->facts().selecting);
  first->layout()->activate();
  const auto* spinner = first->findChild<ButtonProgressIndicator*>();
  ASSERT_NE(spinner, nullptr);
  EXPECT_TRUE(spinner->isVisibleTo(first));
  EXPECT_TRUE(first->iconRect().isEmpty()) << "no card under the spinner";
  EXPECT_EQ(spinner->parentWidget()->geometry(), icon);
  EXPECT_EQ(name->geometry().topLeft(), namePlace);
  press(ids[4]);
  ASSERT_TRUE(waitUntil([&] { return !c.state().selectingServers; }));
  settle();
  EXPECT_FALSE(spinner->isVisibleTo(first));
  EXPECT_EQ(first->iconRect(), icon);
  EXPECT_EQ(name->geometry().topLeft(), namePlace);
  EXPECT_EQ(storedSelection(), ServerSelection::server(ids[2]));
  EXPECT_TRUE(rowOf(ids[2])->facts().chosen);
  EXPECT_FALSE(rowOf(ids[4])->facts().chosen);
  EXPECT_FALSE(rowOf(ids[4])->facts().busy);

  press(ids[4]);
  ASSERT_TRUE(waitUntil([&] { return !c.state().selectingServers && rowOf(ids[4])->facts().chosen; }));
  EXPECT_FALSE(rowOf(ids[2])->facts().chosen);
  EXPECT_EQ(storedSelection(), ServerSelection::server(ids[4]));

  press(ids[0]);
  window_.reset();
  for (int i = 0; i < 20; ++i) {
    settle();
    QThread::msleep(10);
  }
  workerPool(PoolKind::shortJobs).waitForDone();
  settle();
}

}  // namespace
}  // namespace tovik::test
