#pragma once

// The few glyphs of the feedback kit, drawn with the painter in a palette colour.

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace tovik {

// `chevron` and `back` point to the right and to the left; callers mirror them for right to
// left by asking for the other one.
enum class KitGlyph { close, info, settings, check, chevron, back, network, globe, shield, document };

// A square pixmap of `size` logical pixels at the screen's pixel ratio.
QPixmap kitGlyph(KitGlyph glyph, int size, const QColor& color, qreal devicePixelRatio = 1.0);
QIcon kitIcon(KitGlyph glyph, int size, const QColor& color);

}  // namespace tovik
