#include "pages/theme/app_theme.h"

#include <QSet>
#include <QStyleFactory>
#include <QTextStream>
#include <QToolTip>
#include <algorithm>
#include <array>

#include "pages/theme/app_style.h"
#include "pages/theme/focus_ring.h"
#include "pages/theme/app_typography.h"
#include "pages/theme/color_contrast.h"
#include "pages/theme/look_carriers.h"
#include "pages/theme/text_font_name.h"

namespace tovik {

namespace {

// How a role of a colour scheme is coloured: a palette field, or one of the few rules that
// depend on brightness or branding.
enum class Rule { field, onPrimary, onError, black, inversePrimary, transparent, readableCardText, destructiveText };

struct RoleRule {
  const char* role;
  QColor AppPalette::*field;
  Rule rule = Rule::field;
};

using P = AppPalette;

constexpr auto kMaterialRoles = std::to_array<RoleRule>({
    {"primary", &P::primary},
    {"onPrimary", &P::primaryForeground, Rule::onPrimary},
    {"primaryContainer", &P::accent},
    {"onPrimaryContainer", &P::accentForeground},
    {"primaryFixed", &P::button},
    {"primaryFixedDim", &P::accent},
    {"onPrimaryFixed", &P::primaryForeground},
    {"onPrimaryFixedVariant", &P::accentForeground},
    {"secondary", &P::secondary},
    {"onSecondary", &P::secondaryForeground},
    {"secondaryContainer", &P::muted},
    {"onSecondaryContainer", &P::secondaryForeground},
    {"secondaryFixed", &P::secondary},
    {"secondaryFixedDim", &P::muted},
    {"onSecondaryFixed", &P::secondaryForeground},
    {"onSecondaryFixedVariant", &P::mutedForeground},
    {"tertiary", &P::running},
    {"onTertiary", &P::runningForeground},
    {"tertiaryContainer", &P::runningSurface},
    {"onTertiaryContainer", &P::foreground},
    {"error", &P::destructive},
    {"onError", &P::destructiveForeground, Rule::onError},
    {"errorContainer", &P::destructiveSurface},
    {"onErrorContainer", &P::destructive},
    {"surface", &P::card},
    {"onSurface", &P::foreground},
    {"surfaceDim", &P::canvas},
    {"surfaceBright", &P::card},
    {"surfaceContainerLowest", &P::card},
    {"surfaceContainerLow", &P::canvas},
    {"surfaceContainer", &P::secondary},
    {"surfaceContainerHigh", &P::muted},
    {"surfaceContainerHighest", &P::accent},
    {"onSurfaceVariant", &P::mutedForeground},
    {"outline", &P::border},
    {"outlineVariant", &P::input},
    {"shadow", nullptr, Rule::black},
    {"scrim", &P::barrier},
    {"inverseSurface", &P::foreground},
    {"onInverseSurface", &P::canvas},
    {"inversePrimary", nullptr, Rule::inversePrimary},
    {"surfaceTint", nullptr, Rule::transparent},
});

constexpr auto kShadRoles = std::to_array<RoleRule>({
    {"background", &P::canvas},
    {"foreground", &P::foreground},
    {"card", &P::card},
    {"cardForeground", &P::foreground, Rule::readableCardText},
    {"popover", &P::popover},
    {"popoverForeground", &P::popoverForeground},
    {"primary", &P::primary},
    {"primaryForeground", &P::primaryForeground},
    {"secondary", &P::secondary},
    {"secondaryForeground", &P::secondaryForeground},
    {"muted", &P::muted},
    {"mutedForeground", &P::mutedForeground},
    {"accent", &P::accent},
    {"accentForeground", &P::accentForeground},
    {"destructive", &P::destructive},
    {"destructiveForeground", &P::destructiveForeground, Rule::destructiveText},
    {"border", &P::border},
    {"input", &P::input},
    {"ring", &P::ring},
    {"selection", &P::selection},
    {"chart1", &P::chart1},
    {"chart2", &P::chart2},
    {"chart3", &P::chart3},
    {"chart4", &P::chart4},
    {"chart5", &P::chart5},
    {"running", &P::running},
    {"runningText", &P::runningText},
    {"restarting", &P::restarting},
    {"restartingText", &P::restartingText},
});

QColor resolve(const RoleRule& rule, Brightness brightness, bool branded, const AppPalette& p) {
  const bool dark = brightness == Brightness::dark;
  switch (rule.rule) {
    case Rule::field: return p.*rule.field;
    case Rule::onPrimary: return dark && !branded ? p.canvas : p.primaryForeground;
    case Rule::onError: return dark ? p.canvas : p.destructiveForeground;
    case Rule::destructiveText: return dark ? p.canvas : p.destructiveForeground;
    case Rule::black: return QColor(0, 0, 0);
    case Rule::inversePrimary: return dark ? AppPalette::light().primary : AppPalette::dark().primary;
    case Rule::transparent: return QColor(0, 0, 0, 0);
    case Rule::readableCardText: {
      const std::array<QColor, 1> card{p.card};
      return readableBrandInk(p.foreground, card, 4.5);
    }
  }
  return {};
}

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(float(color.alphaF() * alpha));
  return color;
}

QString px(double value) { return QString::number(qRound(value)) + QStringLiteral("px"); }

// The ring of the outlined and secondary buttons.
constexpr double kButtonBorder = 1;
// Above and below a page action's text.
constexpr double kPageActionPaddingY = 6;

QString fontRule(const TextStyle& style, double textScale) {
  QString rule = QStringLiteral("font-size: %1; font-weight: %2;").arg(px(style.size * textScale)).arg(style.weight);
  if (style.family) rule += QStringLiteral(" font-family: \"%1\";").arg(*style.family);
  return rule;
}

}  // namespace

QString cssColor(const QColor& color) {
  const QColor c = color.toRgb();
  if (c.alpha() == 255) return c.name(QColor::HexRgb);
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

AppThemeData AppTheme::material(Brightness brightness, bool compact, const std::optional<AppPalette>& palette,
                                double textScale) {
  AppThemeData theme;
  theme.brightness = brightness;
  theme.compact = compact;
  theme.branded = palette.has_value();
  theme.textScale = textScale;
  theme.palette = palette.value_or(brightness == Brightness::light ? AppPalette::light() : AppPalette::dark());
  return theme;
}

std::vector<ColorRoleValue> AppTheme::colorScheme(const AppThemeData& theme) {
  std::vector<ColorRoleValue> scheme;
  for (const auto& rule : kMaterialRoles) {
    scheme.push_back({QString::fromLatin1(rule.role), resolve(rule, theme.brightness, theme.branded, theme.palette)});
  }
  return scheme;
}

std::vector<ColorRoleValue> AppTheme::shadColorScheme(Brightness brightness, const AppPalette& palette) {
  std::vector<ColorRoleValue> scheme;
  for (const auto& rule : kShadRoles) {
    scheme.push_back({QString::fromLatin1(rule.role), resolve(rule, brightness, true, palette)});
  }
  return scheme;
}

QColor AppTheme::colorSchemeRole(const AppThemeData& theme, const QString& role) {
  for (const auto& rule : kMaterialRoles) {
    if (role == QLatin1String(rule.role)) return resolve(rule, theme.brightness, theme.branded, theme.palette);
  }
  return {};
}

double AppTheme::regularButtonHeight(bool compact, double textScale) {
  return std::max(controlHeight(compact), AppTypography::control().size * textScale + 20);
}

double AppTheme::smallButtonHeight(double textScale) {
  return std::max(36.0, AppTypography::control().size * textScale);
}

double AppTheme::pageActionHeight(TargetPlatform platform) { return std::max(46.0, platformMinimumTapSize(platform)); }

double AppTheme::pageActionsShadHeight(TargetPlatform platform, double textScale) {
  return std::max(pageActionHeight(platform), AppTypography::pageAction().size * textScale * 2 + 12);
}

QColor AppTheme::disabledBlend(const QColor& color, const AppPalette& palette) {
  return composeOver(withAlpha(color, 0.52), palette.card);
}

QPalette AppTheme::qtPalette(const AppThemeData& theme) {
  const AppPalette& p = theme.palette;
  QPalette q;
  const auto both = [&q](QPalette::ColorRole role, const QColor& color) {
    q.setColor(QPalette::Active, role, color);
    q.setColor(QPalette::Inactive, role, color);
    q.setColor(QPalette::Disabled, role, color);
  };
  both(QPalette::Window, p.canvas);
  both(QPalette::WindowText, p.foreground);
  both(QPalette::Base, p.card);
  both(QPalette::AlternateBase, p.muted);
  both(QPalette::ToolTipBase, p.popover);
  both(QPalette::ToolTipText, p.popoverForeground);
  both(QPalette::PlaceholderText, p.mutedForeground);
  both(QPalette::Text, p.foreground);
  both(QPalette::Button, p.card);
  both(QPalette::ButtonText, p.foreground);
  both(QPalette::BrightText, p.primaryForeground);
  both(QPalette::Light, p.card);
  both(QPalette::Midlight, p.border);
  both(QPalette::Mid, p.borderStrong);
  both(QPalette::Dark, p.borderStrong);
  both(QPalette::Shadow, QColor(0, 0, 0, 30));
  both(QPalette::Highlight, p.selection);
  both(QPalette::HighlightedText, p.foreground);
  both(QPalette::Link, p.primary);
  both(QPalette::LinkVisited, p.primaryHover);
  const QColor disabledText = withAlpha(p.mutedForeground, 0.5);
  q.setColor(QPalette::Disabled, QPalette::Text, disabledText);
  q.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
  q.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
  return q;
}

QString AppTheme::styleSheet(const AppThemeData& theme) {
  const AppPalette& p = theme.palette;
  const double s = theme.textScale;
  const QString h = px(controlHeight(theme.compact));
  const auto c = [](const QColor& color) { return cssColor(color); };
  const QString control = fontRule(AppTypography::control(), s);
  const QString rowValue = fontRule(AppTypography::rowValue(), s);
  const QString supporting = fontRule(AppTypography::supporting(), s);
  QString sheet;
  QTextStream out(&sheet);
  // The rules of the looks that widgets carry as properties (look_carriers.h), each naming the
  // classes that carry it. They come first: naming a class outranks the `*` they had by one type
  // selector, and on equal rank the later rule wins, so every typed rule that outranked them
  // still does. `look` gives the selector of one look.
  QString lookRules;
  QTextStream looks(&lookRules);
  const auto look = [](const char* property, const char* value, const char* suffix = "") {
    return lookSelector(QLatin1String(property), QLatin1String(value), QLatin1String(suffix));
  };

  // Defaults: the body text of the toolkit theme on the canvas.
  const QString families =
      QStringLiteral("\"%1\", \"%2\"")
          .arg(AppFontFamily::sans, AppFontFamily::chineseFallback().join(QStringLiteral("\", \"")));
  out << "QWidget { font-family: " << families << "; " << rowValue << " color: " << c(p.foreground)
      << "; selection-background-color: " << c(p.selection) << "; selection-color: " << c(p.foreground) << "; }\n";
  out << "QMainWindow, QDialog { background-color: " << c(p.canvas) << "; }\n";
  looks << look("kitRole", "page") << " { background-color: " << c(p.canvas) << "; }\n";
  out << "QToolTip { background-color: " << c(p.popover) << "; color: " << c(p.popoverForeground)
      << "; border: 1px solid " << c(p.border)
      << "; border-radius: 6px; padding: 4px 8px; margin: " << TooltipShadow::marginTop << "px "
      << TooltipShadow::marginSide << "px " << TooltipShadow::marginBottom << "px " << TooltipShadow::marginSide
      << "px; " << supporting << " }\n";

  // Filled (primary) buttons.
  out << "QPushButton { background-color: " << c(p.button) << "; color: " << c(p.primaryForeground)
      << "; border: none; border-radius: 7px; min-height: " << h << "; min-width: " << h << "; padding: 0px 15px; "
      << control << " }\n";
  out << "QPushButton:hover { background-color: " << c(p.buttonHover) << "; }\n";
  out << "QPushButton:disabled { background-color: " << c(disabledBlend(p.button, p))
      << "; color: " << c(disabledBlend(p.primaryForeground, p)) << "; }\n";
  // Outlined buttons.
  out << "QPushButton[variant=\"outline\"] { background-color: " << c(p.card) << "; color: " << c(p.foreground)
      << "; border: " << px(kButtonBorder) << " solid " << c(p.input) << "; }\n";
  out << "QPushButton[variant=\"outline\"]:hover { background-color: " << c(p.hover)
      << "; border-color: " << c(p.borderStrong) << "; }\n";
  out << "QPushButton[variant=\"outline\"]:disabled { background-color: " << c(p.card)
      << "; color: " << c(p.mutedForeground) << "; }\n";
  // Destructive, secondary, ghost and text buttons.
  out << "QPushButton[variant=\"destructive\"] { background-color: " << c(p.destructiveButton)
      << "; color: " << c(p.destructiveForeground) << "; }\n";
  out << "QPushButton[variant=\"destructive\"]:hover { background-color: " << c(p.destructiveButtonHover) << "; }\n";
  out << "QPushButton[variant=\"destructive\"]:disabled { background-color: "
      << c(disabledBlend(p.destructiveButton, p)) << "; }\n";
  out << "QPushButton[variant=\"secondary\"] { background-color: " << c(p.secondary)
      << "; color: " << c(p.secondaryForeground) << "; border: " << px(kButtonBorder) << " solid " << c(p.border)
      << "; }\n";
  out << "QPushButton[variant=\"secondary\"]:hover { background-color: " << c(p.hover) << "; }\n";
  out << "QPushButton[variant=\"ghost\"] { background-color: transparent; color: " << c(p.foreground) << "; }\n";
  out << "QPushButton[variant=\"ghost\"]:hover { background-color: " << c(p.hover) << "; }\n";
  out << "QPushButton[variant=\"text\"] { background-color: transparent; color: " << c(p.primary) << "; }\n";
  out << "QPushButton[variant=\"text\"]:hover { color: " << c(p.primaryHover) << "; }\n";
  out << "QPushButton[variant=\"text\"]:disabled { color: " << c(disabledBlend(p.primary, p)) << "; }\n";
  // Pill-shaped confirm buttons and the taller page-action buttons.
  // Pills: the radius of 24 is clamped to half the button's height.
  out << "QPushButton[shape=\"pill\"] { border-radius: " << px(std::min(24.0, controlHeight(theme.compact) / 2))
      << "; }\n";
  // Dialog actions: their minimum height (which includes the padding) is set by the dialog.
  out << "QPushButton[kitRole=\"dialogAction\"] { padding: 10px 16px; min-height: 0px; }\n";
  // Page actions (the buttons of a narrow window's action bar) are the page-action height in all.
  // A sheet's min-height counts the content only: the padding, and the ring of the variants that
  // have one, come off it.
  const double pageActionContent = pageActionHeight(currentTargetPlatform()) - 2 * kPageActionPaddingY;
  out << "QPushButton[actionSize=\"pageAction\"] { " << fontRule(AppTypography::pageAction(), s)
      << " min-height: " << px(pageActionContent) << "; min-width: 0px; padding: " << px(kPageActionPaddingY) << " "
      << px(pageActionSidePadding()) << "; }\n";
  out << "QPushButton[actionSize=\"pageAction\"][variant=\"outline\"], "
      << "QPushButton[actionSize=\"pageAction\"][variant=\"secondary\"] { min-height: "
      << px(pageActionContent - 2 * kButtonBorder) << "; }\n";

  // The setup screens' buttons: the label sits in a layout inside the button (so that a progress
  // indicator can precede it); a disabled filled one is drawn in `border` and `mutedForeground`
  // at 70 %.
  out << "QPushButton[kitRole=\"setupAction\"] { padding: 0px; min-height: 0px; min-width: 0px; }\n";
  out << "QPushButton[kitRole=\"setupAction\"]:disabled { background-color: " << c(withAlpha(p.border, 0.7)) << "; }\n";
  out << "QPushButton[kitRole=\"setupAction\"][variant=\"outline\"]:disabled, "
      << "QPushButton[kitRole=\"setupAction\"][variant=\"text\"]:disabled { background-color: transparent; }\n";
  out << "QPushButton[kitRole=\"setupAction\"] QWidget { color: " << c(p.primaryForeground) << "; }\n";
  out << "QPushButton[kitRole=\"setupAction\"] QWidget:disabled { color: " << c(withAlpha(p.mutedForeground, 0.7))
      << "; }\n";
  out << "QPushButton[kitRole=\"setupAction\"][variant=\"outline\"] QWidget { color: " << c(p.foreground) << "; }\n";
  out << "QPushButton[kitRole=\"setupAction\"][variant=\"text\"] QWidget { color: " << c(p.primary) << "; }\n";
  out << "QPushButton[kitRole=\"setupAction\"][variant=\"outline\"] QWidget:disabled, "
      << "QPushButton[kitRole=\"setupAction\"][variant=\"text\"] QWidget:disabled { color: " << c(p.mutedForeground)
      << "; }\n";
  // The settings select: a box in `card` ringed with `border`, its label at the start.
  out << "QPushButton[kitRole=\"settingSelect\"] { background-color: " << c(p.card) << "; color: " << c(p.foreground)
      << "; border: 1px solid " << c(p.border) << "; border-radius: 7px; padding: 6px 10px; min-height: 24px; "
      << "min-width: 0px; text-align: left; " << fontRule(AppTypography::settingsSelect(), s) << " }\n";
  out << "QPushButton[kitRole=\"settingSelect\"]:disabled { background-color: " << c(p.card)
      << "; color: " << c(disabledBlend(p.foreground, p)) << "; }\n";
  // A select's list: room for the current choice's check at the start of every entry, and as
  // much at its end, so the labels line up in either direction.
  out << "QMenu[kitRole=\"selectList\"]::item { padding: 8px 36px; }\n";
  // The latency capsule: fully rounded ends (its height is the text's plus 4 px above and below).
  looks << look("kitRole", "latencyPill") << " { border-radius: 10px; }\n";
  // The welcome step's privacy link: underlined, no inner inset, at least 38 px high.
  out << "QPushButton[kitRole=\"setupLink\"] { padding: 0px; min-height: 38px; min-width: 0px; "
      << "text-decoration: underline; }\n";

  // Icon buttons (the dialogs' close buttons among them).
  out << "QToolButton { background-color: transparent; color: " << c(p.foreground)
      << "; border: none; border-radius: 7px; min-height: " << h << "; min-width: " << h << "; }\n";
  out << "QToolButton:hover { background-color: " << c(p.hover) << "; }\n";
  // Keyboard focus on any button is the focus ring around it (focus_ring.h), never a fill that
  // would make the focused button look chosen.
  out << "QToolButton:disabled { color: " << c(p.mutedForeground) << "; }\n";

  // Text inputs and drop-down fields.
  out << "QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox { background-color: " << c(p.card)
      << "; color: " << c(p.foreground) << "; border: 1px solid " << c(p.input)
      << "; border-radius: 7px; padding: 10px 12px; " << rowValue << " }\n";
  out << "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QComboBox:focus { border-color: "
      << c(p.ring) << "; }\n";
  out << "QLineEdit[error=\"true\"], QPlainTextEdit[error=\"true\"], QLineEdit[invalid=\"true\"], "
      << "QPlainTextEdit[invalid=\"true\"] { border-color: " << c(p.destructive) << "; }\n";
  out << "QLineEdit:disabled, QComboBox:disabled { color: " << c(p.mutedForeground) << "; }\n";
  out << "QComboBox::drop-down { border: none; width: 24px; }\n";
  out << "QComboBox QAbstractItemView { background-color: " << c(p.popover) << "; color: " << c(p.popoverForeground)
      << "; border: 1px solid " << c(p.border) << "; selection-background-color: " << c(p.hover)
      << "; selection-color: " << c(p.popoverForeground) << "; outline: none; }\n";

  // Menus.
  out << "QMenu { background-color: " << c(p.popover) << "; color: " << c(p.popoverForeground) << "; border: 1px solid "
      << c(p.border) << "; border-radius: 7px; padding: 4px; }\n";
  out << "QMenu::item { padding: 8px 12px; border-radius: 7px; background-color: transparent; }\n";
  out << "QMenu::item:selected { background-color: " << c(p.hover) << "; }\n";
  out << "QMenu::item:disabled { color: " << c(p.mutedForeground) << "; }\n";
  out << "QMenu::separator { height: 1px; background: " << c(p.border) << "; margin: 4px 0px; }\n";

  // Tabs.
  out << "QTabWidget::pane { border: none; border-top: 1px solid " << c(p.border) << "; }\n";
  out << "QTabBar::tab { background: transparent; color: " << c(p.mutedForeground)
      << "; font-weight: 600; padding: 8px 14px; border: none; border-bottom: 2px solid transparent; }\n";
  out << "QTabBar::tab:selected { color: " << c(p.primary) << "; border-bottom-color: " << c(p.primary) << "; }\n";
  out << "QTabBar::tab:hover { background: " << c(withAlpha(p.accent, 0.72)) << "; }\n";

  // Progress, lists, scroll bars, dividers.
  out << "QProgressBar { background-color: " << c(p.muted) << "; border: none; border-radius: 3px; max-height: 6px; "
      << "color: transparent; }\n";
  out << "QProgressBar::chunk { background-color: " << c(p.primary) << "; border-radius: 3px; }\n";
  // Sliders: the track of a switch that is off (readable on the card), its filled part and a
  // round handle in the primary colour.
  const QColor restingTrack = readableMix(p.borderStrong, p.mutedForeground, p.card, 3.0);
  out << "QSlider { min-height: 24px; background: transparent; }\n";
  out << "QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: " << c(restingTrack) << "; }\n";
  out << "QSlider::add-page:horizontal { height: 4px; border-radius: 2px; background: " << c(restingTrack) << "; }\n";
  out << "QSlider::sub-page:horizontal { height: 4px; border-radius: 2px; background: " << c(p.primary) << "; }\n";
  out << "QSlider::handle:horizontal { width: 14px; height: 14px; margin: -7px 0px; border-radius: 9px; background: "
      << c(p.primaryForeground) << "; border: 2px solid " << c(p.primary) << "; }\n";
  out << "QSlider::sub-page:horizontal:disabled { background: " << c(disabledBlend(p.primary, p)) << "; }\n";
  // Right to left the filled part is the right one (setFillFromReadingStart marks such sliders).
  out << "QSlider[rightToLeft=\"true\"]::sub-page:horizontal { background: " << c(restingTrack) << "; }\n";
  out << "QSlider[rightToLeft=\"true\"]::add-page:horizontal { background: " << c(p.primary) << "; }\n";
  out << "QSlider::handle:horizontal:disabled { border-color: " << c(disabledBlend(p.primary, p)) << "; }\n";
  out << "QListView, QTreeView, QTableView { background-color: " << c(p.card) << "; border: 1px solid " << c(p.border)
      << "; border-radius: 8px; outline: none; }\n";
  out << "QListView::item, QTreeView::item { padding: 6px; color: " << c(p.foreground) << "; }\n";
  out << "QListView::item:hover, QTreeView::item:hover { background-color: " << c(p.hover) << "; }\n";
  out << "QListView::item:selected, QTreeView::item:selected { background-color: " << c(p.selectedRow)
      << "; color: " << c(p.foreground) << "; }\n";
  out << "QScrollArea { background: transparent; border: none; }\n";
  out << "QScrollArea > QWidget > QWidget { background: transparent; }\n";
  out << "QScrollBar:vertical { background: transparent; width: 10px; margin: 0px; }\n";
  out << "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0px; }\n";
  out << "QScrollBar::handle { background: " << c(p.borderStrong) << "; border-radius: 5px; min-height: 24px; "
      << "min-width: 24px; }\n";
  out << "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }\n";
  out << "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n";
  out << "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: " << c(p.border) << "; }\n";

  // Check boxes and radios: the indicators are drawn by the style; the labels follow the body.
  out << "QCheckBox, QRadioButton { spacing: 8px; background: transparent; }\n";

  // Cards and the app bar.
  looks << look("kitRole", "card") << " { background-color: " << c(p.card) << "; border: 1px solid " << c(p.border)
        << "; border-radius: 8px; }\n";
  // Soft panels without an outline: the light success tint of a finished step, and the neutral fill.
  looks << look("kitRole", "successPanel") << " { background-color: " << c(p.runningSurface)
        << "; border: none; border-radius: 8px; }\n";
  looks << look("kitRole", "neutralPanel") << " { background-color: " << c(p.muted)
        << "; border: none; border-radius: 8px; }\n";
  looks << look("kitRole", "appBar") << " { background-color: " << c(p.header)
        << "; border: none; border-bottom: 1px solid " << c(p.border) << "; }\n";

  // The feedback kit: toasts and the three kinds of dialog.
  looks << look("kitRole", "toast") << " { background-color: " << c(p.popover) << "; border: 1px solid " << c(p.border)
        << "; border-radius: 8px; }\n";
  looks << look("kitRole", "confirmationDialog") << " { background-color: " << c(p.card) << "; border: 1px solid "
        << c(p.border) << "; border-radius: 8px; }\n";
  looks << look("kitRole", "confirmationDialog", "[square=\"true\"]") << " { border-radius: 0px; }\n";
  looks << look("kitRole", "permissionDialog") << " { background-color: " << c(p.popover) << "; border: 1px solid "
        << c(p.border) << "; border-radius: 8px; }\n";
  looks << look("kitRole", "appDialog") << " { background-color: " << c(p.canvas) << "; border: 1px solid "
        << c(p.border) << "; border-radius: 8px; }\n";
  looks << look("kitRole", "appDialog", "[square=\"true\"]") << " { border-radius: 0px; }\n";
  // The page's bottom action bar and the reconnect question's note sit on the surface beneath
  // them; the round actions paint themselves.
  looks << look("kitRole", "actionBar") << ", " << look("kitRole", "callout")
        << " { background-color: transparent; }\n";
  // Round actions keep the size they are given; the small icon actions of card headers are 32 px.
  looks << look("kitRole", "circleAction") << " { border: none; padding: 0px; min-width: 0px; min-height: 0px; }\n";
  looks << look("kitRole", "smallAction") << " { padding: 0px; min-width: 32px; min-height: 32px; max-width: 32px; "
        << "max-height: 32px; }\n";
  // The routing screens' framed control group and their borderless search field.
  looks << look("kitRole", "controlFrame") << " { background-color: " << c(p.card) << "; border: 1px solid "
        << c(p.border) << "; border-radius: 7px; }\n";
  out << "QLineEdit[kitRole=\"searchField\"] { background-color: transparent; border: none; padding: 0px; }\n";
  // Warning callouts with the error tint, and the read-only field of a text to share.
  looks << look("kitRole", "errorCallout") << " { background-color: " << c(p.destructiveSurface)
        << "; color: " << c(p.destructive) << "; border-radius: 8px; padding: 14px; }\n";
  looks << look("kitRole", "shareLink") << " { background-color: " << c(p.muted) << "; color: " << c(p.foreground)
        << "; border: 1px solid " << c(p.border) << "; border-radius: 7px; padding: 11px 12px; }\n";
  looks << look("kitRole", "shareLink", ":focus") << " { border-color: " << c(p.primary) << "; }\n";
  looks << look("kitRole", "closeButton") << " { color: " << c(p.mutedForeground)
        << "; min-width: 0px; min-height: 0px; "
        << "padding: 0px; }\n";

  // Small rounded status badges: neutral, and in the error colours.
  looks << look("kitRole", "neutralBadge") << " { background-color: " << c(p.muted)
        << "; color: " << c(p.mutedForeground) << "; border-radius: 9px; padding: 1px 8px; }\n";
  looks << look("kitRole", "errorBadge") << " { background-color: " << c(p.destructiveSurface)
        << "; color: " << c(p.destructive) << "; border-radius: 9px; padding: 1px 8px; }\n";

  // A provider's action chips: stadium-shaped (fully rounded at their 28-pixel height) on the
  // accent colour with a border.
  looks << look("kitRole", "actionChip") << " { background-color: " << c(p.accent)
        << "; color: " << c(p.accentForeground) << "; border: 1px solid " << c(p.border)
        << "; border-radius: 14px; padding: 0px 12px; min-height: 26px; "
        << "max-height: 26px; }\n";
  looks << look("kitRole", "actionChip", ":hover") << " { border-color: " << c(p.borderStrong) << "; }\n";

  // Views that show flag emoji fall back to the application's flag font.
  looks << look("emojiFallback", "true") << " { font-family: " << families << ", \"" << AppFontFamily::flags
        << "\"; }\n";

  // Palette roles that widgets name, then the text tokens (these win over the defaults above).
  for (const auto& field : appPaletteFields()) {
    looks << look("colorRole", field.name) << " { color: " << c(p.*field.member) << "; }\n";
    looks << look("surface", field.name) << " { background-color: " << c(p.*field.member) << "; }\n";
  }
  // One rule per font, not per token: tokens of one size, weight and family share it.
  QSet<QString> fonts;
  for (const auto& token : AppTypography::all()) {
    const QString font = textFontName(*token.style);
    if (fonts.contains(font)) continue;
    fonts.insert(font);
    looks << lookSelector(QStringLiteral("textFont"), font) << " { " << fontRule(*token.style, s) << " }\n";
  }
  // Numbers in columns: the tabular-digit family first, which holds only digits, so every other
  // character falls through to the token's family.
  looks << look("tabularDigits", "true") << " { font-family: \"" << AppFontFamily::tabularDigits << "\", " << families
        << "; }\n";
  // Code, configuration text and logs: the kit's monospace family over any token's family.
  looks << look("monospace", "true") << " { font-family: \"" << AppFontFamily::mono << "\"; }\n";
  looks.flush();
  out.flush();
  return lookRules + sheet;
}

void AppTheme::apply(const AppThemeData& theme) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  auto* style = qobject_cast<AppStyle*>(QApplication::style());
  if (!style) {
    style = new AppStyle();
    QApplication::setStyle(style);
  }
  style->setTheme(theme);
  const QPalette palette = qtPalette(theme);
  QApplication::setPalette(palette);
  QToolTip::setPalette(palette);
  QApplication::setFont(AppTypography::font(AppTypography::rowValue()));
  app->setStyleSheet(styleSheet(theme));
  FocusRing::install();
  // A palette in between two themes is handed on as it is, like a branded one.
  const AppPalette& builtIn = theme.brightness == Brightness::light ? AppPalette::light() : AppPalette::dark();
  const bool own = theme.branded || theme.palette != builtIn;
  ColorManager::instance().setTheme(theme.brightness, own ? std::optional<AppPalette>(theme.palette) : std::nullopt);
}

}  // namespace tovik
