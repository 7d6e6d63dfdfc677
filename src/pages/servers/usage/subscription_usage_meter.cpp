#include "pages/servers/usage/subscription_usage_meter.h"

#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QPainterPath>
#include <QVBoxLayout>

#include "pages/servers/rows/text_roles.h"
#include "pages/theme/color_manager.h"

namespace tovik {

namespace {

// The 4-pixel bar with rounded ends: the track in the muted colour, the use in the primary
// colour (the warning colour once used up).
class UsageBar : public QWidget {
 public:
  explicit UsageBar(const UsageMeterContent& content) : content_(content) { setFixedHeight(4); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppPalette& p = ColorManager::instance().palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.muted);
    painter.drawRoundedRect(QRectF(rect()), 2, 2);
    const double value = content_.progress.value_or(0);
    if (value <= 0) return;
    QRectF filled(0, 0, width() * value, height());
    if (layoutDirection() == Qt::RightToLeft) filled.moveRight(width());
    painter.setBrush(content_.exhausted ? p.restarting : p.primary);
    painter.drawRoundedRect(filled, 2, 2);
  }

 private:
  const UsageMeterContent& content_;
};

}  // namespace

SubscriptionUsageMeter::SubscriptionUsageMeter(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("subscription-usage-meter"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 4, 0, 0);
  column->setSpacing(4);
  line_ = new QLabel;
  line_->setTextFormat(Qt::PlainText);
  line_->setWordWrap(true);
  bar_ = new UsageBar(content_);
  column->addWidget(line_);
  column->addWidget(bar_);
}

void SubscriptionUsageMeter::setUsage(const AppLocalizations& texts, const std::optional<SubscriptionUserInfo>& info,
                                      const QDateTime& now) {
  content_ = info ? usageMeter(texts, *info, now) : UsageMeterContent{};
  line_->setText(content_.text);
  setTextRoles(line_, TextToken::metadata, content_.warning ? ColorRole::restartingText : ColorRole::mutedForeground);
  line_->style()->unpolish(line_);
  line_->style()->polish(line_);
  bar_->setVisible(content_.progress.has_value());
  setVisible(!content_.text.isEmpty());
  bar_->update();
}

QString SubscriptionUsageMeter::text() const { return content_.text; }

void SubscriptionUsageMeter::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }

}  // namespace tovik
