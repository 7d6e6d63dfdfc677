// The advanced page's two tabs and the reporter that tells the Xray tab's holder whether the tab
// is on screen.

#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "pages/advanced/advanced_page.h"
#include "pages/advanced/advanced_tab_visibility.h"
#include "pages/advanced/tunnel/vpn_tunnel_pane.h"
#include "policy_fixture.h"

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

TEST_F(AdvancedPageTest, WithoutARuntimePageTheXrayTabShowsAPlaceholder) {
  AdvancedPage page(context(), {});
  EXPECT_EQ(page.xrayPane()->objectName(), QStringLiteral("xray-placeholder"));
  EXPECT_NE(page.tunnelPane(), nullptr);
}

}  // namespace
}  // namespace tovik
