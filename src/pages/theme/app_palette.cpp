/*
 * Builds the palettes from the field list macro and offers operations over them. The same list
 * fills the built-in colours and a table of names and member pointers, so interpolation and lookup
 * by name cover a new row without further edits here. Colour mixing goes through lerpColor, both
 * for whole palettes and for single derived shades.
 */
#include "pages/theme/app_palette.h"

#include <algorithm>
#include <array>

#include "pages/theme/color_contrast.h"

namespace tovik {

namespace {

AppPalette builtIn(bool dark) {
  AppPalette p;
// fromRgba keeps the alpha byte, which QColor's constructor from a QRgb would drop; the
// half-transparent barrier depends on it.
#define TOVIK_PALETTE_INIT(name, light, darkValue) p.name = QColor::fromRgba(dark ? QRgb(darkValue) : QRgb(light));
  TOVIK_APP_PALETTE_FIELDS(TOVIK_PALETTE_INIT)
#undef TOVIK_PALETTE_INIT
  return p;
}

constexpr auto kFields = std::to_array<AppPaletteField>({
#define TOVIK_PALETTE_ROW(name, light, dark) {#name, &AppPalette::name},
    TOVIK_APP_PALETTE_FIELDS(TOVIK_PALETTE_ROW)
#undef TOVIK_PALETTE_ROW
});

}  // namespace

const AppPalette& AppPalette::light() {
  static const AppPalette palette = builtIn(false);
  return palette;
}

const AppPalette& AppPalette::dark() {
  static const AppPalette palette = builtIn(true);
  return palette;
}

AppPalette AppPalette::withCanvas(const AppPalette& base, const QColor& canvas) {
  AppPalette p = base;
  p.canvas = canvas;
  p.header = canvas;
  // Seven percent of the way to black: a channel of 200 becomes 186. The alpha moves towards
  // opaque in the same step.
  p.canvasDim = lerpColor(canvas, QColor(0, 0, 0), 0.07);
  const std::array<QColor, 1> backgrounds{canvas};
  p.foreground = readableBrandInk(base.foreground, backgrounds, 4.5);
  p.mutedForeground = readableBrandInk(base.mutedForeground, backgrounds, 4.5);
  p.iconForeground = readableBrandInk(base.iconForeground, backgrounds, 4.5);
  return p;
}

AppPalette AppPalette::lerp(const AppPalette& a, const AppPalette& b, double t) {
  AppPalette p;
  for (const auto& field : kFields) p.*field.member = lerpColor(a.*field.member, b.*field.member, t);
  return p;
}

QColor AppPalette::activeHomeSourceBorder() const { return lerpColor(border, primary, 0.4); }

std::span<const AppPaletteField> appPaletteFields() { return kFields; }

const AppPaletteField* findAppPaletteField(const QString& name) {
  for (const auto& field : kFields) {
    if (name == QLatin1String(field.name)) return &field;
  }
  return nullptr;
}

QColor lerpColor(const QColor& a, const QColor& b, double t) {
  // The end points return the input itself, so a finished interpolation equals its target exactly,
  // with no rounding from the float channels.
  if (t == 0) return a;
  if (t == 1) return b;
  const auto mix = [t](float x, float y) {
    // A t outside 0 to 1 extrapolates, and the clamp holds the channel in range: from 0.2 to 0.9
    // at t = 1.5 gives 1.25, stored as 1.
    return float(std::clamp(double(x) + (double(y) - double(x)) * t, 0.0, 1.0));
  };
  const QColor ra = a.toRgb();
  const QColor rb = b.toRgb();
  return QColor::fromRgbF(mix(ra.redF(), rb.redF()), mix(ra.greenF(), rb.greenF()), mix(ra.blueF(), rb.blueF()),
                          mix(ra.alphaF(), rb.alphaF()));
}

}  // namespace tovik
