#pragma once

// WCAG 2 contrast: the rule that keeps text and controls legible on colours a provider chooses.

#include <QColor>
#include <span>

namespace tovik {

// WCAG 2 relative luminance of an sRGB colour (alpha ignored).
double relativeLuminance(const QColor& color);

// `top` composed over `bottom` with source-over alpha compositing.
QColor composeOver(const QColor& top, const QColor& bottom);

// (lighter + 0.05) / (darker + 0.05); 1 for equal luminance.
double contrastRatio(double luminanceA, double luminanceB);

// The smallest contrast of `color`, composed over each background, against that background;
// positive infinity for an empty list.
double contrastScore(const QColor& color, std::span<const QColor> backgrounds);

// `color` when it reaches `minimum` against every background; otherwise black or white,
// whichever scores higher (white on a tie). Callers pass 4.5 for text and 3 for icons,
// borders and controls.
QColor readableBrandInk(const QColor& color, std::span<const QColor> backgrounds, double minimum);

// The colour nearest `from` on the way to `to` (in steps of 5 %) that reaches `minimum` against
// `background`; `to` when none does. A control's resting part (the track of a switch that is
// off, of a slider) keeps its soft look as far as it can while staying visible on its surface.
QColor readableMix(const QColor& from, const QColor& to, const QColor& background, double minimum);

}  // namespace tovik
