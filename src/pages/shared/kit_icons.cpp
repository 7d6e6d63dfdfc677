#include "pages/shared/kit_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace tovik {

QPixmap kitGlyph(KitGlyph glyph, int size, const QColor& color, qreal devicePixelRatio) {
  QPixmap pixmap(QSize(size, size) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  QPen pen(color, qMax(1.5, s / 11));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  switch (glyph) {
    case KitGlyph::close: {
      const double m = s * 0.25;
      painter.drawLine(QPointF(m, m), QPointF(s - m, s - m));
      painter.drawLine(QPointF(s - m, m), QPointF(m, s - m));
      break;
    }
    case KitGlyph::info: {
      const double r = s / 2 - pen.widthF();
      painter.drawEllipse(QPointF(s / 2, s / 2), r, r);
      painter.drawLine(QPointF(s / 2, s * 0.45), QPointF(s / 2, s * 0.7));
      painter.setBrush(color);
      painter.setPen(Qt::NoPen);
      painter.drawEllipse(QPointF(s / 2, s * 0.31), pen.widthF() * 0.7, pen.widthF() * 0.7);
      break;
    }
    case KitGlyph::settings: {
      const QPointF c(s / 2, s / 2);
      const double outer = s * 0.42;
      const double inner = s * 0.3;
      QPainterPath gear;
      for (int i = 0; i < 16; ++i) {
        const double angle = i * M_PI / 8;
        const double radius = (i / 2) % 2 == 0 ? outer : inner;
        const QPointF point(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
        i == 0 ? gear.moveTo(point) : gear.lineTo(point);
      }
      gear.closeSubpath();
      painter.drawPath(gear);
      painter.drawEllipse(c, s * 0.12, s * 0.12);
      break;
    }
    case KitGlyph::check:
      painter.drawPolyline(QPolygonF({QPointF(s * 0.2, s * 0.53), QPointF(s * 0.42, s * 0.74), QPointF(s * 0.8, s * 0.3)}));
      break;
    case KitGlyph::chevron:
      painter.drawPolyline(QPolygonF({QPointF(s * 0.38, s * 0.22), QPointF(s * 0.66, s * 0.5), QPointF(s * 0.38, s * 0.78)}));
      break;
    case KitGlyph::back:
      painter.drawLine(QPointF(s * 0.2, s / 2), QPointF(s * 0.8, s / 2));
      painter.drawPolyline(QPolygonF({QPointF(s * 0.45, s * 0.25), QPointF(s * 0.2, s / 2), QPointF(s * 0.45, s * 0.75)}));
      break;
    case KitGlyph::network: {
      // Three linked nodes: an interface and the networks behind it.
      const double r = s * 0.11;
      const QPointF top(s / 2, s * 0.22);
      const QPointF left(s * 0.22, s * 0.78);
      const QPointF right(s * 0.78, s * 0.78);
      painter.drawLine(top, QPointF(s / 2, s * 0.5));
      painter.drawLine(QPointF(s * 0.22, s * 0.5), QPointF(s * 0.78, s * 0.5));
      painter.drawLine(QPointF(s * 0.22, s * 0.5), left);
      painter.drawLine(QPointF(s * 0.78, s * 0.5), right);
      painter.setBrush(color);
      for (const QPointF& p : {top, left, right}) painter.drawEllipse(p, r, r);
      break;
    }
    case KitGlyph::globe: {
      const QPointF c(s / 2, s / 2);
      const double r = s / 2 - pen.widthF();
      painter.drawEllipse(c, r, r);
      painter.drawEllipse(c, r * 0.45, r);
      painter.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
      break;
    }
    case KitGlyph::shield: {
      QPainterPath shield;
      shield.moveTo(s / 2, s * 0.1);
      shield.lineTo(s * 0.84, s * 0.24);
      shield.cubicTo(s * 0.84, s * 0.6, s * 0.7, s * 0.8, s / 2, s * 0.92);
      shield.cubicTo(s * 0.3, s * 0.8, s * 0.16, s * 0.6, s * 0.16, s * 0.24);
      shield.closeSubpath();
      painter.drawPath(shield);
      break;
    }
    case KitGlyph::document: {
      painter.drawRoundedRect(QRectF(s * 0.22, s * 0.1, s * 0.56, s * 0.8), s * 0.08, s * 0.08);
      for (double y : {0.36, 0.52, 0.68}) painter.drawLine(QPointF(s * 0.35, s * y), QPointF(s * 0.65, s * y));
      break;
    }
  }
  return pixmap;
}

QIcon kitIcon(KitGlyph glyph, int size, const QColor& color) {
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  return QIcon(kitGlyph(glyph, size, color, ratio));
}

}  // namespace tovik
