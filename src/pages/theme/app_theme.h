#pragma once

// The style layer: one palette and the text tokens become the window's QPalette and its one
// generated style sheet. Nothing else in the window sets a colour or a font size.
//
// Widgets choose their look through dynamic properties that the sheet answers:
//   textStyle  = a token name of AppTypography ("rowTitle"); textFont, set with it, is its font
//   colorRole  = a palette field for the text colour ("mutedForeground")
//   surface    = a palette field for the background ("card")
//   variant    = a button kind: primary (default), outline, destructive, secondary, ghost, text
//   kitRole    = a part of the kit (toast, confirmationDialog, appDialog, permissionDialog, ...)

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QString>
#include <optional>
#include <vector>

#include "pages/theme/app_layout.h"
#include "pages/theme/app_palette.h"
#include "pages/theme/color_manager.h"

namespace tovik {

struct ColorRoleValue {
  QString role;
  QColor color;
  friend bool operator==(const ColorRoleValue&, const ColorRoleValue&) = default;
};

struct AppThemeData {
  Brightness brightness = Brightness::light;
  bool compact = false;
  bool branded = false;
  double textScale = 1.0;
  AppPalette palette;
};

class AppTheme {
 public:
  // The theme for a brightness; without a palette the built-in one of that brightness (not
  // branded), with one that palette (branded).
  static AppThemeData material(Brightness brightness, bool compact, const std::optional<AppPalette>& palette,
                               double textScale = 1.0);

  // The toolkit colour scheme and the kit colour scheme, role by role.
  static std::vector<ColorRoleValue> colorScheme(const AppThemeData& theme);
  static std::vector<ColorRoleValue> shadColorScheme(Brightness brightness, const AppPalette& palette);
  static QColor colorSchemeRole(const AppThemeData& theme, const QString& role);

  // Sizes fixed as numbers rather than derived from the text.
  static double controlHeight(bool compact) { return compact ? 42 : 40; }
  static double regularButtonHeight(bool compact, double textScale);
  static double smallButtonHeight(double textScale);
  static double pageActionHeight(TargetPlatform platform);
  static double pageActionsShadHeight(TargetPlatform platform, double textScale);
  // The room at either side of a page action's text.
  static int pageActionSidePadding() { return 8; }
  static int appBarTitleSpacing(bool compact) { return compact ? 16 : 28; }
  static int appBarTitleSpacingForWidth(std::optional<double> windowWidth) {
    return appBarTitleSpacing(isCompactLayout(windowWidth));
  }

  // A colour at 52 % opacity composed over the card: how disabled buttons look.
  static QColor disabledBlend(const QColor& color, const AppPalette& palette);

  static QPalette qtPalette(const AppThemeData& theme);
  static QString styleSheet(const AppThemeData& theme);

  // Makes `theme` the look of the application: palette, style, sheet, default font and the
  // palette that ColorManager hands to screens.
  static void apply(const AppThemeData& theme);
};

// The barriers behind the kit's dialogs (not palette roles: they darken any palette alike).
struct AppBarrier {
  static QColor dialog() { return QColor(0, 0, 0, 204); }        // black at 80 %
  static QColor confirmation() { return QColor(0, 0, 0, 115); }  // black at 45 %
  static QColor none() { return QColor(0, 0, 0, 0); }
};

// "#rrggbb" or "rgba(r, g, b, a)" for a style sheet.
QString cssColor(const QColor& color);

}  // namespace tovik
