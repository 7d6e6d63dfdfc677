/*
 * Draws a round button and turns clicks, keys and screen reader presses into one signal. New
 * status or layout is stored first, then sizes are recomputed, timers adjusted where the status
 * matters, and a repaint requested. Painting has two stages: a cached picture of the still layers,
 * then the press or focus tint, icon and text drawn afresh. The button never changes its own
 * connection state; that arrives through setStatus.
 */
#include "pages/connect/connect_button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextLayout>
#include <cmath>

#include "pages/shared/controls/accessible_control.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/app_typography.h"
#include "pages/connect/connect_button_inks.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/zoro_appearance.h"

namespace tovik {

namespace {

// Replaces the colour's alpha; it does not multiply an alpha already there.
QColor alpha(QColor color, double a) {
  color.setAlphaF(a);
  return color;
}

// Microseconds are the unit elapsedSeconds divides by, so the cast must match it.
RuntimeTime systemNow() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

// A text with its look. Entries are paired by index with the measured ButtonLine list in
// paintEvent, so both must keep the same order.
struct Line {
  ButtonLine::Kind kind;
  QString text;
  QFont font;
  QColor color;
};

}  // namespace

ConnectButton::ConnectButton(QWidget* parent, Clock now) : QWidget(parent), now_(now ? std::move(now) : systemNow) {
  setObjectName(QStringLiteral("connect-button"));
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // A button for a screen reader: its press is a click on the face.
  setAccessibleControl(this, AccessibleControl::button([this] {
                         // This path bypasses the mouse and key handlers, so it needs its own
                         // check for a disabled button.
                         if (isEnabled()) emit pressed();
                       }));
  // A tick only asks for a redraw. The time is computed from the start time, so a late or missed
  // tick adds no error.
  tick_.setInterval(1000);
  connect(&tick_, &QTimer::timeout, this, [this] { refresh(); });
  // The busy indicator turns a step every frame while it is shown.
  spin_.setInterval(16);
  // Eight degrees per step makes 45 steps a turn, about 720 ms at 16 ms each. Only a repaint is
  // needed, as the accessible name does not depend on the angle.
  connect(&spin_, &QTimer::timeout, this, [this] {
    spinAngle_ = (spinAngle_ + 8) % 360;
    update();
  });
  takeSizes();
  refresh();
}

// The page hands the button its status and layout on every change of the application's state
// (each latency batch among them): the face is drawn again only when what it shows changed.
void ConnectButton::setStatus(const ConnectButtonStatus& status) {
  if (status == status_) return;
  status_ = status;
  // Must follow the assignment: the icon size depends on whether the new status is connected and
  // not busy. The timers below read the new status too.
  takeSizes();
  syncClock();
  refresh();
}

void ConnectButton::setLayout(int scalePercent, bool wide) {
  if (scalePercent == scale_ && wide == wide_) return;
  scale_ = scalePercent;
  wide_ = wide;
  takeSizes();
  refresh();
}

void ConnectButton::takeSizes() {
  const ConnectButtonSizes sizes = connectButtonSizes(scale_, wide_, status_.connected && !status_.busy);
  // The parent layout is told to measure again only when a size really changed.
  if (sizes == sizes_) return;
  sizes_ = sizes;
  updateGeometry();
}

// A connection without a start time yet shows "0:00", since elapsedSeconds returns 0 for it; none
// is returned only when not connected.
std::optional<QString> ConnectButton::clockText() const {
  if (!status_.connected) return std::nullopt;
  return elapsedClockText(elapsedSeconds(status_.startedAt, now_()));
}

// Starts or stops both timers to match status and visibility. Running timers are left alone,
// because starting an active QTimer restarts its interval and frequent calls could keep postponing
// the tick.
void ConnectButton::syncClock() {
  const bool wanted = status_.connected && isVisible();
  if (wanted && !tick_.isActive()) tick_.start();
  if (!wanted && tick_.isActive()) tick_.stop();
  const bool spinning = status_.busy && isVisible();
  if (spinning && !spin_.isActive()) spin_.start();
  if (!spinning && spin_.isActive()) spin_.stop();
}

// Palette, brand and brightness are read anew on each call, so the first paint after a theme
// change already gets the new colours, and the different inks invalidate the cached face.
ConnectButtonInks ConnectButton::inks() const {
  const AppPalette& p = ColorManager::instance().palette();
  const ZoroColors& brand = ZoroAppearance::instance().of();
  return connectButtonInks(brand, p, ColorManager::instance().brightness() == Brightness::dark, status_.connected,
                           connectPageBackgrounds(brand, p));
}

// Also runs on each clock tick, because the accessible name includes the elapsed time.
void ConnectButton::refresh() {
  setEnabled(status_.press != ConnectPress::none);
  setAccessibleName(connectButtonAccessibleName(status_, clockText()));
  update();
}

QSize ConnectButton::sizeHint() const {
  const int side = static_cast<int>(std::ceil(sizes_.stack));
  return {side, side};
}

void ConnectButton::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A status set while hidden left the timers stopped, so they start here. The refresh then
  // catches up on the seconds that passed without ticks.
  syncClock();
  refresh();
}

void ConnectButton::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  syncClock();
}

// Only the face counts, not the glow or ring around it. With a diameter of 160, a point 90 from
// the centre lies on the ring and is no hit.
bool ConnectButton::insideFace(const QPointF& point) const {
  const QPointF centre = QRectF(rect()).center();
  return std::hypot(point.x() - centre.x(), point.y() - centre.y()) <= sizes_.diameter / 2;
}

void ConnectButton::mousePressEvent(QMouseEvent* event) {
  down_ = event->button() == Qt::LeftButton && insideFace(event->position());
  update();
}

// A click needs both press and release on the face, so dragging off it cancels. The pressed state
// is cleared before the signal, so a receiver that changes the status finds the button already
// released.
void ConnectButton::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = down_ && insideFace(event->position());
  down_ = false;
  update();
  if (click && isEnabled()) emit pressed();
}

void ConnectButton::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      isEnabled()) {
    emit pressed();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Draws the still layers from back to front. The result is cached, so everything read here must
// also be part of FaceKey; an input left out of the key would leave an old picture on screen.
void ConnectButton::paintFace(QPainter& painter, const ConnectButtonInks& inks) const {
  const AppPalette& p = ColorManager::instance().palette();
  const bool dark = ColorManager::instance().brightness() == Brightness::dark;
  const bool connected = status_.connected;
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = QRectF(rect()).center();
  const double D = sizes_.diameter;
  const double H = sizes_.stack;

  // Glow.
  QRadialGradient glow(centre, H / 2);
  // Equal alpha at 0 and 0.62 keeps the glow even over the inner 62 % of the radius; it fades to
  // nothing only beyond that.
  glow.setColorAt(0.0, alpha(p.primary, dark ? 0.16 : 0.12));
  glow.setColorAt(0.62, alpha(p.primary, dark ? 0.16 : 0.12));
  glow.setColorAt(1.0, alpha(p.primary, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(glow);
  painter.drawEllipse(centre, H / 2, H / 2);

  // Ring, from the upper right towards the lower left.
  const double ringRadius = sizes_.ring / 2 - 0.75;
  // The radius is reduced by half the 1.5 pen, so the stroke's outer edge lands on the ring size:
  // 184 gives 91.25.
  QLinearGradient ringShade(centre + QPointF(ringRadius, -ringRadius), centre + QPointF(-ringRadius, ringRadius));
  ringShade.setColorAt(0, alpha(p.primary, dark ? 0.36 : 0.30));
  ringShade.setColorAt(1, alpha(p.primary, 0.04));
  painter.setPen(QPen(QBrush(ringShade), 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(centre, ringRadius, ringRadius);

  // Shadow, then the face.
  const double shadowAlpha = dark ? (connected ? 0.45 : 0.2) : (connected ? 0.3 : 0.15);
  // Six translucent discs, shifted down by 4, grow from 2.2 to 13.2 beyond the face. They overlap
  // most near the face, which makes the shadow fade outwards without a blur.
  for (int i = 6; i >= 1; --i) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(alpha(p.primary, shadowAlpha / 8));
    painter.drawEllipse(centre + QPointF(0, 4), D / 2 + i * 2.2, D / 2 + i * 2.2);
  }
  // The face in the provider's button colour when it sets one; the inks readable on it.
  const double r = D / 2;
  // The gradient's ends are the corners of the surrounding square, outside the circle, so the face
  // itself shows roughly the 15 % to 85 % part of the blend.
  QLinearGradient face(centre + QPointF(r, -r), centre + QPointF(-r, r));
  face.setColorAt(0, inks.top);
  face.setColorAt(1, inks.bottom);
  painter.setBrush(face);
  painter.setPen(QPen(inks.border, 1));
  painter.drawEllipse(centre, r, r);
}

void ConnectButton::paintEvent(QPaintEvent*) {
  const ConnectButtonInks inks = this->inks();
  // The glow, ring, shadow and face are one picture, made again only when their size or colours
  // change: every frame of the page that touches the button draws it, and their soft edges are
  // most of the page's drawing.
  const qreal ratio = devicePixelRatioF();
  const FaceKey key{size(),
                    ratio,
                    sizes_,
                    ColorManager::instance().palette().primary.rgba(),
                    ColorManager::instance().brightness() == Brightness::dark,
                    status_.connected,
                    inks};
  // The key is empty before the first paint, so the picture is made then too. It has device
  // pixels, 472 for a side of 236 at ratio 2, while the ratio set before painting keeps the
  // drawing in logical units. The layer painter ends with this block, before the picture is drawn.
  if (faceKey_ != key) {
    face_ = QPixmap(size() * ratio);
    face_.setDevicePixelRatio(ratio);
    face_.fill(Qt::transparent);
    QPainter layer(&face_);
    paintFace(layer, inks);
    faceKey_ = key;
  }
  QPainter painter(this);
  painter.drawPixmap(0, 0, face_);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = QRectF(rect()).center();
  const double D = sizes_.diameter;
  const double r = D / 2;
  const bool connected = status_.connected;

  const QColor text = inks.text;
  // Kept out of the cached picture, so a press or focus change does not rebuild it. A press takes
  // precedence over focus.
  if (down_ || hasFocus()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(alpha(text, down_ ? 0.15 : 0.08));
    painter.drawEllipse(centre, r, r);
  }

  // Content: the icon and the lines that fit.
  const bool tiny = D <= 92;
  // Order is priority: fitButtonLines drops lines from the end, so the status, or the clock when
  // connected, is the last to go.
  std::vector<Line> lines;
  const auto fontOf = [tiny](const TextStyle& style) {
    QFont font = AppTypography::font(style);
    if (tiny) font.setPixelSize(11);
    return font;
  };
  const bool showStatus = !connected;
  if (showStatus)
    lines.push_back(
        {ButtonLine::Kind::status, status_.statusLabel, fontOf(AppTypography::homeConnectionStatus()), text});
  if (const auto clock = clockText())
    lines.push_back({ButtonLine::Kind::clock, *clock, fontOf(AppTypography::homeConnectionClock()), inks.timer});
  if (status_.displayName && !status_.displayName->isEmpty()) {
    lines.push_back(
        {ButtonLine::Kind::name, *status_.displayName, fontOf(AppTypography::homeConnectionDetail()), text});
  }
  // Left out of the drawing when connected or busy, though the accessible name still includes it.
  if (status_.secondaryLabel && !connected && !status_.busy) {
    lines.push_back(
        {ButtonLine::Kind::secondary, *status_.secondaryLabel, fontOf(AppTypography::homeConnectionDetail()), text});
  }
  std::vector<ButtonLine> measured;
  // Must equal the wrap width in fitButtonLines, which accepts a wrapped line only where this much
  // room exists. A diameter of 160 gives 128.
  const double c = 0.8 * D;
  for (Line& line : lines) {
    QFontMetricsF metrics(line.font);
    ButtonLine m{line.kind, metrics.horizontalAdvance(line.text), metrics.height(), false};
    // Only the status adapts its height to fit: first the font drops to 11 pixels, then the text
    // wraps.
    if (line.kind == ButtonLine::Kind::status && m.width > c) {
      if (!tiny) {
        line.font.setPixelSize(11);
        metrics = QFontMetricsF(line.font);
        m.width = metrics.horizontalAdvance(line.text);
        m.height = metrics.height();
      }
      if (m.width > c) {
        // The huge height lets the text wrap freely so its lines can be counted; 2.5 line heights
        // separates two lines from three. As the status comes first, a third line leaves the icon
        // alone.
        const QRectF wrapped = metrics.boundingRect(QRectF(0, 0, c, 1e6), Qt::TextWordWrap, line.text);
        m.wraps = true;
        // More than two lines measures as too large to fit anywhere.
        m.width = wrapped.height() > 2.5 * metrics.height() ? 1e9 : wrapped.width();
        m.height = std::min(wrapped.height(), 2 * metrics.height());
      }
    }
    measured.push_back(m);
  }
  const double ellipsis =
      QFontMetricsF(fontOf(AppTypography::homeConnectionDetail())).horizontalAdvance(QStringLiteral("…"));
  const ButtonFit fit = fitButtonLines(D, sizes_.icon, measured, sizes_.nameCap, ellipsis);
  // The gap of 4 counts only when text follows, so a lone icon sits exactly in the middle.
  double h = sizes_.icon + (fit.lines > 0 ? 4 : 0);
  for (int i = 0; i < fit.lines; ++i) h += measured[static_cast<std::size_t>(i)].height;
  double y = centre.y() - h / 2;
  const QRectF iconBox(centre.x() - sizes_.icon / 2, y, sizes_.icon, sizes_.icon);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(inks.power, std::max(1.5, sizes_.icon / 12), Qt::SolidLine, Qt::RoundCap));
  // Qt measures arcs in sixteenths of a degree, counterclockwise from three o'clock. Subtracting
  // the angle from 90 starts at the top and turns clockwise.
  if (status_.busy) {
    // Three quarters of a circle, turning.
    painter.drawArc(iconBox.adjusted(2, 2, -2, -2), (90 - spinAngle_) * 16, -270 * 16);
  } else {
    // The power glyph: an open circle with a bar through its gap.
    const QRectF ring =
        iconBox.adjusted(sizes_.icon * 0.12, sizes_.icon * 0.16, -sizes_.icon * 0.12, -sizes_.icon * 0.08);
    // From 120 degrees through 300 the arc ends at 60, leaving a 60 degree gap centred at the top
    // for the bar.
    painter.drawArc(ring, 120 * 16, 300 * 16);
    painter.drawLine(QPointF(iconBox.center().x(), iconBox.top()), QPointF(iconBox.center().x(), iconBox.center().y()));
  }
  y += sizes_.icon + 4;
  for (int i = 0; i < fit.lines; ++i) {
    const Line& line = lines[static_cast<std::size_t>(i)];
    const ButtonLine& m = measured[static_cast<std::size_t>(i)];
    const double room = fit.maxWidths[static_cast<std::size_t>(i)];
    painter.setFont(line.font);
    painter.setPen(line.color);
    const QRectF box(centre.x() - room / 2, y, room, m.height);
    if (m.wraps) {
      drawKitText(painter, box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, line.text, layoutDirection());
    } else {
      // In effect only the name gets shortened: the other kinds were accepted only with room for
      // their full width.
      const QString shown = QFontMetricsF(line.font).elidedText(line.text, Qt::ElideRight, room);
      // The server's name is the user's: one run in its own direction, so "VPN!" keeps its mark
      // at its end in a right-to-left window.
      drawKitText(painter, box, Qt::AlignHCenter | Qt::AlignTop,
                  line.kind == ButtonLine::Kind::name ? isolatedRun(shown) : shown, layoutDirection());
    }
    y += m.height;
  }
}

}  // namespace tovik
