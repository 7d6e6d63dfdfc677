#pragma once

// The named colours every screen paints with. Two built-in palettes (light and dark) and the
// palettes derived from a provider's colour profile; screens read them through ColorManager.

#include <QColor>
#include <QString>
#include <span>

namespace tovik {

// One row per palette field: name, built-in light value, built-in dark value (ARGB).
// The order is the record's field order.
#define TOVIK_APP_PALETTE_FIELDS(X)                     \
  X(canvas, 0xFFFBFBFD, 0xFF0B0E15)                     \
  X(canvasDim, 0xFFF1F2F6, 0xFF070910)                  \
  X(foreground, 0xFF0A0D14, 0xFFF3F6FC)                 \
  X(card, 0xFFFFFFFF, 0xFF101420)                       \
  X(popover, 0xFFFFFFFF, 0xFF101420)                    \
  X(popoverForeground, 0xFF0A0D14, 0xFFF3F6FC)          \
  X(primary, 0xFF2B6BF3, 0xFF6E9BFF)                    \
  X(primaryHover, 0xFF1E56D8, 0xFF8FB1FF)               \
  X(accentIcon, 0xFF1E56D8, 0xFF6E9BFF)                 \
  X(button, 0xFF2B6BF3, 0xFF2B6BF3)                     \
  X(buttonHover, 0xFF1E56D8, 0xFF1E56D8)                \
  X(primaryForeground, 0xFFFFFFFF, 0xFFFFFFFF)          \
  X(hover, 0xFFF2F4F8, 0xFF1B2233)                      \
  X(secondary, 0xFFFFFFFF, 0xFF101420)                  \
  X(secondaryForeground, 0xFF0A0D14, 0xFFF3F6FC)        \
  X(muted, 0xFFF2F4F8, 0xFF171C29)                      \
  X(mutedForeground, 0xFF66707F, 0xFF8A93A8)            \
  X(iconForeground, 0xFF565D6D, 0xFFB4BCCE)             \
  X(panel, 0xFFF5F8FD, 0xFF161B28)                      \
  X(accent, 0xFFEAF1FE, 0xFF16233D)                     \
  X(accentForeground, 0xFF2B6BF3, 0xFF6E9BFF)           \
  X(destructive, 0xFFCF2828, 0xFFFF6262)                \
  X(destructiveButton, 0xFFCF2828, 0xFFCF2828)          \
  X(destructiveButtonHover, 0xFFB82020, 0xFFB82020)     \
  X(destructiveForeground, 0xFFFFFFFF, 0xFFFFFFFF)      \
  X(border, 0xFFE6E8EF, 0xFF1E2433)                     \
  X(borderStrong, 0xFFDBE3F1, 0xFF2C374B)               \
  X(input, 0xFFE6E8EF, 0xFF1E2433)                      \
  X(ring, 0xFF2B6BF3, 0xFF6E9BFF)                       \
  X(selection, 0xFFF4F8FF, 0xFF161F31)                  \
  X(barrier, 0x7A09111D, 0x7A09111D) /* 48 % opacity */ \
  X(header, 0xFFFBFBFD, 0xFF0B0E15)                     \
  X(selectedRow, 0xFFF4F8FF, 0xFF161F31)                \
  X(running, 0xFF0B8752, 0xFF45D497)                    \
  X(runningText, 0xFF0A7C48, 0xFF45D497)                \
  X(success, 0xFF0A7C48, 0xFF45D497)                    \
  X(runningForeground, 0xFFFFFFFF, 0xFF052E16)          \
  X(runningSurface, 0xFFE7F7EE, 0xFF12291F)             \
  X(restarting, 0xFFF0A020, 0xFFFFC25C)                 \
  X(restartingText, 0xFF956000, 0xFFFFC25C)             \
  X(destructiveSurface, 0xFFFFF1F1, 0xFF3B1D21)         \
  X(chart1, 0xFF2B6BF3, 0xFF6E9BFF)                     \
  X(chart2, 0xFF0BAA6B, 0xFF0BAA6B)                     \
  X(chart3, 0xFFD98B00, 0xFFD98B00)                     \
  X(chart4, 0xFFE54151, 0xFFE54151)                     \
  X(chart5, 0xFF8C54B2, 0xFF8C54B2)

struct AppPalette {
#define TOVIK_PALETTE_MEMBER(name, light, dark) QColor name;
  TOVIK_APP_PALETTE_FIELDS(TOVIK_PALETTE_MEMBER)
#undef TOVIK_PALETTE_MEMBER

  static const AppPalette& light();
  static const AppPalette& dark();

  // `base` on another canvas: canvas and header take the colour, canvasDim darkens it by 7 %,
  // and the three text colours are made readable on it. Everything else stays.
  static AppPalette withCanvas(const AppPalette& base, const QColor& canvas);

  // Field by field colour interpolation (0 gives a, 1 gives b).
  static AppPalette lerp(const AppPalette& a, const AppPalette& b, double t);

  // The border of the active source card on the home list.
  QColor activeHomeSourceBorder() const;

  friend bool operator==(const AppPalette&, const AppPalette&) = default;
};

struct AppPaletteField {
  const char* name;
  QColor AppPalette::*member;
};

// Every field in record order, for code that walks the palette (style sheets, tests).
std::span<const AppPaletteField> appPaletteFields();

// The field of that name, or null.
const AppPaletteField* findAppPaletteField(const QString& name);

// Channel-wise linear interpolation of alpha, red, green and blue.
QColor lerpColor(const QColor& a, const QColor& b, double t);

}  // namespace tovik
