#pragma once

// The few glyphs of the feedback kit, drawn with the painter in a palette colour.

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace tovik {

enum class KitGlyph { close, info, settings };

// A square pixmap of `size` logical pixels at the screen's pixel ratio.
QPixmap kitGlyph(KitGlyph glyph, int size, const QColor& color, qreal devicePixelRatio = 1.0);
QIcon kitIcon(KitGlyph glyph, int size, const QColor& color);

}  // namespace tovik
