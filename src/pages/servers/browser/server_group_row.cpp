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
#include "pages/servers/usage/usage_rules.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_icons.h"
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
  name_->setMinimumWidth(40);
  summary_ = kitLabel(QString(), TextToken::metadata, ColorRole::mutedForeground);
  summary_->setMinimumWidth(40);
  package_ = kitLabel(QString(), TextToken::serverGroupSummary, ColorRole::mutedForeground);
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
  more_->setText(QStringLiteral("⋯"));
  setTextRoles(more_, TextToken::control, ColorRole::mutedForeground);
  line->addWidget(more_);
  sourceMenu_ = new QToolButton;
  sourceMenu_->setAutoRaise(true);
  sourceMenu_->setFixedSize(42, 42);
  sourceMenu_->setText(QStringLiteral("⋮"));
  setTextRoles(sourceMenu_, TextToken::control, ColorRole::mutedForeground);
  line->addWidget(sourceMenu_);

  connect(more_, &QToolButton::clicked, this, [this] {
    launch(this, QStringLiteral("Group actions"), [this]() -> QCoro::Task<void> {
      if (full_) co_await openGroupMenu(controller_, *full_, false);
    });
  });
  connect(sourceMenu_, &QToolButton::clicked, this, [this] {
    if (group_.source)
      launch(this, QStringLiteral("Subscription details"), controller_.openSourceDetails(*group_.source));
  });
}

ServerGroupRow::~ServerGroupRow() { releaseGroupSet(std::move(owner_)); }

void ServerGroupRow::show(std::shared_ptr<const void> owner, const ServerGroup* full, bool active, bool narrow,
                          const GroupFacts* facts) {
  releaseGroupSet(std::exchange(owner_, std::move(owner)));
  full_ = full;
  const ServerGroup& group = *full;
  group_ = groupHeader(group);
  active_ = active;
  narrow_ = narrow;
  const AppLocalizations& texts = controller_.texts();
  const AppPalette& colors = ColorManager::instance().palette();
  setObjectName(QStringLiteral("server-group-row-") + group.id);
  setAccessibleName(group.name);
  tile_->setPixmap(
      kitGlyph(group.source ? KitGlyph::globe : KitGlyph::folder, 18, colors.primary, devicePixelRatioF()));
  // The subscription's brand, when the nearest one is its own: its header colour over the row's
  // background, and its header inks for the name, the summary and the chevron.
  const ZoroColors brand =
      ZoroAppearance::instance().forSource(group.source ? std::optional(group.source->id) : std::nullopt);
  const GroupRowInks inks = groupRowInks(brand, colors, active);
  background_ = inks.background;
  name_->setText(group.name);
  setInk(name_, brand.active() ? std::optional(inks.name) : std::nullopt);
  summary_->setText(facts ? groupSummary(controller_, group, *facts) : controller_.summary(group));
  setInk(summary_, brand.active() ? std::optional(inks.meta) : std::nullopt);
  showPackage(group, brand);
  chevron_->setPixmap(
      kitGlyph(KitGlyph::chevron, 16, inks.chevron, devicePixelRatioF(), layoutDirection() == Qt::RightToLeft));
  use_->show(group, false, facts);
  use_->setVisible(group.selection.has_value());
  more_->setVisible(group.manualGroupId.has_value());
  more_->setObjectName(QStringLiteral("server-group-row-more-") + group.id);
  const QString moreTip = texts.prototypeMoreActions() + QStringLiteral(": ") + group.name;
  more_->setToolTip(moreTip);
  more_->setAccessibleName(moreTip);
  more_->setEnabled(controller_.state().pending.empty() || !controller_.manualGroupBusy(group));
  sourceMenu_->setVisible(group.source.has_value());
  if (group.source) {
    const QString tip = texts.prototypeMoreActions() + QStringLiteral(": ") + group.source->name;
    sourceMenu_->setObjectName(QStringLiteral("server-group-row-source-") + group.id);
    sourceMenu_->setToolTip(tip);
    sourceMenu_->setAccessibleName(tip);
    sourceMenu_->setEnabled(controller_.state().pending.empty() || !controller_.sourceBusy(group.source->id));
  }
  update();
}

void ServerGroupRow::showPackage(const ServerGroup& group, const ZoroColors& brand) {
  const std::optional<SubscriptionUserInfo> info =
      group.source ? SubscriptionUserInfo::fromSubscription(*group.source) : std::nullopt;
  const PackageSummaryContent content =
      info ? packageSummary(controller_.texts(), *info, controller_.clockNow(), true) : PackageSummaryContent{};
  package_->setText(content.text);
  package_->setVisible(!content.text.isEmpty());
  if (content.text.isEmpty()) return;
  // Used up or expired reads in the warning colour; otherwise the provider's info ink, on its
  // info colour when it sets one (the line is then filled), else on the row.
  setTextRoles(package_, TextToken::serverGroupSummary,
               content.warning ? ColorRole::restartingText : ColorRole::mutedForeground);
  const std::optional<QColor> fill = brand[ZoroColorRole::subscriptionInfoBackgroundColor];
  std::optional<QColor> ink;
  if (!content.warning && brand.active()) {
    // The theme's muted colour is checked too when the row lies on the provider's header colour:
    // it may not read there.
    const bool themed = fill.has_value() || brand[ZoroColorRole::subsHeaderColor].has_value();
    ink = brand.ink(ZoroColorRole::subscriptionInfoTextColor, ColorManager::instance().palette().mutedForeground,
                    {fill.value_or(background_)}, 4.5, themed, background_);
  }
  QString sheet;
  if (ink) sheet += QStringLiteral("color: %1;").arg(ink->name(QColor::HexArgb));
  if (fill) {
    sheet += QStringLiteral("background-color: %1; border-radius: 4px; padding: 1px 6px;")
                 .arg(composeOver(*fill, background_).name(QColor::HexArgb));
  }
  if (package_->styleSheet() != sheet) package_->setStyleSheet(sheet);
}

void ServerGroupRow::open() {
  launch(this, QStringLiteral("Open group"), controller_.browse(group_, narrowWindow(window()->width())));
}

void ServerGroupRow::paintEvent(QPaintEvent*) {
  const AppPalette& colors = ColorManager::instance().palette();
  QPainter painter(this);
  painter.fillRect(rect(), background_.isValid() ? background_ : (active_ ? colors.selectedRow : colors.card));
  painter.setPen(colors.border);
  painter.drawLine(rect().bottomLeft(), rect().bottomRight());
}

void ServerGroupRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

void ServerGroupRow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    open();
    return;
  }
  QFrame::keyPressEvent(event);
}

}  // namespace tovik
