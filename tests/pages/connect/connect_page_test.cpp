// The connect page over the real services on a temporary database, the real coordinator with its
// native side standing in: its groups, a collapse kept across a reopen, the double click of a
// row (350 ms connects, 351 ms chooses again), its pictures with 1,000 servers, and the title
// mark following the provider's logo.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTextLayout>
#include <QRawFont>
#include <QGlyphRun>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <map>
#include <semaphore>

#include "core/async/run_in_pool.h"
#include "core/db/core_config_dao.h"
#include "core/db/subscription_dao.h"
#include "core/preferences/preference_store.h"
#include "pages/connect/connect_page.h"
#include "pages/connect/home_group_header.h"
#include "pages/connect/home_rows.h"
#include "pages/servers/usage/compact_subscription_info.h"
#include "pages/servers/usage/subscription_usage_meter.h"
#include "pages/connect/home_server_list.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/lazy_row_list.h"
#include "pages/theme/color_contrast.h"
#include "pages/theme/zoro_appearance.h"
#include "platform/posix/secret/aes_gcm_secret_protector.h"
#include "support/style_change_count.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_icons.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/app_typography.h"
#include "pages/theme/app_fonts.h"
#include "pages/servers/rows/server_node_row.h"
#include "pages/theme/brand_palette.h"
#include "support/brand_cases.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/drawn_colours.h"
#include "support/screenshots.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

class ConnectPageTest : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    prefs_ = std::make_unique<PreferencesKey>(
        std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json"))),
        std::make_shared<AesGcmSecretProtector>([] { return QByteArray(32, 'k'); }));
    coordinator_ = make();
  }
  void TearDown() override {
    page_.reset();
    for (int i = 0; i < 30; ++i) {
      settle();
      QThread::msleep(10);
    }
    coordinator_.reset();
    FakeNativeCoordinatorTest::TearDown();
  }

  ConnectPageServices services() {
    ConnectPageServices s;
    s.database = &db();
    s.coordinator = coordinator_.get();
    s.preferences = prefs_.get();
    s.now = [this] { return clock; };
    ServerDialogPort none;
    s.dialogs = none;
    return s;
  }

  // A page whose lists show `groups` cards.
  ConnectPage& open(std::size_t groups) {
    page_ = std::make_unique<ConnectPage>(services());
    page_->resize(900, 800);
    page_->show();
    EXPECT_TRUE(waitUntil([&] {
      return page_->controller().state().ready && page_->servers().state().ready && page_->homeList().current() &&
             page_->homeList().groups().size() == groups;
    }));
    return *page_;
  }

  // A page reading `bus`, laid out and shown; the test waits for what it needs.
  ConnectPage& openWithBus(AppEventBus& bus) {
    ConnectPageServices s = services();
    s.bus = &bus;
    page_ = std::make_unique<ConnectPage>(s);
    page_->resize(900, 800);
    page_->show();
    return *page_;
  }

  std::int64_t addBrandedSubscription(const QString& name) {
    const std::int64_t id = addSubscription(QStringLiteral("appManaged"));
    SubscriptionData row = *run(SubscriptionDao(db()).searchRow(id));
    row.name = name;
    row.uploadBytes = 3LL << 30;
    row.downloadBytes = 9LL << 30;
    row.totalBytes = 50LL << 30;
    row.expireTimestamp = QDateTime::currentSecsSinceEpoch() + 20 * 86400;
    row.userInfoUpdatedAt = QDateTime::currentDateTimeUtc();
    row.announce = QStringLiteral("Maintenance on Sunday 02:00–03:00 UTC.");
    row.supportUrl = QStringLiteral("https://example.com/support");
    row.webPageUrl = QStringLiteral("https://example.com");
    row.updateIntervalHours = 12;
    run(SubscriptionDao(db()).updateRow(row));
    return id;
  }

  // The provider's look turned on, with a square amber logo of its own.
  void showProviderLogo(std::int64_t sub) {
    SubscriptionData row = *run(SubscriptionDao(db()).searchRow(sub));
    QImage logo(64, 64, QImage::Format_ARGB32);
    logo.fill(QColor("#F5B942"));
    QBuffer logoBytes;
    logoBytes.open(QIODevice::WriteOnly);
    logo.save(&logoBytes, "PNG");
    row.profileLogoData = logoBytes.data();
    row.appearanceEnabled = true;
    run(SubscriptionDao(db()).updateRow(row));
  }

  std::unique_ptr<PreferencesKey> prefs_;
  std::unique_ptr<ConnectionCoordinator> coordinator_;
  std::unique_ptr<ConnectPage> page_;
  RuntimeTime clock{std::chrono::seconds(2'000'000)};
};

TEST_F(ConnectPageTest, TheTitleMarkFollowsTheProvidersLogo) {
  const std::int64_t sub = addSubscription(QStringLiteral("appManaged"));
  addServer("a", sub);
  AppEventBus bus(*prefs_);
  openWithBus(bus);
  ASSERT_TRUE(waitUntil([&] { return page_->servers().state().ready && page_->homeList().groups().size() == 1; }));
  auto* mark = page_->findChild<QLabel*>(QStringLiteral("connect-mark"));
  ASSERT_NE(mark, nullptr);
  auto centre = [&] {
    const QImage shown = mark->pixmap().toImage();
    return shown.pixelColor(shown.width() / 2, shown.height() / 2);
  };
  const QColor own = centre();

  QImage red(8, 8, QImage::Format_ARGB32);
  red.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(red.save(&buffer, "PNG"));
  BrandState brand;
  brand.subscriptionId = sub;
  brand.logo = png;
  bus.updateBrand(brand);
  ASSERT_TRUE(waitUntil([&] { return centre() == QColor(Qt::red); }));
  // Another change of the application's state keeps the logo.
  bus.updatePingResults({{1, PingBatchResult{false, 10000, QStringLiteral("refused")}}});
  settle();
  EXPECT_EQ(centre(), QColor(Qt::red));
  bus.updateBrand(BrandState{});
  ASSERT_TRUE(waitUntil([&] { return centre() == own; }));
}

TEST_F(ConnectPageTest, GroupsAreCardsAndACollapseIsKeptAcrossAReopen) {
  addServer("manual-a");
  const std::int64_t sub = addBrandedSubscription(QStringLiteral("Provider One"));
  addServer("sub-a", sub);
  addServer("sub-b", sub);
  ConnectPage& page = open(2);
  HomeServerList& list = page.homeList();
  ASSERT_EQ(list.groups().size(), 2u);
  EXPECT_EQ(list.groups()[0].id, "manual:ungrouped");
  EXPECT_EQ(list.groups()[1].id, subscriptionGroupKey(sub));
  EXPECT_EQ(list.rowsShown(subscriptionGroupKey(sub)), 2u);
  HomeGroupHeader* manual = list.header("manual:ungrouped");
  HomeGroupHeader* provider = list.header(subscriptionGroupKey(sub));
  ASSERT_TRUE(manual && provider);
  // An expanded subscription group shows no count; the manual one does.
  EXPECT_FALSE(kitText(provider->metaLine()).contains("server"));
  EXPECT_TRUE(kitText(provider->metaLine()).contains("updates every 12 hours"));
  EXPECT_TRUE(kitText(manual->metaLine()).startsWith("1 server"));

  QTest::mouseClick(provider->headerLine(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return run(prefs_->readCollapsedServerGroups()).contains(subscriptionGroupKey(sub)); }));
  ASSERT_TRUE(waitUntil([&] { return list.rowsShown(subscriptionGroupKey(sub)) == 0; }));
  EXPECT_TRUE(kitText(list.header(subscriptionGroupKey(sub))->metaLine()).startsWith("2 servers"));

  // The window comes back: the group is still collapsed.
  page_.reset();
  ConnectPage& again = open(2);
  EXPECT_TRUE(again.servers().groupCollapsed(again.homeList().groups()[1]));
  EXPECT_EQ(again.homeList().rowsShown(subscriptionGroupKey(sub)), 0u);
}

// The list hands a header from group to group and shows it again on every state: it draws each
// group as a header made for that group does (its count, its logo or folder, its chevron as the
// group is collapsed or not), whatever it showed before.
TEST_F(ConnectPageTest, AReusedHeaderDrawsEachGroupAsANewHeaderDoes) {
  addServer("manual-a");
  const std::int64_t sub = addBrandedSubscription(QStringLiteral("Provider One"));
  showProviderLogo(sub);
  addServer("sub-a", sub);
  addServer("sub-b", sub);
  ConnectPage& page = open(2);
  ServersController& servers = page.servers();
  QWidget window;
  window.resize(600, 500);
  auto* column = new QVBoxLayout(&window);
  auto* reused = new HomeGroupHeader(servers, {});
  column->addWidget(reused);
  column->addStretch();
  window.show();
  const auto groupAt = [&](std::size_t g) { return page.homeList().groups().at(g); };
  struct Step {
    const char* name;
    std::size_t group;
    bool toggle;  // the group's collapse is toggled before it is shown
  };
  const Step steps[] = {
      {"manual", 0, false},          {"subscription", 1, false},       {"subscription collapsed", 1, true},
      {"manual after it", 0, false}, {"subscription again", 1, false}, {"expanded again", 1, true}};
  for (const Step& step : steps) {
    if (step.toggle) {
      const bool was = servers.groupCollapsed(groupAt(step.group));
      run(servers.toggleGroupCollapsed(groupAt(step.group)));
      ASSERT_TRUE(waitUntil([&] { return servers.groupCollapsed(groupAt(step.group)) != was; })) << step.name;
    }
    const ServerGroup group = groupAt(step.group);
    reused->show(group, false);
    auto* fresh = new HomeGroupHeader(servers, {});
    column->insertWidget(1, fresh);
    fresh->show(group, false);
    settle();
    ASSERT_EQ(fresh->size(), reused->size()) << step.name;
    EXPECT_EQ(kitText(reused->metaLine()), kitText(fresh->metaLine())) << step.name;
    EXPECT_EQ(reused->grab().toImage(), fresh->grab().toImage()) << step.name;
    delete fresh;
  }
}

TEST_F(ConnectPageTest, TheEmptyStateComesWithTheLastServersRemovalAndGoesWithANewServer) {
  const std::int64_t only = addServer("only");
  ConnectPage& page = open(1);
  auto emptyShown = [&] {
    auto* empty = page.findChild<OpenNetworkEmptyState*>(QStringLiteral("home-empty-state"));
    return empty != nullptr && empty->isVisibleTo(&page);
  };
  auto* rows = page.findChild<LazyRowList*>(QStringLiteral("home-rows"));
  ASSERT_NE(rows, nullptr);
  EXPECT_FALSE(emptyShown());

  run(CoreConfigDao(db()).deleteRowsByIds({only}));
  ASSERT_TRUE(waitUntil(emptyShown));
  EXPECT_FALSE(rows->isVisibleTo(&page));
  auto* empty = page.findChild<OpenNetworkEmptyState*>(QStringLiteral("home-empty-state"));
  auto* add = empty->findChild<QPushButton*>(QStringLiteral("open-network-add"));
  ASSERT_NE(add, nullptr);
  EXPECT_FALSE(kitText(add).isEmpty());

  addServer("back");
  ASSERT_TRUE(waitUntil([&] { return !emptyShown() && rows->isVisibleTo(&page); }));
  EXPECT_TRUE(waitUntil([&] { return page.homeList().groups().size() == 1; }));
}

TEST_F(ConnectPageTest, ASecondClickWithin350MillisecondsConnectsLaterChoosesAgain) {
  const std::int64_t a = storeServerForAllTraffic();
  const std::int64_t b = addServer("b");
  ConnectPage& page = open(1);
  ServerNodeRow* rowB = page.homeList().row(b);
  ASSERT_NE(rowB, nullptr);
  QTest::mouseClick(rowB, Qt::LeftButton);
  ASSERT_TRUE(
      waitUntil([&] { return run(coordinator_->configuration()).connection.selection == ServerSelection::server(b); }));
  ASSERT_TRUE(waitUntil([&] { return !page.servers().busy(); }));
  clock += std::chrono::milliseconds(351);
  QTest::mouseClick(page.homeList().row(b), Qt::LeftButton);
  for (int i = 0; i < 10; ++i) settle();
  EXPECT_EQ(coordinator_->view().phase, ConnectionPhase::disconnected);
  EXPECT_EQ(starts, 0);

  // The third click, 350 ms after the second, is a double click: choose a and connect.
  ASSERT_TRUE(waitUntil([&] { return !page.servers().busy(); }));
  ServerNodeRow* rowA = page.homeList().row(a);
  QTest::mouseClick(rowA, Qt::LeftButton);
  // Rows ignore clicks while a choice is applied; the user's second click comes after it.
  ASSERT_TRUE(waitUntil([&] { return !page.servers().busy() && page.servers().chosen(rowA->server()); }));
  clock += std::chrono::milliseconds(350);
  QTest::mouseClick(page.homeList().row(a), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return coordinator_->view().phase == ConnectionPhase::connected; }));
  EXPECT_EQ(run(coordinator_->configuration()).connection.selection, ServerSelection::server(a));
  EXPECT_EQ(starts, 1);
  ASSERT_TRUE(waitUntil([&] { return page.homeList().row(a)->facts().running; }));
  EXPECT_TRUE(page.button().status().connected);
}

// A quick double click: the second click lands while the row's own first-click choice is still
// being applied, and still connects (the connect waits for that choice).
TEST_F(ConnectPageTest, ASecondClickDuringTheRowsOwnChoiceConnects) {
  storeServerForAllTraffic();
  const std::int64_t b = addServer("b");
  ConnectPage& page = open(1);
  ServerNodeRow* row = page.homeList().row(b);
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton);
  ASSERT_TRUE(page.servers().busy()) << "the choice is being applied";
  clock += std::chrono::milliseconds(120);
  QTest::mouseClick(page.homeList().row(b), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return coordinator_->view().phase == ConnectionPhase::connected; }));
  EXPECT_EQ(run(coordinator_->configuration()).connection.selection, ServerSelection::server(b));
  EXPECT_EQ(starts, 1);
}

TEST_F(ConnectPageTest, Pictures) {
  addServer("🇩🇪 Frankfurt");
  addServer("🇯🇵 Tokyo", 0, 48);
  const std::int64_t branded = addBrandedSubscription(QStringLiteral("Provider One"));
  for (int i = 0; i < 3; ++i) addServer("🇳🇱 Amsterdam " + std::to_string(i), branded, 120 + i * 300);
  // Used up and expired.
  const std::int64_t spent = addSubscription(QStringLiteral("appManaged"));
  SubscriptionData row = *run(SubscriptionDao(db()).searchRow(spent));
  row.name = QStringLiteral("Spent plan");
  row.uploadBytes = 10LL << 30;
  row.downloadBytes = 1LL << 30;
  row.totalBytes = 10LL << 30;
  row.expireTimestamp = QDateTime::currentSecsSinceEpoch() - 86400;
  row.userInfoUpdatedAt = QDateTime::currentDateTimeUtc();
  run(SubscriptionDao(db()).updateRow(row));
  addServer("🇺🇸 Dallas", spent, 9000);
  // The first subscription is branded: its header, usage, chips and the connect button and the
  // app bar's actions take the provider's colours; its logo stands before its name.
  showProviderLogo(branded);
  ZoroAppearance::instance().set(screenshotBrand(), branded);
  const QStringList blank = shootScreen("connect_page", [&](QWidget& window) {
    auto* page = new ConnectPage(services());
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    window.show();
    EXPECT_TRUE(waitUntil([&] { return page->homeList().groups().size() == 3; }));
    EXPECT_TRUE(ZoroAppearance::instance().forSource(branded).active());
  });
  ZoroAppearance::instance().set(std::nullopt, std::nullopt);
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
}

// Under the application's style sheet a widget moved under a new parent is styled again with
// everything inside it. The page is made inside a shown window, as the program makes it inside
// its branch root, and its widgets, however deep, are styled once while it is built.
TEST_F(ConnectPageTest, ThePageStylesEachOfItsWidgetsOnceWhileItIsBuilt) {
  addServers(3, addSubscription(QStringLiteral("appManaged")));
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  window.resize(900, 800);
  window.show();
  test::StyleChangeCount counts;
  auto* page = new ConnectPage(services(), &window);
  counts.stop();
  layout->addWidget(page);
  struct Case {
    const char* what;
    const QWidget* widget;
  };
  const Case cases[] = {
      {"connect button", &page->button()},
      {"server list", &page->homeList()},
      {"retry", page->findChild<QPushButton*>(QStringLiteral("connect-retry"))},
      {"failure text", page->findChild<QLabel*>(QStringLiteral("connect-failure-text"))},
      {"title", page->findChild<QLabel*>(QStringLiteral("connect-title"))},
      {"scroll area", page->findChild<QScrollArea*>(QStringLiteral("connect-scroll"))},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.widget, nullptr) << c.what;
    EXPECT_LE(counts.of(c.widget), 1) << c.what;
  }
  EXPECT_TRUE(waitUntil([&] { return page->controller().state().ready && page->servers().state().ready; }));
}

// The compact layout's header: the one-line meta text, the usage row with the provider's other
// actions, "Send logs" among the controls, no chips, and a long announcement cut to three lines
// with "More".
TEST_F(ConnectPageTest, TheCompactHeaderShowsItsUsageRowAndAShortAnnouncement) {
  const std::int64_t sub = addBrandedSubscription(QStringLiteral("Provider One"));
  SubscriptionData row = *run(SubscriptionDao(db()).searchRow(sub));
  row.announce = QStringLiteral("Maintenance on Sunday. ").repeated(12);
  run(SubscriptionDao(db()).updateRow(row));
  addServer("a", sub);
  ConnectPage& page = open(1);
  const ServerGroup group = page.homeList().groups().front();
  QWidget window;
  window.resize(380, 400);
  auto* layout = new QVBoxLayout(&window);
  auto* header = new HomeGroupHeader(page.servers(), {});
  layout->addWidget(header);
  layout->addStretch();
  window.show();
  header->show(group, false, true);
  settle();
  EXPECT_FALSE(header->metaLine()->isVisible());
  EXPECT_TRUE(header->compactMetaLine()->isVisible());
  EXPECT_TRUE(kitText(header->compactMetaLine()).contains(" | updates every 12 hours"));
  EXPECT_FALSE(header->usage()->isVisible());
  ASSERT_TRUE(header->compactInfo()->isVisible());
  EXPECT_EQ(header->compactInfo()->content().traffic, QStringLiteral("\u206612 GB\u2069/\u206650 GB\u2069"));
  EXPECT_NE(header->findChild<QToolButton*>(QStringLiteral("source-logs")), nullptr);
  EXPECT_TRUE(header->findChild<QToolButton*>(QStringLiteral("source-logs"))->isVisible());
  EXPECT_TRUE(header->findChild<QToolButton*>(QStringLiteral("compact-provider-support"))->isVisible());
  EXPECT_FALSE(header->findChild<QPushButton*>(QStringLiteral("provider-logs"))->isVisible()) << "no chips";
  EXPECT_FALSE(header->announcement()->isVisible());
  ASSERT_TRUE(header->compactAnnouncement()->isVisible());
  EXPECT_TRUE(header->findChild<QPushButton*>(QStringLiteral("compact-announcement-more"))->isVisible());
  saveScreenshot(window, QStringLiteral("connect_group_header_compact"), QStringLiteral("light_en_narrow"));

  // Back to the normal layout: chips and the boxed announcement.
  header->show(group, false, false);
  settle();
  EXPECT_TRUE(header->metaLine()->isVisible());
  EXPECT_FALSE(header->compactInfo()->isVisible());
  EXPECT_TRUE(header->announcement()->isVisible());
  QPushButton* logs = header->findChild<QPushButton*>(QStringLiteral("provider-logs"));
  EXPECT_TRUE(logs->isVisible());
  // Drawn again, the chips stay the same widgets (a keyboard user on one stays on it).
  header->show(group, false, false);
  EXPECT_EQ(header->findChild<QPushButton*>(QStringLiteral("provider-logs")), logs);
}

// A provider's name colour that would not read on its own header is replaced by black or white.
TEST(BrandInk, TextOnTheHeaderReachesTheContrastOnLightAndDark) {
  ZoroColors brand;
  brand.colors[ZoroColorRole::disclosureHeaderTextColor] = QColor("#1E3A5F");
  for (const QColor header : {QColor("#1E3A5F"), QColor("#FFFFFF"), QColor("#101418")}) {
    const QColor ink = brand.ink(ZoroColorRole::disclosureHeaderTextColor, Qt::black, {header});
    const QColor ok = brand.ink(ZoroColorRole::disclosureHeaderTextColor, Qt::black, {QColor("#FFFFFF")});
    EXPECT_GE(contrastRatio(relativeLuminance(ink), relativeLuminance(header)), 4.5) << header.name().toStdString();
    EXPECT_EQ(ok, QColor("#1E3A5F"));
  }
}

// Only the rows in sight exist: scrolling a thousand servers reuses a screenful of row widgets,
// and a row scrolled into sight shows its own server and chooses it.
TEST_F(ConnectPageTest, AThousandServersKeepOnlyTheRowsInSight) {
  const std::int64_t sub = addSubscription(QStringLiteral("appManaged"));
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 1000; ++i) ids.push_back(addServer("server " + std::to_string(i), sub, 50 + i));
  ConnectPage& page = open(1);
  settle();
  HomeServerList& list = page.homeList();
  ASSERT_EQ(list.rowsShown(subscriptionGroupKey(sub)), 1000u);
  const int made = list.rowList().widgetCount();
  EXPECT_LT(made, 60);
  EXPECT_NE(list.row(ids.front()), nullptr);
  EXPECT_EQ(list.row(ids.back()), nullptr);

  auto* scroll = page.findChild<QScrollArea*>(QStringLiteral("connect-scroll"));
  ASSERT_NE(scroll, nullptr);
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 30000);
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
  settle();
  EXPECT_EQ(list.row(ids.front()), nullptr);
  ServerNodeRow* last = list.showRow(ids.back());
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->server().id, ids.back());
  EXPECT_EQ(last->facts().name, "server 999");
  // A screenful and the rows around it.
  EXPECT_LT(list.rowList().widgetCount(), 60) << "rows are reused, not made anew";
  saveScreenshot(page, QStringLiteral("connect_page_1000"), QStringLiteral("light_en_wide"));

  QTest::mouseClick(last, Qt::LeftButton);
  ASSERT_TRUE(waitUntil(
      [&] { return run(coordinator_->configuration()).connection.selection == ServerSelection::server(ids.back()); }));
  ASSERT_TRUE(waitUntil([&] { return list.row(ids.back()) && list.row(ids.back())->facts().chosen; }));
  EXPECT_TRUE(list.highlighted(subscriptionGroupKey(sub)));
}

// Among a thousand servers, a latency result and a choice are drawn by the rows in sight, in
// place: no row widget is made for them, and the changed rows show the change.
TEST_F(ConnectPageTest, ALatencyResultAndAChoiceRedrawOnlyTheRowsInSight) {
  const std::int64_t sub = addSubscription(QStringLiteral("appManaged"));
  const std::vector<std::int64_t> ids = addServers(1000, sub);
  ConnectPage& page = open(1);
  HomeServerList& list = page.homeList();
  // The rows made ahead in idle turns are counted too.
  ASSERT_TRUE(waitUntil([&] { return !list.rowList().makingSpares(); }));
  const int made = list.rowList().widgetCount();
  EXPECT_LT(made, 60);
  ServerNodeRow* second = list.row(ids[1]);
  ASSERT_NE(second, nullptr);
  setDelay(ids[1], 321);
  ASSERT_TRUE(waitUntil([&] { return list.current() && second->facts().delay == 321; }));
  EXPECT_EQ(list.row(ids[1]), second);
  EXPECT_EQ(list.rowList().widgetCount(), made);

  ServerNodeRow* third = list.row(ids[2]);
  ASSERT_NE(third, nullptr);
  EXPECT_FALSE(list.highlighted(subscriptionGroupKey(sub)));
  QTest::mouseClick(third, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return third->facts().chosen; }));
  EXPECT_EQ(list.row(ids[2]), third);
  EXPECT_TRUE(list.highlighted(subscriptionGroupKey(sub)));
  EXPECT_EQ(list.rowList().widgetCount(), made);
}

// The rows a screen and its margins hold are made once the list has opened, in idle turns: the
// first screens scrolled bind them instead of making rows, the rows alive stay within a screenful
// and its margins through open, scrolling and a state change, and each shows its own server.
TEST_F(ConnectPageTest, RowsAliveStayWithinAScreenfulThroughScrollingAndAStateChange) {
  const std::int64_t sub = addSubscription(QStringLiteral("appManaged"));
  const std::vector<std::int64_t> ids = addServers(1000, sub);
  ConnectPage& page = open(1);
  HomeServerList& list = page.homeList();
  auto* scroll = page.findChild<QScrollArea*>(QStringLiteral("connect-scroll"));
  ASSERT_NE(scroll, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !list.rowList().makingSpares(); }));
  // A screen and 200 px above and below it, in rows of the least height, cut at both ends.
  const int screenful = (scroll->viewport()->height() + 2 * 200) / serverRowMinimumHeight(true, false) + 2;
  const auto rowsAlive = [&] { return static_cast<int>(list.rowList().findChildren<ServerNodeRow*>().size()); };
  const auto rowsBound = [&] {
    int bound = 0;
    for (const int index : list.rowList().boundRows())
      bound += qobject_cast<ServerNodeRow*>(list.rowList().widgetAt(index)) != nullptr ? 1 : 0;
    return bound;
  };
  const int made = rowsAlive();
  EXPECT_LE(made, screenful);
  EXPECT_GT(made, rowsBound()) << "rows are made ahead of the scroll";

  const auto showsItsOwnServers = [&] {
    for (const int index : list.rowList().boundRows()) {
      const auto* row = qobject_cast<const ServerNodeRow*>(list.rowList().widgetAt(index));
      if (row && row->facts().name != QStringLiteral("server %1").arg(index - 1)) return false;
    }
    return true;
  };
  QScrollBar* bar = scroll->verticalScrollBar();
  for (int step = 1; step <= 12; ++step) {
    bar->setValue(bar->value() + bar->pageStep() * (step % 3 == 0 ? 7 : 1));
    settle();
    ASSERT_EQ(rowsAlive(), made) << "step " << step << ": rows are bound, not made";
    ASSERT_TRUE(showsItsOwnServers()) << "step " << step;
  }

  const std::vector<int> bound = list.rowList().boundRows();
  ServerNodeRow* shown = list.row(ids[static_cast<std::size_t>(bound[bound.size() / 2] - 1)]);
  ASSERT_NE(shown, nullptr);
  QTest::mouseClick(shown, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return shown->facts().chosen && list.highlighted(subscriptionGroupKey(sub)); }));
  setDelay(shown->server().id, 321);
  ASSERT_TRUE(waitUntil([&] { return list.current() && shown->facts().delay == 321; }));
  EXPECT_EQ(rowsAlive(), made);
  EXPECT_TRUE(showsItsOwnServers());
}

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject {
 public:
  void watch(QWidget* widget) {
    widget->installEventFilter(this);
    paints[widget] = 0;
  }
  std::map<QWidget*, int> paints;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints[static_cast<QWidget*>(watched)];
    return false;
  }
};

// Lets the window draw what it was asked to draw.
void drawPending() {
  for (int i = 0; i < 5; ++i) {
    settle();
    QThread::msleep(20);
  }
}

// A latency result among a thousand servers is drawn by its own row alone: the other rows in
// sight and the connect button, whose faces did not change, are not painted again.
TEST_F(ConnectPageTest, ALatencyResultRepaintsOnlyItsRow) {
  const std::int64_t sub = addSubscription(QStringLiteral("appManaged"));
  const std::vector<std::int64_t> ids = addServers(1000, sub);
  AppEventBus bus(*prefs_);
  ConnectPage& page = openWithBus(bus);
  ASSERT_TRUE(waitUntil([&] {
    return page.servers().state().ready && page.homeList().current() && page.homeList().groups().size() == 1 &&
           !page.homeList().rowList().makingSpares();
  }));
  drawPending();
  HomeServerList& list = page.homeList();
  auto* button = page.findChild<QWidget*>(QStringLiteral("connect-button"));
  ASSERT_NE(button, nullptr);
  PaintCounter counter;
  counter.watch(button);
  std::vector<ServerNodeRow*> rows;
  for (std::size_t i = 0; i < 4; ++i) {
    rows.push_back(list.row(ids[i]));
    ASSERT_NE(rows.back(), nullptr);
    counter.watch(rows.back());
  }

  setDelay(ids[1], 321);
  bus.updatePingResults({{ids[1], PingBatchResult{true, 321, QString()}}});
  ASSERT_TRUE(waitUntil([&] { return list.current() && rows[1]->facts().delay == 321; }));
  drawPending();
  EXPECT_GE(counter.paints[rows[1]], 1) << "the changed row shows its new latency";
  EXPECT_EQ(counter.paints[rows[0]], 0);
  EXPECT_EQ(counter.paints[rows[2]], 0);
  EXPECT_EQ(counter.paints[rows[3]], 0);
  EXPECT_EQ(counter.paints[button], 0) << "the connect button shows nothing new";
  page_.reset();  // before the bus it reads
}

// A server's icon sits in a small card on its row: the card's surface inside, its border around,
// on the light and the dark theme (the row paints the box, and follows the theme in force).
TEST_F(ConnectPageTest, AServerRowsIconSitsInACard) {
  const std::int64_t sub = addSubscription(QStringLiteral("appManaged"));
  const std::vector<std::int64_t> ids = addServers(3, sub);
  ConnectPage& page = open(1);
  settle();
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    AppTheme::apply(AppTheme::material(brightness, false, std::nullopt));
    settle();
    const AppPalette& p = ColorManager::instance().palette();
    ServerNodeRow* row = page.homeList().row(ids[0]);
    ASSERT_NE(row, nullptr);
    const QRect box = row->iconRect();
    ASSERT_EQ(box.size(), QSize(28, 20));
    const QImage picture = row->grab().toImage();
    EXPECT_LE(test::colourDistance(picture.pixelColor(box.x() + 3, box.center().y()), p.card), 2) << "inside";
    EXPECT_LE(test::colourDistance(picture.pixelColor(box.center().x(), box.y()), p.border), 2) << "top edge";
    EXPECT_LE(test::colourDistance(picture.pixelColor(box.x(), box.center().y()), p.border), 2) << "start edge";
  }
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
}

// A failed probe opens its panel on its own row only: the title opens the diagnostic (a press on
// the panel does not choose the server), and a later success closes the panel again.
TEST_F(ConnectPageTest, AFailedProbeShowsItsPanelOnItsRowUntilASuccess) {
  const std::int64_t sub = addSubscription(QStringLiteral("appManaged"));
  const std::vector<std::int64_t> ids = addServers(40, sub);
  AppEventBus bus(*prefs_);
  ConnectPage& page = openWithBus(bus);
  ASSERT_TRUE(waitUntil([&] { return page.servers().state().ready && page.homeList().current(); }));
  HomeServerList& list = page.homeList();
  auto panelOf = [&](std::int64_t id) {
    ServerNodeRow* row = list.row(id);
    return row ? row->findChild<QLabel*>(QStringLiteral("server-ping-diagnostic-") + QString::number(id)) : nullptr;
  };
  auto titleOf = [&](std::int64_t id) -> QToolButton* {
    for (QToolButton* button : list.row(id)->findChildren<QToolButton*>()) {
      if (button->isVisibleTo(list.row(id)) && kitText(button) == QStringLiteral("Speed test · failed")) return button;
    }
    return nullptr;
  };

  bus.updatePingResults({{ids[1], PingBatchResult{false, 10000, QStringLiteral("connection refused")}}});
  ASSERT_TRUE(waitUntil([&] { return list.row(ids[1]) && list.row(ids[1])->facts().pingFailure.has_value(); }));
  settle();
  QToolButton* title = titleOf(ids[1]);
  ASSERT_NE(title, nullptr);
  for (const std::int64_t other : {ids[0], ids[2], ids[3]}) {
    ASSERT_NE(list.row(other), nullptr);
    EXPECT_EQ(titleOf(other), nullptr) << "row " << other;
  }
  QLabel* diagnostic = panelOf(ids[1]);
  ASSERT_NE(diagnostic, nullptr);
  EXPECT_FALSE(diagnostic->isVisible()) << "closed until its title is pressed";
  QTest::mouseClick(title, Qt::LeftButton);
  settle();
  EXPECT_TRUE(diagnostic->isVisible());
  EXPECT_TRUE(kitText(diagnostic).contains(QStringLiteral("connection refused"))) << kitText(diagnostic).toStdString();
  QTest::mouseClick(list.row(ids[1]), Qt::LeftButton, {},
                    list.row(ids[1])->mapFromGlobal(diagnostic->mapToGlobal(QPoint(2, 2))));
  settle();
  EXPECT_FALSE(list.row(ids[1])->facts().chosen) << "a press on the panel chooses nothing";

  bus.updatePingResults({{ids[1], PingBatchResult{true, 200, QString()}}});
  ASSERT_TRUE(waitUntil([&] { return !list.row(ids[1])->facts().pingFailure.has_value(); }));
  settle();
  EXPECT_EQ(titleOf(ids[1]), nullptr);
  page_.reset();  // before the bus it reads
}

// The branded surfaces of the connect page on the light and the dark theme, measured from what
// the page draws: every text of a subscription card's header (name, meta line, usage line, chip
// labels; in the compact layout the meta line, traffic and expiry) reaches 4.5:1 on what lies
// under it, and every icon (refresh, more, chips, the compact row's controls, the app bar's Add
// and Settings) 3:1; the connect button's status, name and clock reach 4.5:1 and its power icon
// 3:1 on both ends of its face, connected or not.
TEST_F(ConnectPageTest, BrandedSurfacesReadOnLightAndDark) {
  struct Plan {
    const char* name;
    std::int64_t used;
    std::int64_t endsIn;
  };
  const std::vector<Plan> plans{
      {"fine", 12LL << 30, 20 * 86400}, {"used up", 50LL << 30, 20 * 86400}, {"ending soon", 1LL << 30, 3 * 86400}};
  std::vector<std::int64_t> ids;
  for (const Plan& plan : plans) {
    const std::int64_t id = addBrandedSubscription(QString::fromLatin1(plan.name));
    SubscriptionData row = *run(SubscriptionDao(db()).searchRow(id));
    row.uploadBytes = plan.used / 2;
    row.downloadBytes = plan.used - plan.used / 2;
    row.expireTimestamp = QDateTime::currentSecsSinceEpoch() + plan.endsIn;
    run(SubscriptionDao(db()).updateRow(row));
    addServer("Amsterdam", id);
    ids.push_back(id);
  }
  ConnectPage& page = open(3);
  page.resize(900, 1600);
  // The app bar's actions are the kit's glyphs at their size, in round 38-pixel actions.
  for (QToolButton* action : {page.addServerAction(), page.settingsAction()}) {
    EXPECT_TRUE(isKitIcon(action->icon())) << action->objectName().toStdString();
    EXPECT_EQ(action->iconSize(), QSize(17, 17));
    EXPECT_EQ(action->size(), QSize(38, 38));
    EXPECT_TRUE(action->text().isEmpty());
  }
  const auto check = [](const QWidget& top, QWidget* root, const QImage& picture, const std::string& where) {
    const QStringList unreadable = unreadableTexts(top, root, picture);
    EXPECT_TRUE(unreadable.isEmpty()) << where << ": " << unreadable.join(", ").toStdString();
  };
  const auto checkIcon = [](const QWidget& top, QAbstractButton* control, const QImage& picture,
                            const std::string& where) {
    if (!control->isVisibleTo(&top) || control->icon().isNull()) return;
    const double contrast = drawnContrast(iconInk(control->icon()), drawnBackground(top, control, picture));
    EXPECT_GE(contrast, 3.0) << where << ": " << control->objectName().toStdString();
  };
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    for (const BrandCase& brand : brandCases()) {
      for (std::size_t p = 0; p < plans.size(); ++p) {
        const std::string where =
            std::string(brand.name) + (brightness == Brightness::light ? ", light, " : ", dark, ") + plans[p].name;
        const BrandPalettes palettes = BrandPalette::resolve(brand.profile);
        AppTheme::apply(
            AppTheme::material(brightness, false, brightness == Brightness::light ? palettes.light : palettes.dark));
        ZoroAppearance::instance().set(brand.profile, ids[p]);
        settle();
        // The round actions fade to the new theme's fill; the picture is taken once they are there.
        ASSERT_TRUE(waitUntil([&] {
          return static_cast<CircleAction*>(page.addServerAction())->fill() ==
                     ColorManager::instance().palette().muted &&
                 static_cast<CircleAction*>(page.settingsAction())->fill() == ColorManager::instance().palette().muted;
        }));
        HomeGroupHeader* header = page.homeList().header(subscriptionGroupKey(ids[p]));
        ASSERT_NE(header, nullptr) << where;
        QImage picture = page.grab().toImage();
        check(page, header, picture, where + ", header");
        for (QToolButton* control : header->findChildren<QToolButton*>()) checkIcon(page, control, picture, where);
        for (QPushButton* chip : header->chips()->findChildren<QPushButton*>()) checkIcon(page, chip, picture, where);
        checkIcon(page, page.addServerAction(), picture, where + ", Add server");
        checkIcon(page, page.settingsAction(), picture, where + ", Settings");

        // The compact layout's header.
        QWidget window;
        window.resize(380, 400);
        auto* column = new QVBoxLayout(&window);
        auto* compact = new HomeGroupHeader(page.servers(), {});
        column->addWidget(compact);
        column->addStretch();
        window.show();
        compact->show(page.homeList().groups()[p], false, true);
        settle();
        picture = window.grab().toImage();
        check(window, compact, picture, where + ", compact header");
        for (QToolButton* control : compact->findChildren<QToolButton*>()) checkIcon(window, control, picture, where);

        // The connect button, not connected and connected, on its face as drawn.
        for (const bool connected : {false, true}) {
          ConnectButton button(nullptr, [] { return RuntimeTime(std::chrono::seconds(1'000'100)); });
          ConnectionView view;
          view.phase = connected ? ConnectionPhase::connected : ConnectionPhase::disconnected;
          if (connected) {
            ConnectionRuntime::Fields f;
            f.entries.push_back(RuntimeNode(5, "Tokyo"));
            f.startedAt = RuntimeTime(std::chrono::seconds(1'000'000));
            view.runtime = ConnectionRuntime(f);
          }
          button.setStatus(connectButtonStatus(page.servers().texts(), view, {}, false, QString("Tokyo")));
          button.resize(button.sizeHint());
          const QImage face = button.grab().toImage();
          const QPointF centre = QRectF(button.rect()).center();
          const double reach = button.sizes().diameter / 2 * 0.64;
          const ConnectButtonInks inks = button.inks();
          const std::optional<QColor> brandFace = ZoroAppearance::instance().of()[ZoroColorRole::buttonColor];
          const QPointF upper = centre + QPointF(reach, -reach);
          // The face's upper end is the provider's button colour (it darkens towards the lower end).
          if (brandFace) {
            EXPECT_LE(colourDistance(face.pixelColor((upper * face.devicePixelRatio()).toPoint()), *brandFace), 12)
                << where;
          }
          for (const QPointF& at : {upper, centre + QPointF(-reach, reach)}) {
            const QColor under = face.pixelColor((at * face.devicePixelRatio()).toPoint());
            const std::string on = where + (connected ? ", connected" : ", not connected");
            EXPECT_GE(drawnContrast(inks.text, under), 4.5) << on << ", text";
            EXPECT_GE(drawnContrast(inks.timer, under), 4.5) << on << ", clock";
            EXPECT_GE(drawnContrast(inks.power, under), 3.0) << on << ", power icon";
          }
        }
      }
    }
  }
  ZoroAppearance::instance().set(std::nullopt, std::nullopt);
  AppTheme::apply(AppTheme::material(Brightness::light, false, BrandPalette::resolve(std::nullopt).light));
}

// The header's controls stand beside its name line while the header is wide enough, and move
// under it when it is not; the provider's chips wrap onto more lines.
TEST_F(ConnectPageTest, ANarrowHeaderPutsItsControlsUnderTheNameAndWrapsItsChips) {
  const std::int64_t sub = addBrandedSubscription(QStringLiteral("Provider One"));
  addServer("a", sub);
  ConnectPage& page = open(1);
  const ServerGroup group = page.homeList().groups().front();
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  auto* header = new HomeGroupHeader(page.servers(), {});
  column->addWidget(header);
  column->addStretch();
  window.resize(600, 400);
  window.show();
  header->show(group, false, false);
  settle();
  EXPECT_TRUE(header->controlsBeside());
  const QList<QPushButton*> chips = header->chips()->findChildren<QPushButton*>();
  ASSERT_EQ(chips.size(), 3);
  for (QPushButton* chip : chips) EXPECT_EQ(chip->y(), chips.front()->y()) << "one line of chips";
  EXPECT_LT(header->controls()->y(), header->headerLine()->geometry().bottom())
      << "the controls are on the name's line";

  window.resize(170, 500);
  settle();
  EXPECT_FALSE(header->controlsBeside());
  EXPECT_GE(header->controls()->y(), header->headerLine()->geometry().bottom())
      << "the controls stand under the name line";
  EXPECT_GT(chips.back()->y(), chips.front()->y()) << "the chips wrap";
  saveScreenshot(window, QStringLiteral("connect_group_header_narrow"), QStringLiteral("light_en"));
}

TEST_F(ConnectPageTest, AWindowWithServersNeverCallsItselfEmptyWhileItsListLoads) {
  const std::int64_t sub = addSubscription(QStringLiteral("appManaged"));
  addServer("a", sub);
  addServer("b", sub);
  page_ = std::make_unique<ConnectPage>(services());
  // Every state the home list draws, as it drew it: the empty state is made only when shown.
  bool calledEmpty = false;
  QObject::connect(&page_->servers(), &PageCubitBase::stateChanged, page_.get(), [&] {
    const ServersPageState& s = page_->servers().state();
    if (s.ready && s.servers().empty()) calledEmpty = true;
  });
  page_->resize(900, 800);
  page_->show();
  ASSERT_TRUE(waitUntil([&] { return page_->servers().state().ready && page_->homeList().groups().size() == 1; }));
  EXPECT_FALSE(calledEmpty);
  EXPECT_EQ(page_->findChild<QWidget*>(QStringLiteral("home-empty-state")), nullptr);
}

// The home list's rows are built off the UI thread with their heights laid out there. Rows that
// arrive while newer ones are asked for (a search typed on, a new density, a new catalogue
// snapshot) end with the newest: every row at the sum of the heights above it, the cards' gaps
// in the density shown, and each row in sight on its own server.
TEST_F(ConnectPageTest, RowsBuiltWhileNewerOnesAreAskedForEndWithTheNewestInTheirPlaces) {
  const std::int64_t sub = addSubscription(QStringLiteral("appManaged"));
  addServers(1000, sub);
  addServers(30, 0, "manual ");
  AppEventBus bus(*prefs_);
  openWithBus(bus);
  HomeServerList& list = page_->homeList();
  ServersController& servers = page_->servers();
  ASSERT_TRUE(waitUntil([&] { return servers.state().ready && list.current() && list.groups().size() == 2; }));

  // The list builder's one thread is held while the user goes on, so the first build arrives
  // after everything below: made for the old density, followed by a build of the same shape.
  struct Gate {
    std::shared_ptr<std::binary_semaphore> held = std::make_shared<std::binary_semaphore>(0);
    bool open = false;
    void release() {
      if (!std::exchange(open, true)) held->release();
    }
    ~Gate() { release(); }
  } gate;
  workerPool(PoolKind::serverLists).start([held = gate.held] { held->acquire(); });
  servers.searchChanged(QStringLiteral("server 1"));
  settle();
  servers.searchChanged(QStringLiteral("server 12"));
  settle();
  run(bus.setCompactHomeLayout(true));
  addServer("other", sub);
  servers.searchChanged(QStringLiteral("server 1"));
  settle();
  ASSERT_FALSE(list.current()) << "the builds wait for the held thread";
  gate.release();
  ASSERT_TRUE(waitUntil([&] {
    return list.current() && servers.state().catalog.servers().size() == 1031u && !list.rowList().makingSpares();
  }));
  settle();

  const HomeRows newest = buildHomeRows(servers.state().catalog, QStringLiteral("server 1"),
                                        servers.state().collapsedGroupIds, servers.texts());
  const LazyRowList& rows = list.rowList();
  ASSERT_EQ(rows.count(), static_cast<int>(newest.items.size()));
  ASSERT_EQ(list.rowsShown(subscriptionGroupKey(sub)), 1 + 10 + 100u);
  const std::vector<int> bound = rows.boundRows();
  std::int64_t top = 0;
  for (int index = 0; index < rows.count(); ++index) {
    ASSERT_EQ(rows.rowTop(index), top) << index;
    const bool inSight = std::find(bound.begin(), bound.end(), index) != bound.end();
    if (const std::optional<int> fixed = homeFixedHeight(newest, index, true)) {
      ASSERT_EQ(rows.rowHeight(index), *fixed) << "gap " << index;
    } else if (!inSight) {
      ASSERT_EQ(rows.rowHeight(index), homeEstimatedHeight(true)) << index;
    }
    top += rows.rowHeight(index);
  }
  EXPECT_EQ(rows.height(), top);
  for (const int index : bound) {
    EXPECT_EQ(rows.widgetAt(index)->y(), rows.rowTop(index)) << index;
    const HomeRows::Item& item = newest.items[static_cast<std::size_t>(index)];
    const auto* row = qobject_cast<const ServerNodeRow*>(rows.widgetAt(index));
    if (item.kind != HomeRows::rowKind) continue;
    ASSERT_NE(row, nullptr) << index;
    EXPECT_EQ(row->server().id,
              newest.groups[static_cast<std::size_t>(item.group)].visibleRows.idAt(static_cast<std::size_t>(item.row)));
  }
}

// A server row draws its name's leading flag from the application's flag font, in a left-to-right
// and a right-to-left window, rather than from the colour emoji font the system would fall back to
// (which a window of flags would then keep loaded); the flag still shows in colour.
// The families the row's icon glyphs come from, one per run, laid out with the icon's own font.
QStringList drawnFamilies(const ServerNodeRow& row) {
  QTextLayout layout(row.facts().icon, row.iconFont());
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QStringList families;
  for (const QGlyphRun& run : layout.glyphRuns()) families << run.rawFont().familyName();
  return families;
}

// Whether the picture has a strongly coloured pixel (a flag, not grey text or a grey card).
bool showsColour(const QImage& picture) {
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.pixelColor(x, y).hsvSaturation() > 150) return true;
    }
  }
  return false;
}

TEST_F(ConnectPageTest, AServerRowsLeadingFlagIsDrawnFromTheApplicationsFlagFont) {
  registerFirstFrameFonts();
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  const std::vector<std::pair<std::int64_t, QString>> servers{
      {addServer("🇩🇪 Frankfurt"), QStringLiteral("🇩🇪")},
      {addServer("🇯🇵 Tokyo"), QStringLiteral("🇯🇵")},
  };
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
    page_ = std::make_unique<ConnectPage>(services());
    page_->setLayoutDirection(direction);
    page_->resize(900, 800);
    page_->show();
    ASSERT_TRUE(waitUntil([&] { return page_->servers().state().ready && page_->homeList().current(); }));
    settle();
    ConnectPage& page = *page_;
    for (const auto& [id, flag] : servers) {
      SCOPED_TRACE(flag.toStdString());
      ServerNodeRow* row = page.homeList().row(id);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->facts().icon, flag);
      EXPECT_TRUE(row->iconFont().families().contains(AppFontFamily::flags))
          << row->iconFont().families().join(", ").toStdString();
      const QStringList families = drawnFamilies(*row);
      EXPECT_TRUE(families.contains(AppFontFamily::flags)) << families.join(", ").toStdString();
      for (const QString& family : families) {
        EXPECT_FALSE(family != AppFontFamily::flags && family.contains(QLatin1String("Emoji"), Qt::CaseInsensitive))
            << "drawn from " << family.toStdString();
      }
      EXPECT_TRUE(showsColour(row->grab(row->iconRect()).toImage()));
    }
    page_.reset();
    settle();
  }
}

}  // namespace
}  // namespace tovik::test
