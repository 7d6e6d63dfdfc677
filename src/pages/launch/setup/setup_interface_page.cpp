/*
 * Builds the interface list once, in the constructor, from the parameters: an app bar, a scrolling
 * column of tiles and an action bar. The tiles, both Back buttons and the Escape and back keys end
 * in close(), which pops the page from its router with the tapped name or with nothing. That value
 * ends the wait in SetupController::chooseInterface. After construction only the side insets
 * change, in resizeEvent, through content_.
 */
#include "pages/launch/setup/setup_interface_page.h"

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "pages/launch/setup/setup_widgets.h"
#include "pages/main/app_language.h"
#include "pages/main/app_router.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

QLabel* note(const QString& text, TextToken style, const char* name) {
  auto* label = new QLabel(text);
  label->setObjectName(QLatin1String(name));
  label->setWordWrap(true);
  setTextStyle(label, style);
  setColorRole(label, ColorRole::mutedForeground);
  return label;
}

}  // namespace

SetupInterfacePage::SetupInterfacePage(const SetupInterfaceParams& params, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("setup-interface-page"));
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  // Takes the keys (Escape) when given the focus, but Tab passes it by: it does not act itself.
  setFocusPolicy(Qt::ClickFocus);
  const AppLocalizations& l10n = AppLanguage::instance().l10n();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new PageAppBar(l10n.prototypeXrayOutboundInterface(), {}, nullptr,
                                   makeSetupBackButton([this] { close(std::nullopt); })));
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Keeps Tab from stopping at the scroll area itself.
  scroll->setFocusPolicy(Qt::NoFocus);
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(note(l10n.prototypeInterfaceSelectionNotice(), TextToken::rowValue, "setup-interface-notice"));
  column->addSpacing(16);
  // An empty list still gets a page, with a message in place of the tiles; the loop below then
  // does nothing.
  if (params.interfaces.empty()) {
    column->addWidget(note(l10n.prototypeTemporarilyUnavailable(), TextToken::supporting, "setup-no-interfaces"));
  }
  const int count = int(params.interfaces.size());
  for (int index = 0; index < count; ++index) {
    const OutboundInterfaceOption& option = params.interfaces[std::size_t(index)];
    const QString name = QString::fromStdString(option.name);
    // A current interface with two addresses gives three parts, the label first; one that is not
    // current and has no address gives an empty text.
    QStringList details;
    if (option.isCurrent) details << l10n.prototypeCurrentInternetInterface();
    for (const std::string& address : option.addresses) details << QString::fromStdString(address);
    // Tapping a tile closes with its value, also when it is the current one.
    column->addWidget(new SetupChoiceTile(name, name, details.join(QStringLiteral(" \u00b7 ")), name == params.selected,
                                          choiceTileFrame(index, count),
                                          [this](const QString& value) { close(QVariant(value)); }));
  }
  column->addStretch(1);
  // The insets sit on an outer widget and the 1120 limit on the content inside it, so resizeEvent
  // can change the insets alone. The margins set here hold until the first resize.
  auto* outer = new QWidget;
  auto* outerLayout = new QVBoxLayout(outer);
  outerLayout->setContentsMargins(28, 16, 28, 24);
  outerLayout->addWidget(new ResponsiveContent(list, 1120));
  content_ = outer;
  scroll->setWidget(outer);
  layout->addWidget(scroll, 1);
  auto* back =
      new SetupActionButton(l10n.prototypeBack(), SetupActionButton::Kind::outlined, false, TextToken::setupAction, 44);
  back->setObjectName(QStringLiteral("setup-interface-back"));
  connect(back, &QPushButton::clicked, this, [this] { close(std::nullopt); });
  // Back lies under the list, ending where the list ends, not in the window's corner.
  auto* bar = new PageActionBar({back}, 10, 1120);
  bar->followColumn(list);
  layout->addWidget(bar);
}

// Goes by the window's width, not the page's own. A window 720 wide gives side insets of 14, one
// 721 wide gives 28.
void SetupInterfacePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int side = setupMetrics(setupIsCompact(window() ? window()->width() : width())).selectorSideInset;
  content_->layout()->setContentsMargins(side, 16, side, 24);
}

// No value means closed without a choice, and chooseInterface then keeps the old name. Outside a
// router the call does nothing.
void SetupInterfacePage::close(std::optional<QVariant> value) {
  if (AppRouter* router = AppRouter::of(this)) router->pop(this, std::move(value));
}

void SetupInterfacePage::keyPressEvent(QKeyEvent* event) {
  // The system back action closes the list without a result.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
    event->accept();
    close(std::nullopt);
    return;
  }
  QWidget::keyPressEvent(event);
}

// Focus already on a control inside the page stays there; with no focus widget at all isAncestorOf
// answers false and the page takes the focus.
void SetupInterfacePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Keys reach the page at once, so that Escape closes it.
  if (!isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

// The page is returned without a parent; the caller takes it over.
QWidget* makeSetupInterfacePage(const SetupInterfaceParams& params) { return new SetupInterfacePage(params); }

}  // namespace tovik
