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
  }
  return pixmap;
}

QIcon kitIcon(KitGlyph glyph, int size, const QColor& color) {
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  return QIcon(kitGlyph(glyph, size, color, ratio));
}

}  // namespace tovik
