#include "core/desktop_window/png_resource.h"

#include <QImageReader>

namespace tovik {

QImage readPngResource(const QString& path) {
  QImageReader reader(path, "png");
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

}  // namespace tovik
