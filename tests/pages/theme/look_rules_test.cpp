/*
 * Checks the style sheet that AppTheme builds and what it does to real widgets. One test reads the
 * generated sheet as text, line by line, and needs no widget. Another applies a theme to the
 * application, polishes freshly made widgets and reads back the fonts and colours the sheet gave
 * them. The last asks carriesLook and lookSelector directly which widgets a property value styles
 * and how its selector is spelled. The sheet belongs to the whole application, so it must be
 * applied before a widget's font or palette is read.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <array>
#include <functional>
#include <memory>

#include "pages/shared/controls/node_latency.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/app_typography.h"
#include "pages/theme/look_carriers.h"
#include "pages/theme/style_roles.h"

namespace tovik {
namespace {

// Qt tries a rule whose subject names no class on every widget it styles; the sheet has a few
// hundred look rules, so none of its rules may leave the subject open.
TEST(LookRules, EveryRuleNamesTheClassOfItsSubject) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    const QString sheet = AppTheme::styleSheet(AppTheme::material(brightness, false, std::nullopt));
    for (const QString& line : sheet.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      // Relies on the sheet's layout: one rule to a line, with its selectors before " {" and
      // separated by ", ". From "QLabel, QWidget QFrame { ... }" this leaves "QLabel" and "QWidget
      // QFrame". A line without " {" would be taken whole, because left(-1) returns the full
      // string.
      const QString selectors = line.left(line.indexOf(QStringLiteral(" {")));
      for (const QString& selector : selectors.split(QStringLiteral(", "))) {
        // The subject is the last space-separated part, the widget the rule really styles.
        // "QWidget QFrame" gives "QFrame", so an ancestor may stay open while a subject starting
        // with "*" or "[" fails.
        const QString subject = selector.section(QLatin1Char(' '), -1);
        EXPECT_FALSE(subject.startsWith(QLatin1Char('*')) || subject.startsWith(QLatin1Char('[')))
            << selector.toStdString();
      }
    }
  }
}

// A font may carry its name in the family list or only as a single family; the list wins when it
// has entries.
QString firstFamily(const QFont& font) { return font.families().isEmpty() ? font.family() : font.families().first(); }

// The looks reach widgets of the classes that carry them through the applied sheet, a
// namespaced carrier among them, and the typed rules that outranked a look still do.
TEST(LookRules, LooksReachTheirCarriersAndTypedRulesStillWin) {
  const AppThemeData theme = AppTheme::material(Brightness::light, false, std::nullopt);
  AppTheme::apply(theme);
  const AppPalette& p = theme.palette;

  struct FontCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    int pixelSize;
  };
  // The first three rows put the same token on different classes, so one missing from the sheet's
  // selectors shows up as a wrong size. The badge sets its own style, which is why its size comes
  // from serverLatency and not from pageTitle.
  const std::array<FontCase, 4> fonts{{
      {"label",
       [] {
         auto w = std::make_unique<QLabel>(QStringLiteral("A"));
         setTextStyle(w.get(), TextToken::pageTitle);
         return std::unique_ptr<QWidget>(std::move(w));
       },
       31},
      {"push button",
       [] {
         auto w = std::make_unique<QPushButton>(QStringLiteral("A"));
         setTextStyle(w.get(), TextToken::pageTitle);
         return std::unique_ptr<QWidget>(std::move(w));
       },
       31},
      {"line edit",
       [] {
         auto w = std::make_unique<QLineEdit>();
         setTextStyle(w.get(), TextToken::pageTitle);
         return std::unique_ptr<QWidget>(std::move(w));
       },
       31},
      {"latency badge", [] { return std::unique_ptr<QWidget>(std::make_unique<NodeLatency>(120, false)); },
       int(AppTypography::serverLatency().size)},
  }};
  for (const auto& c : fonts) {
    const auto widget = c.make();
    // These widgets are never shown, and Qt applies the sheet when a widget is polished. Without
    // this call the font read next would not yet carry the look.
    widget->ensurePolished();
    EXPECT_EQ(widget->font().pixelSize(), c.pixelSize) << c.name;
  }
  NodeLatency latency(120, false);
  latency.ensurePolished();
  // NodeLatency lives in a namespace, so this also proves that its specially spelled selector
  // matches the class.
  EXPECT_EQ(firstFamily(latency.font()), AppFontFamily::tabularDigits);

  struct ColourCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    QColor expected;
  };
  // Both factories set nothing but the colour role, so the colour read back results from the
  // sheet's rules competing with each other.
  const auto button = [](ColorRole colour) {
    auto w = std::make_unique<QPushButton>(QStringLiteral("A"));
    setColorRole(w.get(), colour);
    return std::unique_ptr<QWidget>(std::move(w));
  };
  const auto toolButton = [](ColorRole colour) {
    auto w = std::make_unique<QToolButton>();
    setColorRole(w.get(), colour);
    return std::unique_ptr<QWidget>(std::move(w));
  };
  // Group and role say which palette entry to read. The Disabled entries are filled in by
  // polishing too, so the last two rows read them from widgets that are still enabled. There the
  // typed disabled rule must win: a destructive button shows the blended primaryForeground, not
  // the destructive colour.
  const std::array<ColourCase, 4> colours{{
      {"label",
       [] {
         auto w = std::make_unique<QLabel>(QStringLiteral("A"));
         setColorRole(w.get(), ColorRole::destructive);
         return std::unique_ptr<QWidget>(std::move(w));
       },
       QPalette::Active, QPalette::WindowText, p.destructive},
      {"button over the plain button rule", [&] { return button(ColorRole::destructive); }, QPalette::Active,
       QPalette::ButtonText, p.destructive},
      {"disabled button rule over the look", [&] { return button(ColorRole::destructive); }, QPalette::Disabled,
       QPalette::ButtonText, AppTheme::disabledBlend(p.primaryForeground, p)},
      {"disabled tool button rule over the look", [&] { return toolButton(ColorRole::primary); }, QPalette::Disabled,
       QPalette::ButtonText, p.mutedForeground},
  }};
  for (const auto& c : colours) {
    const auto widget = c.make();
    widget->ensurePolished();
    EXPECT_EQ(widget->palette().color(c.group, c.role), c.expected) << c.name;
  }
}

TEST(LookRules, CarriersOfALook) {
  QWidget plain;
  QLabel label;
  QPushButton push;
  QFrame frame;
  struct Case {
    const char* name;
    QWidget* widget;
    const char* property;
    const char* value;
    bool carried;
  };
  // The same value can be carried by one class and not by another: a label carries latencyPill and
  // a push button does not. A text token misses the plain QWidget, yet "card" reaches it. The last
  // row asks about a property that is no look at all, for which the answer is true.
  const std::array<Case, 8> cases{{
      {"label text token", &label, "textStyle", "pageTitle", true},
      {"button text token", &push, "textStyle", "pageTitle", true},
      {"plain widget text token", &plain, "textStyle", "pageTitle", false},
      {"plain frame text colour", &frame, "colorRole", "primary", true},
      {"plain widget card", &plain, "kitRole", "card", true},
      {"label latency capsule", &label, "kitRole", "latencyPill", true},
      {"button latency capsule", &push, "kitRole", "latencyPill", false},
      {"not a look", &plain, "variant", "outline", true},
  }};
  for (const auto& c : cases) {
    EXPECT_EQ(carriesLook(c.widget, QLatin1String(c.property), QLatin1String(c.value)), c.carried) << c.name;
  }
  // Qt style sheets write the "::" of a namespaced class as "--", because a colon would start a
  // pseudo-state.
  EXPECT_EQ(lookSelector(QStringLiteral("tabularDigits"), QStringLiteral("true")),
            QStringLiteral("tovik--NodeLatency[tabularDigits=\"true\"]"));
  // The third argument is appended as it stands, so an extra condition has to bring its own
  // brackets.
  EXPECT_EQ(lookSelector(QStringLiteral("kitRole"), QStringLiteral("appDialog"), QStringLiteral("[square=\"true\"]")),
            QStringLiteral("QWidget[kitRole=\"appDialog\"][square=\"true\"]"));
}

}  // namespace
}  // namespace tovik
