// The dialog button and the callout the dialogs are made of: the button's icon and its busy
// indicator in the icon's place, enabled by its action alone; the callout's icon and colours.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "pages/shared/controls/small_controls.h"
#include "pages/shared/dialog_parts.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/color_manager.h"
#include "support/drawn_colours.h"

namespace tovik {
namespace {

TEST(ConnectDialogButton, TheIconGivesWayToTheIndicatorWhileBusyAndTheActionAloneEnables) {
  struct Case {
    const char* name;
    std::optional<KitGlyph> icon;
    bool busy;
    bool action;
    bool iconShown;
    bool indicatorShown;
  };
  for (const Case& c : {Case{"icon", KitGlyph::trash, false, true, true, false},
                        Case{"icon, busy", KitGlyph::trash, true, true, false, true},
                        Case{"no icon", std::nullopt, false, true, false, false},
                        Case{"no icon, busy", std::nullopt, true, true, false, true},
                        Case{"busy, no action", KitGlyph::refresh, true, false, false, true}}) {
    int pressed = 0;
    ConnectDialogButton::Options options;
    options.label = QStringLiteral("Delete");
    options.icon = c.icon;
    options.busy = c.busy;
    options.destructive = true;
    if (c.action) options.action = [&pressed] { ++pressed; };
    ConnectDialogButton button(options);
    button.resize(button.sizeHint());
    button.show();
    EXPECT_EQ(button.isEnabled(), c.action) << c.name << ": busy changes only the content";
    EXPECT_EQ(button.isBusy(), c.busy) << c.name;
    // The ring turns in the icon's place, 16 px square, while busy.
    EXPECT_EQ(button.isTurning(), c.indicatorShown) << c.name;
    EXPECT_EQ(button.markRect().size(), c.iconShown || c.indicatorShown ? QSize(16, 16) : QSize(0, 0)) << c.name;
    EXPECT_EQ(button.glyph(), c.icon) << c.name;
    EXPECT_EQ(!button.buttonIcon().isNull() && !c.busy, c.iconShown) << c.name;
    EXPECT_EQ(button.label(), "Delete");
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(pressed, c.action ? 1 : 0) << c.name;
  }
}

// The label is drawn in its variant's colour on the button's fill, as its icon is: readable on
// the filled, destructive and outlined buttons, in both themes.
TEST(ConnectDialogButton, TheLabelReadsOnTheButtonsFill) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    AppTheme::apply(AppTheme::material(brightness, false, std::nullopt));
    for (const auto& [outlined, destructive] : {std::pair{false, false}, std::pair{false, true}, std::pair{true, false}}) {
      ConnectDialogButton::Options options;
      options.label = QStringLiteral("Delete and disconnect");
      options.icon = KitGlyph::trash;
      options.outlined = outlined;
      options.destructive = destructive;
      options.action = [] {};
      ConnectDialogButton button(options);
      button.resize(button.sizeHint());
      button.show();
      const QImage picture = button.grab().toImage();
      const double contrast =
          test::drawnContrast(test::textInk(button.labelWidget()), test::drawnBackground(button, &button, picture));
      EXPECT_GE(contrast, 4.5) << (outlined ? "outlined" : destructive ? "destructive" : "filled")
                               << (brightness == Brightness::light ? ", light" : ", dark");
    }
  }
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
}

TEST(ConnectCallout, DestructiveInTheErrorColoursPlainWithThePrimaryIcon) {
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  for (const bool destructive : {true, false}) {
    ConnectCallout callout(destructive ? KitGlyph::warning : KitGlyph::refresh, QStringLiteral("Will use: Tokyo"),
                           destructive);
    callout.resize(300, 60);
    callout.show();
    const AppPalette& p = ColorManager::instance().palette();
    callout.text()->ensurePolished();
    EXPECT_EQ(callout.text()->palette().color(callout.text()->foregroundRole()),
              destructive ? p.destructive : p.mutedForeground);
    EXPECT_EQ(callout.findChild<QLabel*>(QStringLiteral("callout-icon"))->size(), QSize(21, 21));
    // The panel's fill, at a corner's inside where no text is.
    const QImage picture = callout.grab().toImage();
    EXPECT_EQ(picture.pixelColor(4, callout.height() / 2), destructive ? p.destructiveSurface : p.muted);
  }
}

}  // namespace
}  // namespace tovik
