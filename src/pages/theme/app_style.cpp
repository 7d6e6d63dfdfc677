/*
 * Overrides Fusion drawing for the indicators, tooltips and item text, and passes the rest to the
 * base style. The indicators take their colours from the stored theme, so setTheme must run before
 * painting for them to match it; setTheme itself requests no repaint. The sizes reported by
 * pixelMetric and the shapes drawn by drawPrimitive belong together.
 */
#include "pages/theme/app_style.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include "pages/theme/wrapped_text.h"

namespace tovik {

namespace {

constexpr int kCheckSize = 16;
constexpr int kRadioSize = 15;
constexpr int kRadioDot = 10;

}  // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  const AppPalette& p = theme_.palette;
  const bool enabled = option->state & State_Enabled;
  const bool on = option->state & State_On;
  if (element == PE_IndicatorCheckBox) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole stroke
    // inside the rectangle and on the pixel grid: a 16-pixel box has its path from 0.5 to 15.5.
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor side = on ? p.primary : p.mutedForeground;
    QColor fill = on ? p.primary : QColor(Qt::transparent);
    if (!enabled) {
      side.setAlphaF(0.5f);
      // Scaled rather than set, because an unchecked box has a fill alpha of 0 and must stay
      // empty; a flat 0.5 would fill it with grey.
      fill.setAlphaF(fill.alphaF() * 0.5f);
    }
    painter->setPen(QPen(side, 1));
    painter->setBrush(fill);
    painter->drawRoundedRect(box, 3, 3);
    if (on) {
      QPen mark(AppTheme::colorSchemeRole(theme_, QStringLiteral("onPrimary")), 2);
      mark.setCapStyle(Qt::RoundCap);
      mark.setJoinStyle(Qt::RoundJoin);
      painter->setPen(mark);
      // In a 16-pixel indicator this leaves an 8 by 8 square for the tick, which runs from the
      // middle of the left side to a low point 38 % across, then up to the right.
      const QRectF r = box.adjusted(3.5, 3.5, -3.5, -3.5);
      QPainterPath path;
      path.moveTo(r.left(), r.center().y());
      path.lineTo(r.left() + r.width() * 0.38, r.bottom() - r.height() * 0.1);
      path.lineTo(r.right(), r.top() + r.height() * 0.1);
      painter->setBrush(Qt::NoBrush);
      painter->drawPath(path);
    }
    painter->restore();
    return;
  }
  if (element == PE_IndicatorRadioButton) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor color = on ? p.primary : p.mutedForeground;
    if (!enabled) color.setAlphaF(0.5f);
    painter->setPen(QPen(color, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(circle);
    if (on) {
      // Keeps the dot in proportion to the ring: a 15-pixel indicator has a ring 14 wide, a dot of
      // about 9.33 and so an inset of about 2.33 on each side.
      const double inset = (circle.width() - circle.width() * kRadioDot / kRadioSize) / 2;
      painter->setPen(Qt::NoPen);
      painter->setBrush(color);
      painter->drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
    }
    painter->restore();
    return;
  }
  if (element == PE_FrameFocusRect) return;  // focus shows through the ring colour instead
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void AppStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  // Qt's tooltip class is private, hence the match by class name. A widget can be polished more
  // than once, and the effect check keeps the existing shadow from being replaced.
  if (!widget || !widget->inherits("QTipLabel") || widget->graphicsEffect()) return;
  widget->setAttribute(Qt::WA_TranslucentBackground);
  auto* shadow = new QGraphicsDropShadowEffect(widget);
  shadow->setColor(QColor(0, 0, 0, qRound(255 * TooltipShadow::alpha)));
  shadow->setOffset(0, TooltipShadow::offsetY);
  shadow->setBlurRadius(TooltipShadow::blur);
  widget->setGraphicsEffect(shadow);
}

void AppStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                            const QString& text, QPalette::ColorRole textRole) const {
  // A leading or trailing alignment follows the text's own direction, which the kit's marks
  // make the window's: a right-to-left select entry starts at the right like a label.
  if (!(flags & Qt::AlignAbsolute) && (flags & (Qt::AlignLeft | Qt::AlignRight))) {
    const Qt::LayoutDirection direction = QStringView(text).isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    // Only the horizontal bits are exchanged; vertical alignment and wrapping flags stay.
    // visualAlignment also adds AlignAbsolute, so the side chosen here is not mirrored again
    // later: AlignLeft with right-to-left text becomes an absolute AlignRight.
    flags = (flags & ~int(Qt::AlignHorizontal_Mask)) |
            int(QStyle::visualAlignment(direction, Qt::Alignment(flags & Qt::AlignHorizontal_Mask)));
  }
  if (text.isEmpty() || !drawsWrappedRightToLeft(flags)) {
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, textRole);
    return;
  }
  const QPen before = painter->pen();
  // NoRole means the caller's pen already has the right colour. Otherwise only the brush changes,
  // and the old pen is put back afterwards because the painter is the caller's.
  if (textRole != QPalette::NoRole) painter->setPen(QPen(palette.brush(textRole), before.widthF()));
  drawWrappedRightToLeft(*painter, rect, flags, text);
  painter->setPen(before);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight: return kCheckSize;
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight: return kRadioSize;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

}  // namespace tovik
