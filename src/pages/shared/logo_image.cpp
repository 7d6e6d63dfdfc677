/*
 * Decodes image bytes, fits the picture undistorted into a transparent square and clips it to
 * rounded corners, working in device pixels until the end.
 */
#include "pages/shared/logo_image.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace tovik {

QPixmap roundedLogo(const QByteArray& data, int size, double radius, qreal devicePixelRatio) {
  // Read as an image: a pixmap read from data stays in the pixmap cache at its full size.
  QImage image;
  if (data.isEmpty() || !image.loadFromData(data) || image.isNull()) return {};
  // Size 40 at ratio 1.5 gives 60x60 pixels; a 200x100 image then scales to 60x30 and is drawn 15
  // pixels down.
  const QSize pixels = QSize(size, size) * devicePixelRatio;
  const QImage scaled = image.scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPixmap shown(pixels);
  shown.fill(Qt::transparent);
  QPainter painter(&shown);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath corners;
  corners.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), radius * devicePixelRatio,
                         radius * devicePixelRatio);
  painter.setClipPath(corners);
  painter.drawImage(QPointF((pixels.width() - scaled.width()) / 2.0, (pixels.height() - scaled.height()) / 2.0),
                    scaled);
  painter.end();
  // Set after painting: a ratio set before the painter began would scale the pixel coordinates
  // above a second time.
  shown.setDevicePixelRatio(devicePixelRatio);
  return shown;
}

}  // namespace tovik
