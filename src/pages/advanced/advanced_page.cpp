/*
 * Builds a page with a title bar, a tab row and a stack holding the tunnel pane and the Xray
 * content, plus two stand-alone pages with one of these each. Tab and stack positions correspond,
 * so a tab's index selects its content. The page owns a controller made on first request, which
 * widgets below it find by walking up their parents. Tab sizes are worked out again at each
 * resize.
 */
#include "pages/advanced/advanced_page.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "pages/advanced/advanced_tab_rules.h"
#include "pages/advanced/tunnel/vpn_tunnel_pane.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/page_host.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

// Returns the page it was given, now with a vertical layout and the title bar on top; callers cast
// the layout to QVBoxLayout on the strength of that. WA_StyledBackground makes a QWidget subclass
// paint its style sheet background.
QWidget* pageFrame(QWidget* page, const QString& title, const QString& objectName) {
  page->setObjectName(objectName);
  setKitRole(page, KitRole::page);
  page->setAttribute(Qt::WA_StyledBackground, true);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new PageAppBar(title));
  return page;
}

QWidget* xrayContent(const XrayPaneFactory& factory, QWidget* parent) {
  if (factory) {
    if (QWidget* built = factory(parent)) return built;
  }
  // The runtime page is not part of this build yet: its name stands in its place.
  auto* placeholder = newKitLabel(QStringLiteral("Xray"), parent);
  placeholder->setObjectName(QStringLiteral("xray-placeholder"));
  placeholder->setAlignment(Qt::AlignCenter);
  setTextStyle(placeholder, TextToken::panelTitle);
  setColorRole(placeholder, ColorRole::mutedForeground);
  return placeholder;
}

}  // namespace

AdvancedPage::AdvancedPage(PolicyEditorContext context, XrayPaneFactory xrayPane, AdvancedControllerFactory advanced,
                           QWidget* parent)
    : QWidget(parent), makeAdvanced_(std::move(advanced)) {
  pageFrame(this, texts().prototypeAdvanced(), QStringLiteral("advanced-page"));
  auto* column = static_cast<QVBoxLayout*>(layout());
  // The layout made the bar a child of this page, so findChild() reaches it.
  bar_ = findChild<PageAppBar*>();

  tabRow_ = new QWidget;
  auto* tabLine = new QHBoxLayout(tabRow_);
  tabLine->setContentsMargins(14, 0, 14, 0);
  tabs_ = new QTabBar;
  tabs_->setObjectName(QStringLiteral("advanced-tabs"));
  tabs_->setAccessibleName(texts().prototypeAdvanced());
  tabs_->setDrawBase(false);
  tabs_->setElideMode(Qt::ElideNone);
  tabs_->setUsesScrollButtons(true);
  addKitTab(tabs_, texts().prototypeVpnTunnel());
  // The runtime's name reads the same in every language.
  addKitTab(tabs_, QStringLiteral("Xray"));
  tabLine->addWidget(tabs_, 1);
  column->addWidget(tabRow_);

  // Parented at once, so that the Xray tab's content finds the holder this page offers.
  pages_ = new QStackedWidget(this);
  pane_ = new VpnTunnelPane(std::move(context));
  // Added in the order of the tabs: index 0 is the tunnel, index 1 Xray.
  pages_->addWidget(pane_);
  xray_ = xrayContent(xrayPane, pages_);
  pages_->addWidget(xray_);
  column->addWidget(pages_, 1);
  connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
  tabs_->setCurrentIndex(0);
  relayoutTabs();
}

// The stack is deleted by hand, since QWidget would delete it after this class's members, the
// controller among them, are gone. A controller nobody asked for is not made here.
AdvancedPage::~AdvancedPage() {
  // The tabs follow the offered holder: they go first, then the holder is closed on its own.
  delete pages_;
  pages_ = nullptr;
  if (advanced_) releasePageHolder(std::move(advanced_), nullptr);
}

// Without a factory the answer is null. A factory that returned null is asked again at the next
// call.
AdvancedController* AdvancedPage::advancedController() {
  if (!advanced_ && makeAdvanced_) advanced_ = makeAdvanced_();
  return advanced_.get();
}

// The nearest AdvancedPage upwards decides, even when its answer is null.
AdvancedController* AdvancedPage::offeredController(QWidget* widget) {
  for (QWidget* at = widget; at; at = at->parentWidget()) {
    if (auto* page = qobject_cast<AdvancedPage*>(at)) return page->advancedController();
  }
  return nullptr;
}

void AdvancedPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayoutTabs();
}

void AdvancedPage::relayoutTabs() {
  const double windowWidth = window() ? window()->width() : width();
  const double padding = advancedTabBarPadding(windowWidth);
  tabRow_->layout()->setContentsMargins(int(padding), 0, int(padding), 0);
  QFont bold = tabs_->font();
  bold.setBold(true);
  std::vector<double> widths;
  double tallest = 0;
  for (int i = 0; i < tabs_->count(); ++i) {
    // Each tab is measured in normal and bold, so two tabs give four widths, and the taller font
    // sets the height.
    for (const QFont& font : {tabs_->font(), bold}) {
      const QFontMetrics metrics(font);
      widths.push_back(metrics.horizontalAdvance(tabs_->tabText(i)));
      tallest = std::max<double>(tallest, metrics.height());
    }
  }
  // Both side paddings come off: a page 400 wide with padding 14 leaves 372 for the tabs.
  const bool share = advancedTabsShareBar(windowWidth, width() - 2 * padding, widths);
  tabs_->setExpanding(share);
  tabs_->setMinimumHeight(int(advancedTabHeight(tallest)));
}

QWidget* makeTunnelRootPage(PolicyEditorContext context) {
  auto* page = pageFrame(new QWidget, texts().prototypeVpnTunnel(), QStringLiteral("tunnel-root"));
  page->layout()->addWidget(new VpnTunnelPane(std::move(context)));
  return page;
}

QWidget* makeXrayRootPage(const XrayPaneFactory& xrayPane) {
  auto* page = pageFrame(new QWidget, QStringLiteral("Xray"), QStringLiteral("xray-root"));
  // The page has no parent yet, so content that calls offeredController() while being built gets
  // null.
  static_cast<QVBoxLayout*>(page->layout())->addWidget(xrayContent(xrayPane, page), 1);
  return page;
}

}  // namespace tovik
