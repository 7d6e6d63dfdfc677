#include "pages/shared/controls/node_latency.h"

#include <QHBoxLayout>
#include <QPainter>

#include "pages/shared/controls/small_control_rules.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

LatencySignalBars::LatencySignalBars(int bars, QColor active, QColor inactive, QWidget* parent)
    : QWidget(parent), bars_(bars), active_(active), inactive_(inactive) {
  setObjectName(QStringLiteral("latency-signal-%1").arg(bars));
  setFixedSize(20, 18);
}

void LatencySignalBars::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const auto rects = latencySignalBarRects(width(), height());
  for (int i = 0; i < int(rects.size()); ++i) {
    painter.setBrush(i < bars_ ? active_ : inactive_);
    painter.drawRoundedRect(rects[std::size_t(i)], 1, 1);
  }
}

namespace {

// The capsule behind a latency value: fully rounded ends, in the surface its value calls for,
// read from the theme in force each time it is drawn.
class LatencyPill : public QWidget {
 public:
  explicit LatencyPill(std::function<QColor()> fill) : fill_(std::move(fill)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_());
    const QRectF box = QRectF(rect());
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  }

 private:
  std::function<QColor()> fill_;
};

}  // namespace

NodeLatency::NodeLatency(int delay, bool pill, QWidget* parent) : QWidget(parent), delay_(delay), pill_(pill) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (!latencyShown(delay_)) {
    setFixedSize(0, 0);
    return;
  }
  AppEventBus* bus = AppEventBus::instance();
  rebuild(bus ? bus->state().latencyDisplay : LatencyDisplay::milliseconds);
  if (bus) {
    connect(bus, &AppEventBus::stateChanged, this, [this](const AppEventBusState& state) {
      if (state.latencyDisplay != display_) rebuild(state.latencyDisplay);
    });
  }
}

bool NodeLatency::setDelay(int delay) {
  if (!latencyShown(delay_) || !latencyShown(delay)) return false;
  if (delay == delay_) return true;
  delay_ = delay;
  if (!text_) {
    rebuild(display_);
    return true;
  }
  const QString value = QString::number(delay_) + QStringLiteral(" ms");
  setKitText(text_, value);
  const QColor color = ColorManager::instance().nodeLatency(delay_);
  text_->setProperty("latencyColor", color);
  const QString sheet = QStringLiteral("color: %1;").arg(cssColor(color));
  // A new style sheet restyles the label: only when the colour changes.
  if (text_->styleSheet() != sheet) text_->setStyleSheet(sheet);
  setKitToolTip(content_, value);
  content_->setAccessibleName(KitLocalizations::current().latencyMillisecondsValue(delay_));
  content_->update();
  return true;
}

void NodeLatency::rebuild(LatencyDisplay display) {
  display_ = display;
  if (content_) content_->deleteLater();
  signal_ = nullptr;
  text_ = nullptr;
  const AppPalette& palette = ColorManager::instance().palette();
  const QString value = QString::number(delay_) + QStringLiteral(" ms");
  content_ = pill_ ? new LatencyPill([this] {
    return latencyPillSurface(ColorManager::instance().palette(), delay_, display_ == LatencyDisplay::signalBars);
  })
                   : new QWidget;
  auto* row = new QHBoxLayout(content_);
  if (pill_) {
    row->setContentsMargins(8, 4, 8, 4);
  } else {
    row->setContentsMargins(0, 0, 0, 0);
  }
  if (display == LatencyDisplay::signalBars) {
    const int bars = latencySignalBars(delay_);
    QColor inactive = palette.mutedForeground;
    inactive.setAlphaF(0.25);
    signal_ = new LatencySignalBars(bars, latencySignalColor(palette, bars), inactive);
    row->addWidget(signal_);
  } else {
    text_ = new QLabel;
    setTextStyle(text_, TextToken::serverLatency);
    setTabularDigits(text_);
    text_->setLayoutDirection(Qt::LeftToRight);
    setKitText(text_, value);
    text_->setProperty("latencyColor", ColorManager::instance().nodeLatency(delay_));
    text_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(ColorManager::instance().nodeLatency(delay_))));
    row->addWidget(text_);
  }
  setKitToolTip(content_, value);
  content_->setAccessibleName(KitLocalizations::current().latencyMillisecondsValue(delay_));
  // A capsule as high as its value, however high the row around it.
  content_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  static_cast<QHBoxLayout*>(layout())->addWidget(content_, 0, Qt::AlignCenter);
}

}  // namespace tovik
