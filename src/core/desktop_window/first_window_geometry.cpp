/*
 * Fits the first window and its decoration into the free screen area and centres the two together.
 */
#include "core/desktop_window/first_window_geometry.h"

#include <algorithm>

namespace tovik {

FirstWindowGeometry firstWindowGeometry(const QRect& available, const QSize& decoration) {
  const QSize room(std::max(1, available.width() - decoration.width()),
                   std::max(1, available.height() - decoration.height()));
  const QSize size = kFirstWindowSize.boundedTo(room);
  const QSize outer = size + decoration;
  // With 1920 by 1040 free at the origin and a decoration of 0 by 40, this gives 670, 80.
  const QPoint topLeft(available.x() + std::max(0, (available.width() - outer.width()) / 2),
                       available.y() + std::max(0, (available.height() - outer.height()) / 2));
  return {QRect(topLeft, size), kFirstWindowMinimum.boundedTo(size)};
}

}  // namespace tovik
