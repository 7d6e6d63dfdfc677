#include "pages/shared/controls/node_latency.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QStaticText>

#include "pages/shared/controls/small_control_rules.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

namespace {

// A value laid out once and kept, for every badge of the process: a list hands its badges from
// server to server at every scroll step, and shaping the same few values again at each paint was
// a share of every frame. Kept for one font (the badges share theirs), emptied when it holds 512
// values (about 200 KiB; a list of 10,000 servers in sight holds a screenful's, a few KiB).
const QStaticText& laidOutValue(const QString& value, const QFont& font) {
  static QFont laidOutFont;
  static QHash<QString, QStaticText> values;
  if (font != laidOutFont) {
    values.clear();
    laidOutFont = font;
  }
  auto found = values.find(value);
  if (found == values.end()) {
    if (values.size() >= 512) values.clear();
    // Read left to right in any window, as the kit draws it ("80 ms", the number first).
    QStaticText text(directedText(value, Qt::LeftToRight));
    text.setTextFormat(Qt::PlainText);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    text.setTextOption(option);
    text.prepare(QTransform(), font);
    found = values.insert(value, text);
  }
  return found.value();
}

}  // namespace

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

NodeLatency::NodeLatency(int delay, bool pill, QWidget* parent) : QWidget(parent), delay_(delay), pill_(pill) {
  if (!latencyShown(delay_)) {
    setFixedSize(0, 0);
    return;
  }
  // The value's font comes from the look once, when the badge is made; a new delay only paints.
  setTextStyle(this, TextToken::serverLatency);
  setTabularDigits(this);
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
  const int bars = latencySignalBars(delay_);
  delay_ = delay;
  if (signal_ && latencySignalBars(delay_) != bars) {
    rebuild(display_);
    return true;
  }
  const QString value = QString::number(delay_) + QStringLiteral(" ms");
  // Tabular digits: a value of as many digits keeps its width, and the row is not laid out again.
  if (value.size() != value_.size()) {
    valueSize_ = QSize();
    updateGeometry();
  }
  value_ = value;
  describe();
  update();
  return true;
}

void NodeLatency::describe() {
  // A list hands its badges from server to server at every scroll step: the tooltip is put
  // straight on the badge (the kit's bookkeeping for texts that follow the window's direction
  // cost more than the value), and the badge follows a change of direction itself.
  const QString tip = directedText(value_, layoutDirection());
  if (toolTip() != tip) setToolTip(tip);
  const QString spoken = KitLocalizations::current().latencyMillisecondsValue(delay_);
  if (accessibleName() != spoken) setAccessibleName(spoken);
}

QString NodeLatency::value() const { return signal_ ? QString() : value_; }

QColor NodeLatency::ink() const {
  const AppPalette& palette = ColorManager::instance().palette();
  return signal_ ? latencySignalColor(palette, signal_->bars()) : ColorManager::nodeLatency(palette, delay_);
}

void NodeLatency::rebuild(LatencyDisplay display) {
  display_ = display;
  delete signal_;
  signal_ = nullptr;
  value_ = QString::number(delay_) + QStringLiteral(" ms");
  valueSize_ = QSize();
  if (display == LatencyDisplay::signalBars) {
    const AppPalette& palette = ColorManager::instance().palette();
    const int bars = latencySignalBars(delay_);
    QColor inactive = palette.mutedForeground;
    inactive.setAlphaF(0.25);
    signal_ = new LatencySignalBars(bars, latencySignalColor(palette, bars), inactive, this);
    signal_->setGeometry(box().marginsRemoved(padding()));
    signal_->show();
  }
  describe();
  updateGeometry();
  update();
}

QMargins NodeLatency::padding() const { return pill_ ? QMargins(8, 4, 8, 4) : QMargins(); }

QSize NodeLatency::contentSize() const {
  if (!latencyShown(delay_)) return {0, 0};
  if (signal_) return signal_->sizeHint();
  if (!valueSize_.isValid()) valueSize_ = QFontMetrics(font()).boundingRect(QRect(0, 0, 2000, 2000), 0, value_).size();
  return valueSize_;
}

QSize NodeLatency::sizeHint() const {
  if (!latencyShown(delay_)) return {0, 0};
  return contentSize().grownBy(padding());
}

QRect NodeLatency::box() const {
  const QSize size = sizeHint();
  return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void NodeLatency::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (signal_) signal_->setGeometry(box().marginsRemoved(padding()));
}

void NodeLatency::changeEvent(QEvent* event) {
  // The look gives the badge its font when it is polished: the value is measured again.
  if (event->type() == QEvent::FontChange) {
    valueSize_ = QSize();
    updateGeometry();
  } else if (event->type() == QEvent::LayoutDirectionChange && latencyShown(delay_)) {
    describe();
  }
  QWidget::changeEvent(event);
}

void NodeLatency::paintEvent(QPaintEvent*) {
  if (!latencyShown(delay_)) return;
  QPainter painter(this);
  const QRect capsule = box();
  const AppPalette& palette = ColorManager::instance().palette();
  if (pill_) {
    // Fully rounded ends, in the surface the value calls for, read from the theme in force.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(latencyPillSurface(palette, delay_, signal_ != nullptr));
    const QRectF shape(capsule);
    painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
  }
  if (signal_) return;
  painter.setPen(ColorManager::nodeLatency(palette, delay_));
  painter.setFont(font());
  // Centred as a drawn text is: the line's ascent and descent in the middle of the capsule.
  const QStaticText& text = laidOutValue(value_, font());
  const QFontMetricsF metrics(font());
  const QRectF area = capsule.marginsRemoved(padding());
  painter.drawStaticText(QPointF(area.x() + (area.width() - text.size().width()) / 2,
                                 area.y() + (area.height() - metrics.ascent() - metrics.descent()) / 2),
                         text);
}

}  // namespace tovik
