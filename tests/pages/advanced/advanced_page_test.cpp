// The advanced page's two tabs, the reporter that tells the Xray tab's holder whether the tab
// is on screen, and the Xray tab following the connection through the holder the page offers.

#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "pages/advanced/advanced_page.h"
#include "pages/advanced/advanced_tab_visibility.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "pages/advanced/tunnel/vpn_tunnel_pane.h"
#include "pages/advanced/xray/runtime/xray_runtime_page.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"
#include "policy_fixture.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

class AdvancedPageTest : public test::PolicyPagesTest {};

TEST_F(AdvancedPageTest, TheXrayTabReportsWhetherItIsSeen) {
  std::vector<bool> reports;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  QWidget* xray = nullptr;
  auto* page = new AdvancedPage(context(), [&](QWidget* parent) {
    xray = new QLabel(QStringLiteral("runtime"), parent);
    new AdvancedTabVisibility(xray, [&](bool visible) { reports.push_back(visible); });
    return xray;
  });
  layout->addWidget(page);
  window.resize(900, 700);
  window.show();
  test::settle();
  // The tunnel tab is selected when the page opens.
  EXPECT_EQ(page->tabs()->currentIndex(), 0);
  EXPECT_EQ(page->tabs()->tabText(0), QStringLiteral("VPN tunnel"));
  EXPECT_EQ(page->tabs()->tabText(1), QStringLiteral("Xray"));
  EXPECT_EQ(page->xrayPane(), xray);
  EXPECT_EQ(reports, std::vector<bool>{false});
  page->tabs()->setCurrentIndex(1);
  test::settle();
  EXPECT_EQ(reports, (std::vector<bool>{false, true}));
  // A hidden window and the other tab both stop it; only changes are reported.
  window.hide();
  test::settle();
  window.show();
  test::settle();
  page->tabs()->setCurrentIndex(0);
  test::settle();
  EXPECT_EQ(reports, (std::vector<bool>{false, true, false, true, false}));
  page->tabs()->setCurrentIndex(1);
  test::settle();
  // The page going while the tab is seen says false once.
  delete page;
  EXPECT_EQ(reports.back(), false);
  EXPECT_EQ(reports.size(), 7u);
}

// The real runtime page in the Xray tab, over the real coordinator: its version and uptime come
// from the one holder the page offers (the tab's own holder has no version reader), and that
// holder's timer runs only while the tab is selected.
TEST_F(AdvancedPageTest, TheXrayTabsUptimeFollowsTheHolderThePageOffers) {
  PreferencesKey preferences{std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json")))};
  std::int64_t now = 0;
  XrayRuntimeController* runtime = nullptr;
  const PolicyEditorContext tunnel = context();
  auto makeAdvanced = [&] {
    AdvancedController::Dependencies deps;
    deps.xrayVersion = []() -> QCoro::Task<std::string> { co_return std::string("1.8.4"); };
    deps.nowMs = [&now] { return now; };
    deps.appVisible = true;
    return std::make_unique<AdvancedController>(db(), *coordinator, deps);
  };
  auto makeXray = [&](QWidget* parent) -> QWidget* {
    XrayRuntimeController::Services s;
    s.coordinator = coordinator.get();
    s.database = &db();
    s.preferences = &preferences;
    s.policyEditor = tunnel.service;
    s.advanced = AdvancedPage::offeredController(parent);
    auto* page = new XrayRuntimePage(s, XrayRuntimeActions{}, nullptr, false, parent);
    runtime = &page->holder();
    return page;
  };
  connectNow();
  const std::int64_t startMs = coordinator->view().runtime->startedAtMicroseconds() / 1000;
  now = startMs + (1 * 3600 + 2 * 60 + 3) * 1000;

  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* page = new AdvancedPage(tunnel, makeXray, makeAdvanced);
  layout->addWidget(page);
  window.resize(900, 700);
  window.show();
  ASSERT_NE(runtime, nullptr);
  AdvancedController* offered = page->advancedController();
  ASSERT_NE(offered, nullptr);
  EXPECT_EQ(runtime->advanced(), offered);  // one holder follows the connection, not two
  ASSERT_TRUE(test::waitUntil([&] { return !runtime->state().loading; }));
  auto* core = page->findChild<SettingRow*>(QStringLiteral("xray-core-runtime"));
  auto* uptime = page->findChild<SettingRow*>(QStringLiteral("xray-uptime"));
  ASSERT_NE(core, nullptr);
  ASSERT_NE(uptime, nullptr);
  EXPECT_TRUE(test::waitUntil([&] { return kitText(core->subtitleLabel()) == QStringLiteral("1.8.4"); }));

  // The tunnel tab is selected: the uptime is known but nothing ticks.
  test::settle();
  EXPECT_FALSE(offered->timerActive());
  page->tabs()->setCurrentIndex(1);
  ASSERT_TRUE(test::waitUntil([&] { return offered->timerActive(); }));
  EXPECT_TRUE(test::waitUntil([&] { return kitText(uptime->valueLabel()) == QStringLiteral("1:02:03"); }));
  now += 2000;
  EXPECT_TRUE(test::waitUntil([&] { return kitText(uptime->valueLabel()) == QStringLiteral("1:02:05"); }));

  // The other tab stops the ticks; coming back shows the right value at once.
  page->tabs()->setCurrentIndex(0);
  ASSERT_TRUE(test::waitUntil([&] { return !offered->timerActive(); }));
  now += 60'000;
  page->tabs()->setCurrentIndex(1);
  EXPECT_TRUE(test::waitUntil([&] { return kitText(uptime->valueLabel()) == QStringLiteral("1:03:05"); }));

  // A disconnect ends the uptime in the tab and the timer with it.
  test::run(coordinator->disconnect());
  EXPECT_TRUE(test::waitUntil([&] { return !uptime->isVisible() && !offered->timerActive(); }));
  delete page;
  test::settle();
}

TEST_F(AdvancedPageTest, WithoutARuntimePageTheXrayTabShowsAPlaceholder) {
  AdvancedPage page(context(), {});
  EXPECT_EQ(page.xrayPane()->objectName(), QStringLiteral("xray-placeholder"));
  EXPECT_NE(page.tunnelPane(), nullptr);
}

}  // namespace
}  // namespace tovik
