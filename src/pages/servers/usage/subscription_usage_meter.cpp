#include "pages/servers/usage/subscription_usage_meter.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "pages/servers/rows/ink_style.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/zoro_appearance.h"
#include "pages/shared/kit_text.h"

namespace tovik {

namespace {

// The 4-pixel bar with rounded ends: the use over the track, from the start edge.
class UsageBar : public QWidget {
 public:
  UsageBar(const UsageMeterContent& content, const UsageMeterInks& inks) : content_(content), inks_(inks) {
    setFixedHeight(4);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(inks_.track);
    painter.drawRoundedRect(QRectF(rect()), 2, 2);
    const double value = content_.progress.value_or(0);
    if (value <= 0) return;
    QRectF filled(0, 0, width() * value, height());
    if (layoutDirection() == Qt::RightToLeft) filled.moveRight(width());
    painter.setBrush(inks_.bar);
    painter.drawRoundedRect(filled, 2, 2);
  }

 private:
  const UsageMeterContent& content_;
  const UsageMeterInks& inks_;
};

}  // namespace

SubscriptionUsageMeter::SubscriptionUsageMeter(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("subscription-usage-meter"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 4, 0, 0);
  column->setSpacing(4);
  line_ = new QLabel;
  line_->setObjectName(QStringLiteral("subscription-usage-line"));
  line_->setTextFormat(Qt::PlainText);
  line_->setWordWrap(true);
  setTextStyle(line_, TextToken::metadata);
  bar_ = new UsageBar(content_, inks_);
  column->addWidget(line_);
  column->addWidget(bar_);
}

void SubscriptionUsageMeter::setUsage(const AppLocalizations& texts, const std::optional<SubscriptionUserInfo>& info,
                                      std::optional<std::int64_t> subscriptionId, const QColor& surface,
                                      const QDateTime& now) {
  content_ = info ? usageMeter(texts, *info, now) : UsageMeterContent{};
  const PackageAppearance appearance(ZoroAppearance::instance().forSource(subscriptionId),
                                     ColorManager::instance().palette(), surface);
  inks_ = usageMeterInks(appearance, content_.warning, content_.exhausted);
  setKitText(line_, content_.text);
  // Without a brand the theme's roles stand (and follow a theme change); a brand's surface gets
  // the ink made for it.
  setColorRole(line_, content_.warning ? ColorRole::restartingText : ColorRole::mutedForeground);
  setInk(line_, appearance.brand().active() ? std::optional(inks_.text) : std::nullopt);
  bar_->setVisible(content_.progress.has_value());
  setVisible(!content_.text.isEmpty());
  // On the provider's info colour the line and the bar keep off the fill's edges.
  const int inset = inks_.fill ? 8 : 0;
  layout()->setContentsMargins(inset, 4 + inset / 2, inset, inset / 2 + (inks_.fill ? 2 : 0));
  bar_->update();
  update();
}

QString SubscriptionUsageMeter::text() const { return content_.text; }

void SubscriptionUsageMeter::paintEvent(QPaintEvent* event) {
  // The fill starts under the 4 pixels kept above the meter.
  if (inks_.fill) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(*inks_.fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0, 4, 0, 0), 6, 6);
  }
  QWidget::paintEvent(event);
}

}  // namespace tovik
