/*
 * Draws one group as a pressable row whose widgets are made once and refilled each time it is
 * shown. show() takes the group with the owner that keeps it alive, picks the colours from the
 * provider's brand and hands them to the parts. A tap, a key press and the accessible action all
 * end in open(), which passes the controller the row's own copy of the group's header. show() has
 * to run first, as the group to open and the one for the menu both come from it.
 */
#include "pages/servers/browser/server_group_row.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "pages/shared/controls/accessible_control.h"
#include "core/async/launch.h"
#include "pages/servers/browser/browser_actions.h"
#include "pages/servers/browser/browser_groups.h"
#include "pages/servers/browser/browser_layout.h"
#include "pages/servers/browser/server_use_button.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/servers/servers_controller.h"
#include "pages/servers/rows/brand_inks.h"
#include "pages/servers/rows/ink_style.h"
#include "pages/servers/menus/source_menu_button.h"
#include "pages/servers/usage/subscription_package_summary.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/start_end_margins.h"
#include "pages/theme/color_contrast.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/zoro_appearance.h"
#include "service/servers/subscription/subscription_user_info.h"

namespace tovik {

ServerGroupRow::ServerGroupRow(ServersController& controller, AppEventBus*, QWidget* parent)
    : QFrame(parent), controller_(controller) {
  setMinimumHeight(66);
  setCursor(Qt::PointingHandCursor);
  // Strong focus takes both Tab and a click, so the keys handled in keyPressEvent() can reach the
  // row.
  setFocusPolicy(Qt::StrongFocus);
  // A button that opens the group.
  setAccessibleControl(this, AccessibleControl::button([this] { open(); }));
  auto* line = new QHBoxLayout(this);
  setStartEndMargins(line, 16, 8, 10, 8);
  line->setSpacing(10);
  tile_ = new QLabel;
  tile_->setFixedSize(38, 38);
  tile_->setAlignment(Qt::AlignCenter);
  setKitRole(tile_, KitRole::controlFrame);
  line->addWidget(tile_);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  name_ = kitLabel(QString(), TextToken::serverTitle, ColorRole::foreground);
  // An explicit minimum replaces the label's own, which for unwrapped text follows the text's
  // length, so a long name is squeezed instead of widening the row.
  name_->setMinimumWidth(40);
  summary_ = kitLabel(QString(), TextToken::metadata, ColorRole::mutedForeground);
  summary_->setMinimumWidth(40);
  package_ = new SubscriptionPackageSummary;
  package_->setObjectName(QStringLiteral("server-group-row-package"));
  // One line, as long as its text; squeezed (not wrapped into the row's fixed height) when narrow.
  package_->setWordWrap(false);
  package_->setMinimumWidth(40);
  texts->addWidget(name_);
  texts->addWidget(summary_);
  texts->addWidget(package_, 0, Qt::AlignLeading);
  line->addLayout(texts, 1);
  chevron_ = new QLabel;
  chevron_->setFixedSize(16, 16);
  line->addWidget(chevron_);
  use_ = new ServerUseButton(controller_, true);
  line->addWidget(use_);
  more_ = new QToolButton;
  more_->setAutoRaise(true);
  more_->setFixedSize(36, 36);
  more_->setIconSize(QSize(18, 18));
  more_->setIcon(kitThemeIcon(KitGlyph::more, &AppPalette::mutedForeground));
  line->addWidget(more_);
  sourceMenu_ = new SourceMenuButton(controller_);
  line->addWidget(sourceMenu_);

  connect(more_, &QToolButton::clicked, this, [this] {
    launch(this, QStringLiteral("Group actions"), [this]() -> QCoro::Task<void> {
      if (full_) co_await openGroupMenu(controller_, *full_, false);
    });
  });
}

// The row's share of the group set is handed to releaseGroupSet rather than dropped with the
// members, so that freeing a large set does not hold up the UI thread.
ServerGroupRow::~ServerGroupRow() { releaseGroupSet(std::move(owner_)); }

// full must not be null: it is read at once. It points into what owner holds, so the two are
// replaced together. Without facts the summary comes from the controller instead.
void ServerGroupRow::show(std::shared_ptr<const void> owner, const ServerGroup* full, bool active, bool narrow,
                          const GroupFacts* facts) {
  // Until the next line runs, full_ may point into a set that has been let go of, so nothing may
  // read it in between.
  releaseGroupSet(std::exchange(owner_, std::move(owner)));
  full_ = full;
  const ServerGroup& group = *full;
  group_ = groupHeader(group);
  active_ = active;
  narrow_ = narrow;
  const AppLocalizations& texts = controller_.texts();
  const AppPalette& colors = ColorManager::instance().palette();
  setObjectName(QStringLiteral("server-group-row-") + group.id);
  // Each new name is told to the accessibility layer, even the same one again.
  if (accessibleName() != group.name) setAccessibleName(group.name);
  tileGlyph_.show(tile_, group.source ? KitGlyph::globe : KitGlyph::folder, 18, colors.primary, devicePixelRatioF());
  // The subscription's brand, when the nearest one is its own: its header colour over the row's
  // background, and its header inks for the name, the summary and the chevron.
  const ZoroColors brand =
      ZoroAppearance::instance().forSource(group.source ? std::optional(group.source->id) : std::nullopt);
  const GroupRowInks inks = groupRowInks(brand, colors, active);
  // Set before showPackage() and the source menu, which are both given this colour; after them
  // they would get the previous group's.
  background_ = inks.background;
  setKitValue(name_, group.name);
  setInk(name_, brand.active() ? std::optional(inks.name) : std::nullopt);
  setKitText(summary_, facts ? groupSummary(controller_, group, *facts) : controller_.summary(group));
  setInk(summary_, brand.active() ? std::optional(inks.meta) : std::nullopt);
  showPackage(group);
  chevronGlyph_.show(chevron_, KitGlyph::chevron, 16, inks.chevron, devicePixelRatioF(),
                     layoutDirection() == Qt::RightToLeft);
  use_->show(group, false, facts);
  use_->setVisible(group.selection.has_value());
  more_->setVisible(group.manualGroupId.has_value());
  more_->setObjectName(QStringLiteral("server-group-row-more-") + group.id);
  const QString moreTip = texts.prototypeMoreActions() + QStringLiteral(": ") + group.name;
  setKitToolTip(more_, texts.prototypeMoreActions() + QStringLiteral(": ") + isolatedRun(group.name));
  more_->setAccessibleName(moreTip);
  // With nothing pending the button is enabled without asking the controller about this group.
  more_->setEnabled(controller_.state().pending.empty() || !controller_.manualGroupBusy(group));
  sourceMenu_->setVisible(group.source.has_value());
  if (group.source) {
    sourceMenu_->setObjectName(QStringLiteral("server-group-row-source-") + group.id);
    sourceMenu_->show(*group.source, background_);
  }
  // Its parts redraw themselves when they change; the row only when its own look does.
  const Look look{paintedBackground(), colors.border};
  // drawn_ is empty before the first show(), which differs from any look, so the first one asks
  // for a repaint.
  if (drawn_ != look) {
    drawn_ = look;
    update();
  }
}

// A default QColor is invalid, so a row painted before its first show() falls back to the theme's
// card colour.
QColor ServerGroupRow::paintedBackground() const {
  const AppPalette& colors = ColorManager::instance().palette();
  return background_.isValid() ? background_ : (active_ ? colors.selectedRow : colors.card);
}

// A group without a source, or a subscription without usage info, hides the line, so a refilled
// row does not keep the previous group's figures.
void ServerGroupRow::showPackage(const ServerGroup& group) {
  const std::optional<SubscriptionUserInfo> info =
      group.source ? SubscriptionUserInfo::fromSubscription(*group.source) : std::nullopt;
  if (!info) {
    package_->hide();
    return;
  }
  // On the row (the provider's header colour over it), filled with the provider's info colour
  // when it sets one.
  package_->setUsage(controller_.texts(), *info, group.source->id, background_, true, true, controller_.clockNow());
}

// The window's width is read at the moment of opening, so a resize since the last show() still
// leads to the right kind of page.
void ServerGroupRow::open() {
  launch(this, QStringLiteral("Open group"), controller_.browse(group_, narrowWindow(window()->width())));
}

// Each colour used here has to be part of Look as well: show() asks for a repaint only when Look
// differs, so a colour missing there would stay stale.
void ServerGroupRow::paintEvent(QPaintEvent*) {
  const AppPalette& colors = ColorManager::instance().palette();
  QPainter painter(this);
  painter.fillRect(rect(), paintedBackground());
  painter.setPen(colors.border);
  painter.drawLine(rect().bottomLeft(), rect().bottomRight());
}

// Acts on release and only inside the row, so a press can be called off by dragging away before
// letting go.
void ServerGroupRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

// Other keys go to the base class, which ignores them, so they travel on to the parent widgets.
void ServerGroupRow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    open();
    return;
  }
  QFrame::keyPressEvent(event);
}

}  // namespace tovik
