/*
 * Reads an image strictly as PNG; naming the format alone would leave detection by content on.
 */
#include "core/desktop_window/png_resource.h"

#include <QImageReader>

namespace tovik {

QImage readPngResource(const QString& path, QSize scaledTo) {
  QImageReader reader(path, "png");
  reader.setAutoDetectImageFormat(false);
  if (scaledTo.isValid()) reader.setScaledSize(scaledTo);
  return reader.read();
}

}  // namespace tovik
