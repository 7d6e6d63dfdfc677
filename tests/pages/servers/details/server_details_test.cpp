// The details pages over a real servers holder (real database, the coordinator with its native
// side standing in): what each kind of subscription and server shows, the actions they hand
// back, the stored configuration preview, and both pages in every look.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <set>

#include "core/async/completion.h"
#include "core/db/core_config_dao.h"
#include "core/db/subscription_dao.h"
#include "core/errors/errors.h"
#include "core/preferences/preference_store.h"
#include "pages/servers/details/server_resource_json.h"
#include "service/servers/assets/server_asset_service.h"
#include "pages/servers/details/server_resource_page.h"
#include "pages/servers/details/server_source_page.h"
#include "pages/servers/details/source_node_row.h"
#include "pages/servers/servers_controller.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/lazy_row_list.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/theme/zoro_appearance.h"
#include "platform/posix/secret/aes_gcm_secret_protector.h"
#include "support/brand_cases.h"
#include "support/accessible_controls.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/drawn_text.h"
#include "support/recording_page_ui.h"
#include "support/screenshots.h"
#include "support/settle.h"
#include "support/wait_until.h"
#include "support/style_change_count.h"

namespace tovik::test {
namespace {

QString b64(const QString& text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

TEST(ServerResourceJson, ReadsEachKindOfRow) {
  CoreConfigData outbound;
  outbound.name = QStringLiteral("A");
  outbound.type = QStringLiteral("outbound");
  outbound.data = b64(QStringLiteral(R"({"outbounds":[{"tag":"A","protocol":"vless"}]})"));
  EXPECT_EQ(serverResourceJsonText(outbound), QStringLiteral("{\n  \"tag\": \"A\",\n  \"protocol\": \"vless\"\n}"));

  // A raw or provider configuration keeps its stored formatting.
  CoreConfigData raw;
  raw.type = QStringLiteral("raw");
  const QString stored = QStringLiteral("{ \"outbounds\" : [ ],\n\"log\": {} }");
  raw.data = b64(stored);
  EXPECT_EQ(serverResourceJsonText(raw), stored);

  struct Refused {
    std::optional<QString> data;
    std::string message;
  };
  for (const Refused& c : {Refused{std::nullopt, "Configuration database data is empty"},
                           Refused{QString(), "Configuration database data is empty"},
                           Refused{b64(QStringLiteral("[1, 2]")), "Configuration root must be a JSON object"}}) {
    raw.data = c.data;
    try {
      serverResourceJsonText(raw);
      ADD_FAILURE() << "read " << c.message;
    } catch (const FormatError& error) {
      EXPECT_EQ(error.message(), c.message);
    }
  }
}

class ServerDetailsTest : public FakeNativeCoordinatorTest {
 public:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    prefs_ = std::make_unique<PreferencesKey>(
        std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json"))),
        std::make_shared<AesGcmSecretProtector>([] { return QByteArray(32, 'k'); }));
    coordinator_ = make();
    actions_ = std::make_shared<ServerDetailActions>();
    actions_->source = [this](SourceDetailAction action, std::int64_t id) { sourceCalls_.emplace_back(action, id); };
    actions_->server = [this](ServerDetailAction action, std::int64_t id) { serverCalls_.emplace_back(action, id); };
  }
  void TearDown() override {
    if (servers_ && servers_->isPageActive()) run(servers_->close());
    servers_.reset();
    coordinator_.reset();
    for (int i = 0; i < 20; ++i) {
      settle();
      QThread::msleep(10);
    }
    FakeNativeCoordinatorTest::TearDown();
  }

  // Puts `page` into `window` edge to edge, as its only content.
  template <typename Page>
  static Page* fill(QWidget& window, Page* page) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    return page;
  }

  ServersController& open(std::size_t servers) {
    servers_ = std::make_unique<ServersController>(db(), *coordinator_, *prefs_, nullptr, ui_);
    run(servers_->initialize());
    EXPECT_TRUE(waitUntil([&] { return servers_->state().servers().size() == servers; }));
    return *servers_;
  }
  // The provider reported 3 GiB of 10 GiB used.
  void reportUsage(std::int64_t id) {
    SubscriptionData row = *run(SubscriptionDao(db()).searchRow(id));
    row.uploadBytes = 1LL << 30;
    row.downloadBytes = 2LL << 30;
    row.totalBytes = 10LL << 30;
    row.expireTimestamp = 0;
    row.userInfoUpdatedAt = QDateTime::currentDateTimeUtc();
    run(SubscriptionDao(db()).updateRow(row));
  }
  std::int64_t subscription(const QString& mode, const QString& name) {
    const std::int64_t id = addSubscription(mode);
    SubscriptionData row = *run(SubscriptionDao(db()).searchRow(id));
    row.name = name;
    row.url = QStringLiteral("https://provider.example.com/sub/%1").arg(id);
    run(SubscriptionDao(db()).updateRow(row));
    return id;
  }
  // What the page shows: the texts of its labels, buttons and node rows that are not hidden.
  static QStringList texts(QWidget& page) {
    QStringList out;
    for (QLabel* label : page.findChildren<QLabel*>()) {
      if (!label->text().isEmpty() && label->isVisibleTo(&page)) out << kitText(label);
    }
    for (QPushButton* button : page.findChildren<QPushButton*>()) {
      if (button->isVisibleTo(&page)) out << button->accessibleName();
    }
    // The node rows paint their texts: each line as it is drawn.
    for (SourceNodeRow* row : page.findChildren<SourceNodeRow*>()) {
      if (row->isVisibleTo(&page)) out << drawnText(*row).visualLines();
    }
    return out;
  }

  std::unique_ptr<PreferencesKey> prefs_;
  std::unique_ptr<ConnectionCoordinator> coordinator_;
  RecordingPageUi ui_;
  std::unique_ptr<ServersController> servers_;
  std::shared_ptr<ServerDetailActions> actions_;
  std::vector<std::pair<SourceDetailAction, std::int64_t>> sourceCalls_;
  std::vector<std::pair<ServerDetailAction, std::int64_t>> serverCalls_;
};

TEST_F(ServerDetailsTest, ASubscriptionShowsItsDetailsNodesAndActions) {
  const std::int64_t sub = subscription(QStringLiteral("appManaged"), QStringLiteral("Northwind"));
  addServer("Tokyo", sub);
  addServer("Osaka", sub);
  ServersController& c = open(2);
  ServerSourcePage page({&c, sub, actions_});
  page.resize(900, 900);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.nodesCurrent(); }));
  settle();
  const QStringList shown = texts(page);
  for (const char* expected : {"Subscription name", "Northwind", "Subscription link", "Configuration mode",
                               "App-managed nodes", "Nodes", "2 servers", "Tokyo", "Osaka", "Check for updates",
                               "Edit subscription", "Reinstall this subscription", "Delete this subscription"}) {
    EXPECT_TRUE(shown.contains(QString::fromUtf8(expected))) << expected;
  }
  // No colour profile, no logo and no usage: no provider appearance and no plan section.
  EXPECT_FALSE(shown.contains(QStringLiteral("Set by provider")));
  EXPECT_FALSE(shown.contains(QStringLiteral("Subscription plan")));
  page.findChild<QPushButton*>(QStringLiteral("server-source-edit"))->click();
  page.findChild<QPushButton*>(QStringLiteral("server-source-delete"))->click();
  EXPECT_EQ(sourceCalls_, (std::vector<std::pair<SourceDetailAction, std::int64_t>>{
                              {SourceDetailAction::edit, sub}, {SourceDetailAction::remove, sub}}));

  // The subscription goes: the page shows it is gone and stays.
  run(SubscriptionDao(db()).deleteRow(sub));
  run(CoreConfigDao(db()).clear());
  ASSERT_TRUE(waitUntil([&] { return c.state().catalog.sourcesById().isEmpty(); }));
  settle();
  auto* missing = page.findChild<QLabel*>(QStringLiteral("server-details-missing"));
  ASSERT_NE(missing, nullptr);
  EXPECT_TRUE(missing->isVisibleTo(&page));
  EXPECT_FALSE(texts(page).contains(QStringLiteral("Northwind")));
}

// A subscription of a thousand servers: its node list holds only the rows in sight, while the
// subscription updates and after a server's new name, which its row shows in place.
TEST_F(ServerDetailsTest, AThousandNodesKeepOnlyTheRowsInSight) {
  const std::int64_t sub = subscription(QStringLiteral("appManaged"), QStringLiteral("Northwind"));
  const std::vector<std::int64_t> ids = addServers(1000, sub);
  ServersController& c = open(1000);
  QWidget window;
  window.resize(900, 700);
  auto* page = fill(window, new ServerSourcePage({&c, sub, actions_}));
  window.show();
  ASSERT_TRUE(waitUntil([&] { return page->nodesCurrent(); }));
  settle();
  // The rows of the margins around the sight are made in the idle turns after the list arrived.
  ASSERT_TRUE(waitUntil([&] { return !page->nodeList().makingSpares(); }));
  const auto rowWidgets = [&] { return static_cast<int>(page->nodeList().findChildren<SourceNodeRow*>().size()); };
  // The list starts below the page's first sections: a screenful at most, none beyond it.
  EXPECT_LE(rowWidgets(), 700 / 48 + 10);
  EXPECT_TRUE(texts(*page).contains(QStringLiteral("1000 servers")));
  // Each row with a widget is in sight (or within the list's margin around it) and shows its own
  // server, the one at its place in the list, to the eye and to a screen reader.
  const auto* viewport = page->findChild<QScrollArea*>()->viewport();
  const auto rowsWithWidgets = [&] {
    std::map<int, SourceNodeRow*> out;
    for (const int index : page->nodeList().boundRows())
      out[index] = static_cast<SourceNodeRow*>(page->nodeList().widgetAt(index));
    return out;
  };
  const std::map<int, SourceNodeRow*> shownRows = rowsWithWidgets();
  ASSERT_FALSE(shownRows.empty());
  for (const auto& [index, row] : shownRows) {
    SCOPED_TRACE(index);
    const int top = row->mapTo(viewport, QPoint(0, 0)).y();
    EXPECT_LT(top, viewport->height() + page->nodeList().overscan());
    EXPECT_GT(top + row->height(), -page->nodeList().overscan());
    const QString name = QStringLiteral("server %1").arg(index);
    EXPECT_EQ(row->facts().id, ids[static_cast<std::size_t>(index)]);
    EXPECT_EQ(drawnText(*row).visualLines(), (QStringList{name, QStringLiteral("VLESS")}));
    EXPECT_EQ(row->accessibleName(), name);
    EXPECT_EQ(row->accessibleDescription(), QStringLiteral("VLESS"));
  }

  // A latency result for servers in sight: the list follows the new snapshot with the same
  // widgets, each still on its own server.
  const ServerCatalog before = c.state().catalog;
  setDelay(ids[0], 321);
  setDelay(ids[1], 654);
  ASSERT_TRUE(waitUntil([&] { return !c.state().catalog.sameSnapshot(before) && page->nodesCurrent(); }));
  settle();
  EXPECT_EQ(rowsWithWidgets(), shownRows);
  for (const auto& [index, row] : shownRows) EXPECT_EQ(row->facts().id, ids[static_cast<std::size_t>(index)]);

  // The subscription is being updated: the page's buttons say so, the rows stay as they are.
  const int made = rowWidgets();
  QPushButton* update = page->findChild<QPushButton*>(QStringLiteral("server-source-update"));
  ASSERT_TRUE(update->isEnabled());
  auto hold = Completion::create();
  auto updating = c.perform([hold]() -> QCoro::Task<void> { co_await hold->wait(); }, {}, sub);
  ASSERT_TRUE(waitUntil([&] { return c.sourceBusy(sub); }));
  settle();
  EXPECT_FALSE(update->isEnabled());
  EXPECT_EQ(rowWidgets(), made);
  hold->set();
  run(std::move(updating));
  settle();
  EXPECT_TRUE(update->isEnabled());

  // A server in sight gets a new name: its row shows it, no row is made anew.
  page->nodeList().ensureVisible(2);
  SourceNodeRow* third = page->nodeRow(ids[2]);
  ASSERT_NE(third, nullptr);
  // Its name comes from its stored outbound's tag.
  CoreConfigData row = *run(CoreConfigDao(db()).searchRow(ids[2]));
  row.name = QStringLiteral("Renamed");
  row.data = base64(encodeSingleOutbound(
      {{"protocol", "vless"},
       {"tag", "Renamed"},
       {"settings", {{"vnext", {{{"address", "127.0.0.1"}, {"port", 443}, {"users", {{{"id", "u"}}}}}}}}}}));
  run(CoreConfigDao(db()).updateRow(row));
  ASSERT_TRUE(waitUntil([&] { return page->nodesCurrent() && third->facts().name == "Renamed"; }));
  EXPECT_EQ(page->nodeRow(ids[2]), third);
  EXPECT_EQ(drawnText(*third).visualLine(0), QStringLiteral("Renamed"));
  EXPECT_EQ(third->accessibleName(), QStringLiteral("Renamed"));
  EXPECT_EQ(rowWidgets(), made);
}

// The page opens over short turns: its first frame shows the bar with the subscription's name
// over an empty column, and each card shows whole: the subscription's with its rows and
// buttons, the servers' with the rows of its first screen, and the actions only under the
// servers' card, never where it comes. Once open, a Tab goes from the subscription's buttons to
// the actions at the end; the server rows are pressed, not tabbed to.
// A page closed at any point of its open (its parts, its rows made ahead, its list picked out off
// the UI thread): what it waited for ends with it, and the holder goes on serving the next page.
TEST_F(ServerDetailsTest, APageClosedWhileItOpensLeavesNothingBehind) {
  const std::int64_t sub = subscription(QStringLiteral("appManaged"), QStringLiteral("Northwind"));
  addServers(1000, sub);
  ServersController& c = open(1000);
  for (int turns : {0, 1, 2, 3, 5, 8, 13}) {
    QWidget window;
    window.resize(900, 700);
    QPointer<ServerSourcePage> page = fill(window, new ServerSourcePage({&c, sub, actions_}));
    window.show();
    for (int turn = 0; turn < turns; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents);
    delete page.data();
    settle();
    EXPECT_TRUE(page.isNull()) << turns;
  }
  QWidget window;
  window.resize(900, 700);
  auto* page = fill(window, new ServerSourcePage({&c, sub, actions_}));
  window.show();
  ASSERT_TRUE(waitUntil([&] { return page->partsMade() && page->nodesCurrent(); }));
  EXPECT_FALSE(page->nodeList().boundRows().empty());
}

TEST_F(ServerDetailsTest, EachCardShowsWholeWhileThePageOpens) {
  const std::int64_t sub = subscription(QStringLiteral("appManaged"), QStringLiteral("Northwind"));
  addServers(1000, sub);
  ServersController& c = open(1000);
  QWidget window;
  window.resize(900, 700);
  auto* page = fill(window, new ServerSourcePage({&c, sub, actions_}));
  window.show();
  EXPECT_TRUE(texts(*page).contains(QStringLiteral("Northwind")));
  EXPECT_FALSE(texts(*page).contains(QStringLiteral("Subscription name")));

  const auto shown = [&](const char* key) {
    auto* widget = page->findChild<QWidget*>(QLatin1String(key));
    return widget && widget->isVisibleTo(&window);
  };
  QStringList faults;
  int turns = 0;
  // The subscription's card as it is first seen: its height then, and its rows' heights.
  int firstCardHeight = -1;
  std::vector<int> firstRowHeights;
  QWidget* subscriptionCard = nullptr;
  QElapsedTimer waited;
  waited.start();
  while (!(page->partsMade() && page->nodesCurrent()) && waited.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    ++turns;
    const QString at = QStringLiteral(" (turn %1)").arg(turns);
    if (shown("server-source-link") != shown("server-source-update")) faults << "subscription card part" + at;
    if (!subscriptionCard && shown("server-source-link")) {
      subscriptionCard = page->findChild<QWidget*>(QStringLiteral("server-source-link"));
      while (subscriptionCard && !qobject_cast<SettingSection*>(subscriptionCard))
        subscriptionCard = subscriptionCard->parentWidget();
      if (subscriptionCard) {
        firstCardHeight = subscriptionCard->height();
        for (SettingRow* row : subscriptionCard->findChildren<SettingRow*>()) firstRowHeights.push_back(row->height());
      }
    }
    // The servers' card: the section around the list.
    auto* list = page->findChild<LazyRowList*>(QStringLiteral("server-source-nodes"));
    QWidget* card = list;
    while (card && !qobject_cast<SettingSection*>(card)) card = card->parentWidget();
    const bool nodes = card && card->isVisibleTo(&window);
    if (nodes && (!list->isVisibleTo(&window) || list->boundRows().empty()))
      faults << "servers' card without rows" + at;
    if (shown("server-source-reinstall") != nodes || shown("server-source-delete") != nodes)
      faults << "actions apart from the servers' card" + at;
    if (nodes && !shown("server-source-update")) faults << "servers before the subscription" + at;
    // Only the rows the list shows are seen: none made ahead stands unbound on the page.
    for (SourceNodeRow* row : page->findChildren<SourceNodeRow*>()) {
      const std::vector<int> bound = list ? list->boundRows() : std::vector<int>();
      const bool inList = std::any_of(bound.begin(), bound.end(), [&](int i) { return list->widgetAt(i) == row; });
      if (row->isVisibleTo(&window) && !inList) faults << "a row not in the list" + at;
    }
    QThread::usleep(200);
  }
  ASSERT_TRUE(page->partsMade() && page->nodesCurrent());
  settle();
  EXPECT_TRUE(faults.isEmpty()) << faults.join(", ").toStdString();
  EXPECT_GT(turns, 1) << "the page was made in one turn";
  for (const char* key : {"server-source-link", "server-source-update", "server-source-edit", "server-source-nodes",
                          "server-source-reinstall", "server-source-delete"})
    EXPECT_TRUE(shown(key)) << key;
  // The card is seen whole from its first frame: laid out at its rows' full heights, not shown
  // squeezed and laid out (and drawn) again a turn later.
  ASSERT_NE(subscriptionCard, nullptr);
  EXPECT_EQ(firstCardHeight, subscriptionCard->height());
  std::vector<int> rowHeights;
  for (SettingRow* row : subscriptionCard->findChildren<SettingRow*>()) rowHeights.push_back(row->height());
  EXPECT_EQ(firstRowHeights, rowHeights);

  QStringList order;
  QWidget* at = &window;
  do {
    at = at->nextInFocusChain();
    if ((at->focusPolicy() & Qt::TabFocus) && at->isVisibleTo(&window) && at->isEnabled()) {
      if (qobject_cast<SourceNodeRow*>(at)) order << QStringLiteral("node row");
      if (at->objectName().startsWith(QLatin1String("server-source-"))) order << at->objectName();
    }
  } while (at != &window);
  EXPECT_EQ(order, (QStringList{QStringLiteral("server-source-update"), QStringLiteral("server-source-edit"),
                                QStringLiteral("server-source-reinstall"), QStringLiteral("server-source-delete")}));
}

// Under the application's style sheet a widget moved under another parent is styled again with
// everything it holds, and one already polished is matched against the rules again. The
// subscription's page is made inside its shown window, as the program makes it, and each of its
// widgets, its node rows among them, is polished once while it opens.
TEST_F(ServerDetailsTest, EachWidgetOfTheSubscriptionsPageIsPolishedOnceWhileItOpens) {
  const std::int64_t sub = subscription(QStringLiteral("appManaged"), QStringLiteral("Northwind"));
  addServers(40, sub);
  ServersController& c = open(40);
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  QWidget window;
  window.resize(900, 700);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  window.show();
  test::StyleChangeCount counts(test::StyleChangeCount::Counted::afterPolish);
  auto* page = new ServerSourcePage({&c, sub, actions_}, &window);
  layout->addWidget(page);
  ASSERT_TRUE(waitUntil([&] { return page->nodesCurrent(); }));
  ASSERT_TRUE(waitUntil([&] { return !page->nodeList().makingSpares(); }));
  settle();
  const QStringList restyled = counts.styledAmong(page->findChildren<QWidget*>());
  EXPECT_TRUE(restyled.isEmpty()) << restyled.join(QStringLiteral(", ")).toStdString();
  EXPECT_FALSE(page->findChildren<SourceNodeRow*>().isEmpty());
}

// A node row in either direction: the server's name reads as its owner wrote it, from the
// window's start side, over its protocol; a long name wraps inside the text column (between the
// icon and the chevron) and makes its row taller; a screen reader hears one button named by the
// server and described by its protocol.
TEST_F(ServerDetailsTest, ANodeRowShowsItsServerFromTheStartSideInEitherDirection) {
  registerAppFonts();
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  const std::int64_t sub = subscription(QStringLiteral("appManaged"), QStringLiteral("Northwind"));
  const QString longName = QStringLiteral("Frankfurt am Main backbone relay number forty two behind the old exchange");
  const std::int64_t shortId = addServer("VPN!", sub);
  const std::int64_t longId = addServer(longName.toStdString(), sub);
  ServersController& c = open(2);
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
    QWidget window;
    window.setLayoutDirection(direction);
    window.resize(480, 1400);
    auto* page = fill(window, new ServerSourcePage({&c, sub, actions_}));
    window.show();
    ASSERT_TRUE(waitUntil([&] { return page->nodesCurrent() && page->nodeRow(longId) && page->nodeRow(shortId); }));
    settle();
    SourceNodeRow* shortRow = page->nodeRow(shortId);
    SourceNodeRow* longRow = page->nodeRow(longId);
    const QString protocol = shortRow->facts().protocol;
    ASSERT_FALSE(protocol.isEmpty());

    const DrawnText shortText = drawnText(*shortRow);
    EXPECT_EQ(shortText.visualLines(), (QStringList{QStringLiteral("VPN!"), protocol}));
    // Both lines start at the text column's start side: after the 12-px inset, the 20-px icon and
    // the 12-px gap.
    const int start = 44;
    for (const auto& line : shortText.lines()) {
      if (direction == Qt::LeftToRight) {
        EXPECT_NEAR(line.front().left(), start, 2);
      } else {
        EXPECT_NEAR(line.back().right(), shortRow->width() - start, 2);
      }
    }

    const DrawnText longText = drawnText(*longRow);
    const auto lines = longText.lines();
    ASSERT_GE(lines.size(), 3u) << "the long name wraps";
    EXPECT_GT(longRow->height(), shortRow->height());
    QStringList nameLines = longText.visualLines();
    EXPECT_EQ(nameLines.takeLast(), protocol);
    EXPECT_EQ(nameLines.join(QLatin1Char(' ')), longName);
    for (const auto& line : lines) {
      EXPECT_GE(line.front().left(), start - 2.0) << "a line runs under the icon";
      EXPECT_LE(line.back().right(), longRow->width() - start + 2.0) << "a line runs under the chevron";
      // Every line starts at the start side, the wrapped ones too.
      if (direction == Qt::LeftToRight) {
        EXPECT_NEAR(line.front().left(), start, 2);
      } else {
        EXPECT_NEAR(line.back().right(), longRow->width() - start, 2);
      }
    }

    QAccessibleInterface* heard = accessibleControl(page, QStringLiteral("VPN!"));
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->object(), shortRow);
    EXPECT_EQ(heard->role(), QAccessible::Button);
    EXPECT_EQ(heard->text(QAccessible::Description), protocol);
    EXPECT_TRUE(heard->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(unusableControls(page).isEmpty()) << unusableControls(page).join(", ").toStdString();
  }
}

// The page makes its parts when it is first shown, inside its window: a page closed before it was
// shown made none, and a change that arrived while the page was being opened (here the
// subscription renamed) is what the page shows from its first frame, in a narrow window too.
TEST_F(ServerDetailsTest, APageDrawsTheNewestStateWhenItIsFirstShown) {
  const std::int64_t sub = subscription(QStringLiteral("appManaged"), QStringLiteral("Northwind"));
  addServer("Tokyo", sub);
  ServersController& c = open(1);
  {
    ServerSourcePage closedAtOnce({&c, sub, actions_});
    EXPECT_TRUE(closedAtOnce.findChildren<SettingRow*>().isEmpty());
  }
  QWidget window;
  window.resize(480, 700);
  auto* page = fill(window, new ServerSourcePage({&c, sub, actions_}));
  SubscriptionData row = *run(SubscriptionDao(db()).searchRow(sub));
  row.name = QStringLiteral("Southwind");
  run(SubscriptionDao(db()).updateRow(row));
  ASSERT_TRUE(
      waitUntil([&] { return c.state().catalog.sourcesById().find(sub)->name == QStringLiteral("Southwind"); }));
  EXPECT_TRUE(page->findChildren<SettingRow*>().isEmpty()) << "nothing is made before the page is shown";

  window.show();
  ASSERT_TRUE(waitUntil([&] { return page->nodesCurrent(); }));
  settle();
  const QStringList shown = texts(*page);
  EXPECT_TRUE(shown.contains(QStringLiteral("Southwind")));
  EXPECT_FALSE(shown.contains(QStringLiteral("Northwind")));
  EXPECT_TRUE(shown.contains(QStringLiteral("Tokyo")));
  // The narrow column's 16 px margins, from the first frame on.
  auto* link = page->findChild<SettingRow*>(QStringLiteral("server-source-link"));
  ASSERT_NE(link, nullptr);
  const QRect placed(link->mapTo(&window, QPoint(0, 0)), link->size());
  EXPECT_GE(placed.left(), 16);
  EXPECT_LE(placed.right(), window.width() - 16);
}

TEST_F(ServerDetailsTest, AReportedPlanShowsItsFactsAndWhatIsLeft) {
  const std::int64_t sub = subscription(QStringLiteral("appManaged"), QStringLiteral("Northwind"));
  reportUsage(sub);
  addServer("Tokyo", sub);
  ServersController& c = open(1);
  ServerSourcePage page({&c, sub, actions_});
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.partsMade(); }));
  settle();
  const QStringList shown = texts(page);
  for (const char* expected :
       {"Subscription plan", "Used", "3.0 GiB", "Data allowance", "10.0 GiB", "Remaining", "7.0 GiB", "Expires",
        "No expiry", "Provider data from the last subscription update, not live usage."}) {
    EXPECT_TRUE(shown.contains(QString::fromUtf8(expected))) << expected;
  }
  auto* summary = page.findChild<QLabel*>(QStringLiteral("subscription-package-summary"));
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(summary->text(), QStringLiteral("\u20667.0 GiB\u2069 remaining · No expiry"));
}

TEST_F(ServerDetailsTest, AProviderSubscriptionShowsNoNodes) {
  const std::int64_t sub = subscription(QStringLiteral("providerManaged"), QStringLiteral("Provider"));
  addProvider(sub);
  ServersController& c = open(1);
  ServerSourcePage page({&c, sub, actions_});
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.partsMade(); }));
  settle();
  const QStringList shown = texts(page);
  EXPECT_TRUE(shown.contains(QStringLiteral("Provider configuration")));
  EXPECT_FALSE(shown.contains(QStringLiteral("Nodes")));
  // No servers' card to wait for: the actions under the cards are there at once.
  EXPECT_TRUE(shown.contains(QStringLiteral("Reinstall this subscription")));
  EXPECT_TRUE(shown.contains(QStringLiteral("Delete this subscription")));
}

TEST_F(ServerDetailsTest, ServerPagesShowWhatTheirKindOffers) {
  const std::int64_t sub = subscription(QStringLiteral("providerManaged"), QStringLiteral("Provider"));
  const std::int64_t provider = addProvider(sub, R"({"outbounds": [], "log": {}})");
  const std::int64_t local = addServer("Lisbon");
  ServersController& c = open(2);
  {
    ServerResourcePage page({&c, provider, true, actions_}, db());
    page.show();
    ASSERT_TRUE(waitUntil([&] {
      return !page.findChild<QPlainTextEdit*>(QStringLiteral("server-resource-json-text"))->toPlainText().isEmpty();
    }));
    const QStringList shown = texts(page);
    EXPECT_TRUE(shown.contains(QStringLiteral("View JSON")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Test again")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Protocol")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Copy to personal Raw")));
    EXPECT_TRUE(
        shown.contains(QStringLiteral("View the original subscription JSON. Copy it to personal Raw to edit.")));
    EXPECT_EQ(page.findChild<QPlainTextEdit*>(QStringLiteral("server-resource-json-text"))->toPlainText(),
              QStringLiteral(R"({"outbounds": [], "log": {}})"));
  }
  {
    // A local server: its source row leads nowhere; "Move to group" is offered.
    ServerResourcePage page({&c, local, true, actions_}, db());
    page.show();
    const QStringList shown = texts(page);
    for (const char* expected : {"Edit server", "Test again", "Protocol", "Source", "Speed test",
                                 "Save as a local server", "Add favorite", "Move to group", "Share", "Delete"}) {
      EXPECT_TRUE(shown.contains(QString::fromUtf8(expected))) << expected;
    }
    EXPECT_FALSE(page.findChild<SettingRow*>(QStringLiteral("server-resource-source"))->isTappable());
    page.findChild<QPushButton*>(QStringLiteral("server-resource-edit"))->click();
    EXPECT_EQ(serverCalls_,
              (std::vector<std::pair<ServerDetailAction, std::int64_t>>{{ServerDetailAction::edit, local}}));
  }
}

TEST_F(ServerDetailsTest, TheConfigurationPreviewFollowsAnEditSavedWhileThePageIsOpen) {
  const std::int64_t lisbon = addServer("Lisbon");
  ServersController& c = open(1);
  ServerResourcePage page({&c, lisbon, true, actions_}, db());
  page.show();
  const auto preview = [&] {
    return page.findChild<QPlainTextEdit*>(QStringLiteral("server-resource-json-text"))->toPlainText();
  };
  ASSERT_TRUE(waitUntil([&] { return preview().contains(QStringLiteral("127.0.0.1")); }));

  // The server is edited and saved as the editor saves it: same name and kind, a new address.
  ServerAssetService::Dependencies d;
  d.database = &db();
  d.coordinator = coordinator_.get();
  d.testXray = [](std::string) -> QCoro::Task<std::string> { co_return std::string(); };
  d.schedulePings = [](std::vector<std::int64_t>) {};
  ServerAssetService assets(d);
  ServerEditDraft draft = run(assets.load(lisbon));
  draft.text.replace(QStringLiteral("127.0.0.1"), QStringLiteral("198.51.100.7"));
  auto noReconnect = []() -> QCoro::Task<bool> { co_return false; };
  ASSERT_TRUE(run(assets.save(draft, noReconnect)));
  EXPECT_TRUE(waitUntil([&] { return preview().contains(QStringLiteral("198.51.100.7")); })) << preview().toStdString();
  EXPECT_FALSE(preview().contains(QStringLiteral("127.0.0.1")));
}

TEST_F(ServerDetailsTest, BothPagesDrawInEveryVariant) {
  const std::int64_t sub = subscription(QStringLiteral("appManaged"), QStringLiteral("Northwind"));
  reportUsage(sub);
  addServer("Tokyo", sub);
  const std::int64_t osaka = addServer("Osaka", sub);
  ServersController& c = open(2);
  const QStringList blankSource = shootScreen(QStringLiteral("server_source_details"), [&](QWidget& window) {
    auto* page = fill(window, new ServerSourcePage({&c, sub, actions_}));
    window.show();
    ASSERT_TRUE(waitUntil([&] { return page->nodesCurrent(); }));
  });
  EXPECT_TRUE(blankSource.isEmpty()) << blankSource.join(", ").toStdString();
  const QStringList blankServer = shootScreen(QStringLiteral("server_resource_details"), [&](QWidget& window) {
    auto* page = fill(window, new ServerResourcePage({&c, osaka, true, actions_}, db()));
    window.show();
    ASSERT_TRUE(waitUntil([&] {
      return !page->findChild<QPlainTextEdit*>(QStringLiteral("server-resource-json-text"))->toPlainText().isEmpty();
    }));
  });
  EXPECT_TRUE(blankServer.isEmpty()) << blankServer.join(", ").toStdString();
}

// A small square picture standing in for a provider's logo.
QByteArray logoPng() {
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(QColor("#F5B942"));
  QPainter painter(&image);
  painter.fillRect(QRect(16, 16, 32, 32), QColor("#1E3A5F"));
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The provider's logo is drawn in its row (22 px, rounded); a logo address whose picture never
// arrived is no logo; every node row carries its server icon.
TEST_F(ServerDetailsTest, TheLogoIsDrawnAndTheNodesHaveTheirIcons) {
  const std::int64_t sub = subscription(QStringLiteral("appManaged"), QStringLiteral("Northwind"));
  addServer("Tokyo", sub);
  addServer("Osaka", sub);
  SubscriptionData row = *run(SubscriptionDao(db()).searchRow(sub));
  row.profileLogo = QStringLiteral("https://provider.example.com/logo.png");
  row.profileLogoData = logoPng();
  run(SubscriptionDao(db()).updateRow(row));
  ServersController& c = open(2);
  {
    ServerSourcePage page({&c, sub, actions_});
    // Tall enough for the node list to be in sight: its rows are made only there.
    page.resize(900, 2000);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.partsMade(); }));
    auto* logo = page.findChild<QLabel*>(QStringLiteral("server-source-logo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(22, 22));
    ASSERT_FALSE(logo->pixmap().isNull());
    const QImage drawn = logo->pixmap().toImage();
    EXPECT_EQ(drawn.size() / drawn.devicePixelRatio(), QSize(22, 22));
    EXPECT_LT(qAlpha(drawn.pixel(0, 0)), 128) << "the corners are rounded";
    EXPECT_EQ(QColor(drawn.pixel(drawn.width() / 2, drawn.height() / 2)), QColor("#1E3A5F"));
    // The nodes are listed once they are picked out of the catalogue.
    ASSERT_TRUE(waitUntil([&] { return page.nodesCurrent() && page.findChildren<SourceNodeRow*>().size() == 2; }));
    for (SourceNodeRow* node : page.findChildren<SourceNodeRow*>()) EXPECT_EQ(node->glyph(), KitGlyph::server);
  }
  // The address alone: the provider's picture is not there to show.
  row = *run(SubscriptionDao(db()).searchRow(sub));
  row.profileLogoData = std::nullopt;
  run(SubscriptionDao(db()).updateRow(row));
  ASSERT_TRUE(waitUntil([&] { return !c.state().catalog.sourcesById().find(sub)->profileLogoData; }));
  ServerSourcePage page({&c, sub, actions_});
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.partsMade(); }));
  settle();
  auto* logo = page.findChild<QLabel*>(QStringLiteral("server-source-logo"));
  EXPECT_TRUE(!logo || !logo->isVisibleTo(&page));
  auto* appearance = page.findChild<AppSwitch*>();
  EXPECT_TRUE(!appearance || !appearance->isVisibleTo(&page)) << "no provider appearance without a colour or a logo";
}

// A logo that arrives while the page is open: the provider's appearance shows between the
// subscription and its servers, and its switch is reached from the keyboard between the
// subscription's buttons and the actions at the page's end, as it reads on the page.
TEST_F(ServerDetailsTest, AnAppearanceThatArrivesLaterTakesItsPlaceOnThePageAndInTheKeyboardOrder) {
  const std::int64_t sub = subscription(QStringLiteral("appManaged"), QStringLiteral("Northwind"));
  addServer("Tokyo", sub);
  ServersController& c = open(1);
  actions_->setAppearanceEnabled = [](std::int64_t, bool) {};
  QWidget window;
  window.resize(900, 2000);
  auto* page = fill(window, new ServerSourcePage({&c, sub, actions_}));
  window.show();
  ASSERT_TRUE(waitUntil([&] { return page->nodesCurrent(); }));
  settle();
  const auto appearanceSwitch = [&] { return page->findChild<AppSwitch*>(); };
  EXPECT_TRUE(!appearanceSwitch() || !appearanceSwitch()->isVisibleTo(page));

  SubscriptionData row = *run(SubscriptionDao(db()).searchRow(sub));
  row.profileLogoData = logoPng();
  run(SubscriptionDao(db()).updateRow(row));
  ASSERT_TRUE(waitUntil([&] { return appearanceSwitch() && appearanceSwitch()->isVisibleTo(page); }));
  settle();
  auto* logo = page->findChild<QLabel*>(QStringLiteral("server-source-logo"));
  ASSERT_NE(logo, nullptr);
  EXPECT_FALSE(logo->pixmap().isNull());

  auto* edit = page->findChild<QPushButton*>(QStringLiteral("server-source-edit"));
  auto* reinstall = page->findChild<QPushButton*>(QStringLiteral("server-source-reinstall"));
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(reinstall, nullptr);
  const auto top = [&](QWidget* widget) { return widget->mapTo(&window, QPoint(0, 0)).y(); };
  EXPECT_LT(top(edit), top(appearanceSwitch()));
  EXPECT_LT(top(appearanceSwitch()), top(&page->nodeList()));
  EXPECT_LT(top(&page->nodeList()), top(reinstall));

  // The controls a Tab reaches, in order.
  QList<QWidget*> order;
  QWidget* at = &window;
  do {
    at = at->nextInFocusChain();
    if ((at->focusPolicy() & Qt::TabFocus) && at->isVisibleTo(&window) && at->isEnabled()) order << at;
  } while (at != &window);
  const qsizetype editAt = order.indexOf(edit);
  const qsizetype switchAt = order.indexOf(appearanceSwitch());
  const qsizetype reinstallAt = order.indexOf(reinstall);
  ASSERT_GE(editAt, 0);
  EXPECT_GT(switchAt, editAt);
  EXPECT_GT(reinstallAt, switchAt);
}

// The stored configuration is set in the kit's monospace family, so that its indentation lines
// up.
TEST_F(ServerDetailsTest, TheConfigurationJsonIsSetInTheMonospaceFamily) {
  registerAppFonts();
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  const std::int64_t local = addServer("Lisbon");
  ServersController& c = open(1);
  ServerResourcePage page({&c, local, true, actions_}, db());
  page.show();
  // The preview is made again once the stored text is read.
  QPlainTextEdit* json = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    json = page.findChild<QPlainTextEdit*>(QStringLiteral("server-resource-json-text"));
    return json && !json->toPlainText().isEmpty();
  }));
  json->ensurePolished();
  EXPECT_EQ(QFontInfo(json->font()).family(), AppFontFamily::mono);
}

// The configuration preview of a server shows its scroll bar while its text is taller than the
// room it may take, and none under a short configuration that fits.
TEST_F(ServerDetailsTest, TheConfigurationPreviewShowsAScrollBarOnlyWhenItsTextScrolls) {
  registerAppFonts();
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  const std::int64_t local = addServer("Lisbon");
  ServersController& c = open(1);
  ServerResourcePage page({&c, local, true, actions_}, db());
  page.resize(1200, 800);
  page.show();
  QPlainTextEdit* json = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    json = page.findChild<QPlainTextEdit*>(QStringLiteral("server-resource-json-text"));
    return json && !json->toPlainText().isEmpty();
  }));
  settle();
  EXPECT_EQ(json->verticalScrollBar()->maximum(), 0) << "the short configuration fits";
  EXPECT_FALSE(json->verticalScrollBar()->isVisible());

  QStringList lines;
  for (int i = 0; i < 80; ++i) lines << QStringLiteral("  \"key%1\": %1,").arg(i);
  QWidget frame;
  auto* column = new QVBoxLayout(&frame);
  QPlainTextEdit* longer =
      serverResourceJsonPreview(QStringLiteral("{\n") + lines.join(QLatin1Char('\n')) + QStringLiteral("\n}"), nullptr);
  column->addWidget(longer);
  frame.resize(600, 500);
  frame.show();
  settle();
  EXPECT_GT(longer->verticalScrollBar()->maximum(), 0);
  EXPECT_TRUE(longer->verticalScrollBar()->isVisible()) << "a long configuration scrolls with its bar shown";
}

// A branded subscription's details page: the provider's logo, its plan on the provider's info
// colour, in every look.
TEST_F(ServerDetailsTest, ABrandedSubscriptionsPageDrawsInEveryVariant) {
  const std::int64_t sub = subscription(QStringLiteral("appManaged"), QStringLiteral("Northwind VPN"));
  reportUsage(sub);
  addServer("Tokyo", sub);
  addServer("Osaka", sub);
  SubscriptionData row = *run(SubscriptionDao(db()).searchRow(sub));
  row.profileLogoData = logoPng();
  row.colorProfile = screenshotBrandText();
  run(SubscriptionDao(db()).updateRow(row));
  ServersController& c = open(2);
  ZoroAppearance::instance().set(screenshotBrand(), sub);
  const QStringList blank = shootScreen(QStringLiteral("server_source_details_branded"), [&](QWidget& window) {
    auto* page = fill(window, new ServerSourcePage({&c, sub, actions_}));
    // Its parts are made in the idle turns after its first frame.
    window.show();
    ASSERT_TRUE(waitUntil([&] { return page->partsMade() && page->nodesCurrent(); }));
  });
  ZoroAppearance::instance().set(std::nullopt, std::nullopt);
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
}

}  // namespace
}  // namespace tovik::test
