/*
 * Builds and paints small controls that report the user's actions through callbacks handed to
 * their constructors, and are brought up to date by their owner, by the event bus or by theme
 * changes. The painted rings share ProgressRingTurn: show and hide events start and stop its
 * timer, a tick advances the angle, and the repaint draws the arc from it. The switch and the
 * round action animate one stored value and paint whatever it holds at that moment. Layouts and
 * parents own the child widgets, so the raw pointers kept here are never deleted by hand.
 */
#include "pages/shared/controls/small_controls.h"

#include <QHBoxLayout>
#include <QLineF>
#include <QPolygonF>
#include <algorithm>
#include <vector>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/controls/small_control_rules.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/color_contrast.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"
#include "pages/theme/zoro_appearance.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

ButtonProgressIndicator::ButtonProgressIndicator(int size, QWidget* parent) : QWidget(parent) {
  setFixedSize(size, size);
}

// A timer that already runs is left alone, so a repeated call does not restart its interval.
// Stopping keeps the angle, and the ring goes on from where it stood when it is shown again.
void ProgressRingTurn::follow(QObject* owner, bool on) {
  if (!on) {
    timer_.stop();
  } else if (!timer_.isActive()) {
    timer_.start(kProgressRingTickMs, owner);
  }
}

bool ProgressRingTurn::advance(const QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) return false;
  // Steps of 8 degrees come round to 0 after 45 ticks, about 720 ms at 16 ms a tick. The modulo
  // keeps the angle below 360 however long the ring turns.
  angle_ = (angle_ + kProgressRingStep) % 360;
  return true;
}

// It turns only while shown: a page keeps hidden indicators in its buttons and rows, and each
// one's timer would wake the UI thread sixty times a second for nothing.
void ButtonProgressIndicator::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  turn_.follow(this, true);
}

void ButtonProgressIndicator::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  turn_.follow(this, false);
}

void ButtonProgressIndicator::timerEvent(QTimerEvent* event) {
  if (turn_.advance(event)) {
    update();
  } else {
    QWidget::timerEvent(event);
  }
}

void paintProgressRing(QPainter& painter, const QRect& box, const QColor& colour, int angle) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour, 2);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign makes a
  // growing angle turn clockwise: 8 degrees becomes a start of -128. The box shrinks by 1 on each
  // side, half the pen's width, to keep the stroke inside it.
  painter.drawArc(QRectF(box).adjusted(1, 1, -1, -1), -angle * 16, 270 * 16);
  painter.restore();
}

void ButtonProgressIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // In a button it turns in the button's text colour, beside the label it stands for.
  const QPushButton* button = enclosingButton(this);
  paintProgressRing(painter, rect(), button ? buttonTextColour(button) : palette().color(QPalette::WindowText),
                    turn_.angle());
}

ButtonProgress::ButtonProgress(QString label, bool busy, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  indicator_ = new ButtonProgressIndicator(16);
  label_ = new QLabel;
  setKitText(label_, label);
  followButtonLook(label_);
  row->addWidget(indicator_);
  row->addWidget(label_, 1);
  setBusy(busy);
}

// Ring and spacing change together, so a busy label starts 16 + 8 = 24 pixels in and an idle one
// starts at the edge.
void ButtonProgress::setBusy(bool busy) {
  indicator_->setVisible(busy);
  layout()->setSpacing(busy ? 8 : 0);
}

AppActivityIndicator::AppActivityIndicator(bool showPinging, bool showDownloading, QWidget* parent)
    : QWidget(parent), showPinging_(showPinging), showDownloading_(showDownloading) {
  // Without a bus both flags count as false and nothing is connected, so the indicator stays
  // hidden. With one, the current state is read first, because the signal only tells of later
  // changes.
  AppEventBus* bus = AppEventBus::instance();
  update(bus && bus->state().pinging, bus && bus->state().downloading);
  if (bus) {
    connect(bus, &AppEventBus::stateChanged, this,
            [this](const AppEventBusState& state) { update(state.pinging, state.downloading); });
  }
}

// This name hides QWidget::update, so a repaint in this class has to be asked for as
// QWidget::update. The flags are empty before the first call, so that call always goes through and
// hides the indicator when there is nothing to name.
void AppActivityIndicator::update(bool pinging, bool downloading) {
  // Only the two flags rebuild it.
  if (flags_ && flags_->first == pinging && flags_->second == downloading) return;
  flags_ = std::make_pair(pinging, downloading);
  names_ = activityNames(KitLocalizations::current(), showPinging_, showDownloading_, pinging, downloading);
  setVisible(!names_.isEmpty());
  setKitToolTip(this, names());
}

namespace {
constexpr int kActivityRing = 16;
constexpr int kActivityInset = 16;  // on either side of the ring
}  // namespace

// The width is 16 + 16 + 16 = 48 and the height only the ring's 16; ringRect centres the ring when
// the layout gives more height.
QSize AppActivityIndicator::sizeHint() const { return {kActivityInset + kActivityRing + kActivityInset, kActivityRing}; }

QRect AppActivityIndicator::ringRect() const {
  // The rectangle is laid out for left to right and mirrored for right to left. In a widget 60
  // wide the ring starts at x 16, or at 60 - 16 - 16 = 28 when mirrored.
  return QStyle::visualRect(layoutDirection(), rect(),
                            QRect(kActivityInset, (height() - kActivityRing) / 2, kActivityRing, kActivityRing));
}

void AppActivityIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintProgressRing(painter, ringRect(), palette().color(QPalette::WindowText), turn_.angle());
}

// It turns only while shown: most bars keep theirs hidden.
void AppActivityIndicator::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  turn_.follow(this, true);
}

void AppActivityIndicator::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  turn_.follow(this, false);
}

void AppActivityIndicator::timerEvent(QTimerEvent* event) {
  if (turn_.advance(event)) {
    // Only the ring's square is repainted on a tick, as the rest of the widget does not change.
    QWidget::update(ringRect());
  } else {
    QWidget::timerEvent(event);
  }
}

AppSwitch::AppSwitch(bool value, bool enabled, std::function<void(bool)> onChanged, QWidget* parent)
    : QAbstractButton(parent),
      interactive_(enabled && onChanged),
      canChange_(bool(onChanged)),
      progress_(value ? 1.0 : 0.0),
      travel_(new QVariantAnimation(this)) {
  setCheckable(true);
  // The value is set before the toggled handlers below are connected, so the starting state
  // neither moves the thumb nor reaches onChanged.
  setChecked(value);
  setEnabled(interactive_);
  setFixedSize(sizeHint());
  travel_->setDuration(kAppSwitchAnimationMs);
  travel_->setEasingCurve(QEasingCurve::InOutCubic);
  connect(travel_, &QVariantAnimation::valueChanged, this, [this](const QVariant& at) {
    progress_ = at.toDouble();
    update();
  });
  // The thumb starts from wherever it is, so a change during the movement turns it back smoothly.
  connect(this, &QAbstractButton::toggled, this, [this](bool on) {
    travel_->stop();
    travel_->setStartValue(progress_);
    travel_->setEndValue(on ? 1.0 : 0.0);
    travel_->start();
  });
  if (canChange_) {
    connect(this, &QAbstractButton::toggled, this, [this, onChanged](bool on) {
      // The toggled signal also comes from setChecked in showValue, and showing_ tells that case
      // from a press by the user.
      if (!showing_ && interactive_) onChanged(on);
    });
  }
}

// setChecked emits toggled before it returns, so raising showing_ around that one call is enough
// to keep the change from being reported. A value equal to the current one emits nothing and
// starts no movement.
void AppSwitch::showValue(bool value, bool enabled) {
  interactive_ = enabled && canChange_;
  setEnabled(interactive_);
  showing_ = true;
  setChecked(value);
  showing_ = false;
  // Not shown yet: the thumb starts where the value is instead of moving there.
  if (!isVisible() && travel_->state() == QAbstractAnimation::Running) {
    // Stopping leaves the thumb where the movement had got to, so progress_ is set by hand. No
    // repaint is asked for, since the switch is painted when it appears.
    travel_->stop();
    progress_ = value ? 1.0 : 0.0;
  }
}

QSize AppSwitch::sizeHint() const { return {kAppSwitchWidth, kAppSwitchHeight}; }

void AppSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Palette and tint are read at each paint instead of being stored, so a repaint is enough to
  // take on new colours.
  const AppPalette& palette = ColorManager::instance().palette();
  const AppSwitchLook look =
      appSwitchLook(palette, ZoroAppearance::instance().settingsTint(palette.card), progress_, isEnabled());
  painter.setPen(Qt::NoPen);
  painter.setBrush(look.track);
  // A corner radius of half the height, 12 for a height of 24, makes the ends full half circles.
  painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  painter.setBrush(look.thumb);
  painter.drawEllipse(look.thumbRect);
}

CircleAction::CircleAction(QIcon icon, QString tooltip, int size, int iconSize, bool bordered,
                           std::function<void()> onPressed, QWidget* parent)
    : QToolButton(parent),
      size_(size),
      bordered_(bordered),
      fill_(ColorManager::instance().palette().muted),
      fade_(new QVariantAnimation(this)) {
  fade_->setDuration(200);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& at) {
    fill_ = at.value<QColor>();
    update();
  });
  connect(&ColorManager::instance(), &ColorManager::changed, this, [this] {
    const QColor target = ColorManager::instance().palette().muted;
    // Equal colours are not enough to skip the fade: one still running may pass through the target
    // on its way to another colour, and has to be turned round. Otherwise the new fade starts from
    // the fill shown now, so there is no jump.
    if (target == fill_ && fade_->state() != QAbstractAnimation::Running) return;
    fade_->stop();
    fade_->setStartValue(fill_);
    fade_->setEndValue(target);
    fade_->start();
  });
  setIcon(icon);
  setIconSize(QSize(iconSize, iconSize));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFixedSize(size, size);
  setKitToolTip(this, tooltip);
  setAccessibleName(tooltip);
  setKitRole(this, KitRole::circleAction);
  setProperty("bordered", bordered);
  // An action without a callback is shown disabled, and the click is then not connected, so an
  // empty function is never called.
  setEnabled(bool(onPressed));
  if (onPressed) connect(this, &QToolButton::clicked, this, [onPressed] { onPressed(); });
}

void CircleAction::paintEvent(QPaintEvent*) {
  // A circle in `muted` (ringed with `border` when asked), the icon centred in it.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppPalette& palette = ColorManager::instance().palette();
  painter.setPen(bordered_ ? QPen(palette.border, 1) : Qt::NoPen);
  painter.setBrush(fill_);
  // Half a pixel on each side keeps the 1-pixel outline inside the widget, where it would
  // otherwise be cut at the edges.
  painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
  const QPixmap pixmap = icon().pixmap(iconSize(), devicePixelRatioF(), mode);
  // The pixmap's size is in device pixels and the painter works in logical ones. A pixmap of 40 at
  // ratio 2 is drawn 20 wide, so in a button of 36 it starts at x 8.
  const QSizeF drawn = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
  painter.drawPixmap(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), pixmap);
}

DnsTextField::DnsTextField(QString label, QString value, std::function<void(QString)> onChanged, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  label_ = new QLabel;
  setKitText(label_, label);
  setTextStyle(label_, TextToken::fieldLabel);
  setColorRole(label_, ColorRole::foreground);
  field_ = new QLineEdit;
  setKitFieldText(field_, value);
  setTextStyle(field_, TextToken::settingsInput);
  // The direction is set on the field itself so that it does not inherit right to left from its
  // parent, which would also flip AlignLeft to the right.
  field_->setLayoutDirection(Qt::LeftToRight);
  field_->setAlignment(Qt::AlignLeft);
  field_->setAccessibleName(label);
  field_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  error_ = new QLabel;
  error_->setWordWrap(true);
  setTextStyle(error_, TextToken::setupError);
  setColorRole(error_, ColorRole::destructive);
  error_->hide();
  column->addWidget(label_);
  column->addWidget(field_);
  column->addWidget(error_);
  // textEdited comes only from the user's editing, not from text set by the program, so the
  // owner's update does not call onChanged in return.
  if (onChanged) connect(field_, &QLineEdit::textEdited, this, [onChanged](const QString& text) { onChanged(text); });
}

// Called by the owner with its whole state each time; it hides QWidget::update. Without an error
// text the label is hidden and keeps its old words, which are replaced in the same call that shows
// it again.
void DnsTextField::update(const QString& value, bool enabled, const std::optional<QString>& errorText) {
  // Text the user just typed and the owner echoes back leaves text and caret alone.
  setKitFieldText(field_, value);
  field_->setEnabled(enabled);
  label_->setEnabled(enabled);
  error_->setVisible(errorText.has_value());
  field_->setProperty("error", errorText.has_value());
  if (errorText) setKitText(error_, *errorText);
}

AppMenuButton::AppMenuButton(std::function<QWidget*(std::function<void()>)> trigger, QList<AppMenuEntry> entries,
                             std::function<void(QVariant)> onSelected, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  menu_ = new QMenu(this);
  for (const AppMenuEntry& entry : entries) {
    QAction* action = menu_->addAction(QString());
    setKitText(action, entry.label);
    action->setEnabled(entry.value.has_value());
    if (entry.value) {
      // The value is copied into the handler, because the entries list ends with the constructor
      // while the menu lives on. An entry without a value gets no handler and stays disabled.
      const QVariant value = *entry.value;
      connect(action, &QAction::triggered, this, [onSelected, value] {
        if (onSelected) onSelected(value);
      });
    }
  }
  // The callback must only store or connect the toggle action, not run it: trigger_ is still null
  // until it returns. Adding the returned widget to the row makes it a child of this button.
  trigger_ = trigger([this] { toggle(); });
  row->addWidget(trigger_);
}

void AppMenuButton::toggle() {
  if (menu_->isVisible()) {
    menu_->close();
    return;
  }
  // The menu opens with its corner at the trigger's bottom left, in screen coordinates. popup
  // returns at once, so the caller does not wait for a choice.
  menu_->popup(trigger_->mapToGlobal(QPoint(0, trigger_->height())));
}

// Flattens the outline into points, then cuts the dashes by distance walked along them, so dashes
// run on round the corners. The rectangle is first drawn in by half the pen's width to keep the
// stroke within it.
void paintDashedBorder(QPainter& painter, const QRectF& rect, double radius, const QPen& side) {
  if (side.style() == Qt::NoPen || side.widthF() <= 0) return;
  const double half = side.widthF() / 2;
  QPainterPath outline;
  outline.addRoundedRect(rect.adjusted(half, half, -half, -half), radius, radius);
  // The outline as points with the distance walked to each: a point of a dash is found on them,
  // not by measuring the curved outline again for each point (which made a page-sized frame
  // take longer to paint than a frame lasts).
  const QList<QPolygonF> rings = outline.toSubpathPolygons();
  if (rings.isEmpty() || rings.front().size() < 2) return;
  const QPolygonF& ring = rings.front();
  // walked starts at 0 and never decreases, as the search in pointAt requires. The outline is
  // closed, so its last entry is the whole way round.
  std::vector<double> walked(static_cast<std::size_t>(ring.size()), 0);
  for (qsizetype i = 1; i < ring.size(); ++i) {
    walked[static_cast<std::size_t>(i)] =
        walked[static_cast<std::size_t>(i - 1)] + QLineF(ring[i - 1], ring[i]).length();
  }
  // Finds the first point beyond the distance and goes part of the way to it from the one before.
  // With points at 0, 10 and 30, a distance of 15 lies a quarter of the way from the second to the
  // third. A distance of 30 has no point beyond it, so the index is clamped to the last and the
  // share is 1.
  const auto pointAt = [&](double distance) {
    const auto after = std::upper_bound(walked.begin(), walked.end(), distance);
    const std::size_t to =
        std::clamp<std::size_t>(static_cast<std::size_t>(after - walked.begin()), 1, walked.size() - 1);
    const double span = walked[to] - walked[to - 1];
    const double share = span > 0 ? std::clamp((distance - walked[to - 1]) / span, 0.0, 1.0) : 0.0;
    const QPointF from = ring[static_cast<qsizetype>(to - 1)];
    return from + (ring[static_cast<qsizetype>(to)] - from) * share;
  };
  QPen pen = side;
  // The dashes are cut by hand below, so the pen must be solid; a dashed pen would break each of
  // them up again.
  pen.setStyle(Qt::SolidLine);
  painter.save();
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // An outline 100 long gives 15 dashes, the last from 98 to 100, where it meets the start of the
  // first.
  for (const auto& [start, end] : dashSegments(walked.back())) {
    QPainterPath dash;
    const int steps = 4;
    dash.moveTo(pointAt(start));
    // Each dash is drawn through four equal pieces, 1 pixel each for a full one, so that it bends
    // with a corner instead of cutting across it.
    for (int i = 1; i <= steps; ++i) dash.lineTo(pointAt(start + (end - start) * i / steps));
    painter.drawPath(dash);
  }
  painter.restore();
}

}  // namespace tovik
