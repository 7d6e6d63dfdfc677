/*
 * Compares everything that shapes the picture with what was set last, and sets a pixmap only on a
 * difference.
 */
#include "pages/servers/browser/shown_glyph.h"

#include <QLabel>

namespace tovik {

void ShownGlyph::show(QLabel* label, KitGlyph glyph, int size, const QColor& color, qreal ratio, bool mirrored) {
  const Key key{glyph, size, color, ratio, mirrored};
  if (shown_ == key) return;
  label->setPixmap(kitGlyph(glyph, size, color, ratio, mirrored));
  shown_ = key;
}

}  // namespace tovik
