/*
 * Shows a subscription's usage as one painted row. setUsage() works out the texts and colours,
 * keeps them and fills the labels; paintEvent() then draws the row, the pill and its gauge from
 * what was kept, and the labels appear on top as child widgets. controlInk() reads the same kept
 * colours, so it answers for the latest setUsage().
 */
#include "pages/servers/usage/compact_subscription_info.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "pages/servers/rows/ink_style.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/zoro_appearance.h"
#include "pages/shared/kit_text.h"

namespace tovik {

CompactSubscriptionInfo::CompactSubscriptionInfo(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("compact-subscription-info"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(6);
  // Holds only the layout and the traffic label; the pill's shape is painted by this widget at the
  // box's geometry.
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
  // Takes the free width when both texts are missing, which keeps the trailing controls at the end
  // of the row.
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
  const PackageAppearance appearance(ZoroAppearance::instance().forSource(subscriptionId),
                                     ColorManager::instance().palette(), surface);
  // Exhausted traffic, a near expiry and the presence of a gauge each feed into the choice of
  // colours.
  inks_ = compactUsageInks(appearance, content_.exhausted, content_.expiringSoon, content_.gauge.has_value());
  brand_ = appearance.brand();
  const QColor trafficInk = inks_.traffic;
  const QColor expiryInk = inks_.expiry;
  // The box is hidden as a whole, and paintEvent() checks its visibility, so no empty pill is
  // drawn.
  pillBox_->setVisible(content_.traffic.has_value());
  setKitText(traffic_, content_.traffic.value_or(QString()));
  setKitToolTip(pillBox_, content_.trafficTooltip);
  pillBox_->setAccessibleName(content_.trafficTooltip);
  setInk(traffic_, trafficInk);
  expiry_->setVisible(content_.expiry.has_value());
  setKitText(expiry_, content_.expiry.value_or(QString()));
  setKitToolTip(expiry_, content_.expiryTooltip);
  expiry_->setAccessibleName(content_.expiryTooltip);
  setInk(expiry_, expiryInk);
  // The expiry takes the free width itself when there is no pill; with neither, a plain space.
  auto* row = static_cast<QHBoxLayout*>(layout());
  row->setStretchFactor(expiry_, content_.traffic ? 0 : 1);
  spacer_->setVisible(!content_.traffic && !content_.expiry);
  // The row colour and gauge belong to this widget's own painting, which a change of the labels'
  // texts need not trigger.
  update();
}

// Depends on the row colour and brand kept by setUsage(), so a colour obtained earlier may not
// suit the row after another call.
QColor CompactSubscriptionInfo::controlInk(ZoroColorRole role, const QColor& fallback) const {
  return brand_.ink(role, fallback, {inks_.row}, 3.0, brand_.active());
}

// Deleting a layout item leaves its widget alive. A control missing from the new list is no longer
// positioned here, but stays a child of this widget until it is reparented or deleted.
void CompactSubscriptionInfo::setTrailing(const QList<QWidget*>& controls) {
  while (QLayoutItem* item = trailing_->takeAt(0)) delete item;
  for (QWidget* control : controls) trailing_->addWidget(control);
}

void CompactSubscriptionInfo::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(rect(), inks_.row);
  if (pillBox_->isVisible()) {
    // The half-pixel inset centres the 1 px outline on whole pixels: a box 100 by 20 becomes 99 by
    // 19, with a radius of 9.5.
    const QRectF box = QRectF(pillBox_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, inks_.pill);
    // A gauge of 0.25 on a 99 px pill fills 24.75 px, from the right edge in right-to-left
    // layouts. Intersecting with the pill rounds the ends and keeps the fill inside it. A missing
    // or zero gauge draws nothing.
    if (content_.gauge && *content_.gauge > 0) {
      QRectF filled = box;
      filled.setWidth(box.width() * *content_.gauge);
      if (layoutDirection() == Qt::RightToLeft) filled.moveRight(box.right());
      QPainterPath gauge;
      gauge.addRect(filled);
      painter.fillPath(shape.intersected(gauge), inks_.gauge);
    }
    // Drawn after both fills, so that they do not cover the outline.
    painter.setPen(QPen(ColorManager::instance().palette().border, 1));
    painter.drawPath(shape);
  }
  QWidget::paintEvent(event);
}

}  // namespace tovik
