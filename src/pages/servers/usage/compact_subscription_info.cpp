#include "pages/servers/usage/compact_subscription_info.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <array>

#include "pages/servers/rows/ink_style.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/theme/color_contrast.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/zoro_appearance.h"

namespace tovik {

namespace {

constexpr double kTextContrast = 4.5;

bool readable(const QColor& ink, const QColor& background) {
  const std::array<QColor, 1> on{background};
  return contrastScore(ink, on) >= kTextContrast;
}

}  // namespace

CompactSubscriptionInfo::CompactSubscriptionInfo(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("compact-subscription-info"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(6);
  pillBox_ = new QWidget;
  auto* pill = new QHBoxLayout(pillBox_);
  pill->setContentsMargins(10, 3, 10, 3);
  traffic_ = new QLabel;
  traffic_->setObjectName(QStringLiteral("compact-usage-traffic"));
  traffic_->setTextFormat(Qt::PlainText);
  traffic_->setAlignment(Qt::AlignCenter);
  setTextStyle(traffic_, TextToken::compactSourceMetadata);
  pill->addWidget(traffic_);
  row->addWidget(pillBox_, 1);
  expiry_ = new QLabel;
  expiry_->setObjectName(QStringLiteral("compact-usage-expiry"));
  expiry_->setTextFormat(Qt::PlainText);
  expiry_->setAlignment(Qt::AlignCenter);
  expiry_->setWordWrap(true);
  setTextStyle(expiry_, TextToken::compactSourceMetadata);
  row->addWidget(expiry_);
  spacer_ = new QWidget;
  row->addWidget(spacer_, 1);
  trailing_ = new QHBoxLayout;
  trailing_->setSpacing(2);
  row->addLayout(trailing_);
}

void CompactSubscriptionInfo::setUsage(const AppLocalizations& texts, const std::optional<SubscriptionUserInfo>& info,
                                       std::optional<std::int64_t> subscriptionId, const QColor& surface,
                                       const QDateTime& now) {
  content_ = compactUsage(texts, info, now);
  const AppPalette& p = ColorManager::instance().palette();
  const ZoroColors brand = ZoroAppearance::instance().forSource(subscriptionId);
  const QColor warning = p.restartingText;
  background_ = composeOver(brand[ZoroColorRole::subscriptionInfoBackgroundColor].value_or(p.panel), surface);
  if ((content_.exhausted || content_.expiringSoon) && !readable(warning, background_)) background_ = p.card;
  pill_ = composeOver(brand[ZoroColorRole::subscriptionTrafficBackgroundColor].value_or(p.muted), background_);
  if (content_.exhausted && !readable(warning, pill_)) pill_ = background_;
  QColor gauge = content_.exhausted ? p.restarting : p.primary;
  gauge.setAlphaF(0.25);
  gauge_ = composeOver(gauge, pill_);
  if (content_.exhausted && !readable(warning, gauge_)) gauge_ = pill_;

  QList<QColor> trafficOn{pill_};
  if (content_.gauge) trafficOn << gauge_;
  const QColor trafficInk = content_.exhausted ? warning
                                               : brand.ink(ZoroColorRole::subscriptionInfoTextColor, p.mutedForeground,
                                                           trafficOn, kTextContrast, brand.active());
  const QColor expiryInk = content_.expiringSoon
                               ? warning
                               : brand.ink(ZoroColorRole::subscriptionInfoTextColor, p.mutedForeground, {background_},
                                           kTextContrast, brand.active());
  pillBox_->setVisible(content_.traffic.has_value());
  traffic_->setText(content_.traffic.value_or(QString()));
  pillBox_->setToolTip(content_.trafficTooltip);
  pillBox_->setAccessibleName(content_.trafficTooltip);
  setInk(traffic_, trafficInk);
  expiry_->setVisible(content_.expiry.has_value());
  expiry_->setText(content_.expiry.value_or(QString()));
  expiry_->setToolTip(content_.expiryTooltip);
  expiry_->setAccessibleName(content_.expiryTooltip);
  setInk(expiry_, expiryInk);
  // The expiry takes the free width itself when there is no pill; with neither, a plain space.
  auto* row = static_cast<QHBoxLayout*>(layout());
  row->setStretchFactor(expiry_, content_.traffic ? 0 : 1);
  spacer_->setVisible(!content_.traffic && !content_.expiry);
  update();
}

void CompactSubscriptionInfo::setTrailing(const QList<QWidget*>& controls) {
  while (QLayoutItem* item = trailing_->takeAt(0)) delete item;
  for (QWidget* control : controls) trailing_->addWidget(control);
}

void CompactSubscriptionInfo::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
  if (pillBox_->isVisible()) {
    const QRectF box = QRectF(pillBox_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, pill_);
    if (content_.gauge && *content_.gauge > 0) {
      QRectF filled = box;
      filled.setWidth(box.width() * *content_.gauge);
      if (layoutDirection() == Qt::RightToLeft) filled.moveRight(box.right());
      QPainterPath gauge;
      gauge.addRect(filled);
      painter.fillPath(shape.intersected(gauge), gauge_);
    }
    painter.setPen(QPen(ColorManager::instance().palette().border, 1));
    painter.drawPath(shape);
  }
  QWidget::paintEvent(event);
}

}  // namespace tovik
