// The small shared controls: latency badges and bars, the activity indicator, the switch, the
// DNS field, the menu button and the dashed border.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>

#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "pages/shared/controls/node_latency.h"
#include "pages/shared/controls/small_control_rules.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/app_fonts.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/app_typography.h"
#include "pages/theme/color_contrast.h"
#include "pages/theme/color_manager.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "support/drawn_colours.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

// The colour of a value drawn over `surface` inside `box`: the pixel that stands furthest from
// the surface (the middle of a stroke, where the text's ink is drawn at full strength).
QColor inkDrawnIn(const QImage& picture, const QRect& box, const QColor& surface) {
  QColor ink = surface;
  int farthest = -1;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      const int distance = test::colourDistance(c, surface);
      if (distance > farthest) {
        farthest = distance;
        ink = c;
      }
    }
  }
  return ink;
}

// Which of the latency bands' colours (or the plain text colours) a drawn ink is nearest to: the
// ink of small antialiased digits is mixed with the surface, so it is told apart, not matched.
QColor nearestInk(const QColor& drawn, const AppPalette& p) {
  const QColor candidates[] = {p.success, p.restartingText, p.primaryHover, p.foreground, p.mutedForeground};
  QColor best = candidates[0];
  for (const QColor& candidate : candidates) {
    if (test::colourDistance(drawn, candidate) < test::colourDistance(drawn, best)) best = candidate;
  }
  return best;
}

TEST(SmallControls, LatencyRules) {
  const AppPalette& p = AppPalette::light();
  struct Case {
    int delay;
    bool shown;
    int bars;
    QColor colour;
  };
  const Case cases[] = {
      {0, true, 3, p.success},
      {300, true, 3, p.success},
      {301, true, 2, p.restartingText},
      {800, true, 2, p.restartingText},
      {801, true, 1, p.destructive},
      {-1, false, 0, {}},
      {9000, false, 0, {}},
      {10000, false, 0, {}},
      {11000, false, 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(latencyShown(c.delay), c.shown) << c.delay;
    if (!c.shown) continue;
    EXPECT_EQ(latencySignalBars(c.delay), c.bars) << c.delay;
    EXPECT_EQ(latencySignalColor(p, c.bars), c.colour) << c.delay;
  }
  // 400 ms: green text, but two bars.
  EXPECT_EQ(ColorManager::nodeLatency(p, 400), p.success);
  EXPECT_EQ(latencySignalBars(400), 2);

  const auto bars = latencySignalBarRects(20, 18);
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[0], QRectF(0, 12, 4, 6));
  EXPECT_EQ(bars[1], QRectF(20.0 / 3, 6, 4, 12));
  EXPECT_EQ(bars[2], QRectF(40.0 / 3, 0, 4, 18));
}

TEST(SmallControls, DashesAndActivityNames) {
  EXPECT_EQ(dashSegments(18), (std::vector<std::pair<double, double>>{{0, 4}, {7, 11}, {14, 18}}));
  EXPECT_EQ(dashSegments(16), (std::vector<std::pair<double, double>>{{0, 4}, {7, 11}, {14, 16}}));
  EXPECT_TRUE(dashSegments(0).empty());

  const auto& l10n = KitLocalizations::current();
  EXPECT_TRUE(activityNames(l10n, false, true, true, false).isEmpty());
  EXPECT_EQ(activityNames(l10n, false, true, true, true), QStringList{"Data updates"});
  EXPECT_EQ(activityNames(l10n, true, true, true, true), (QStringList{"Speed test", "Data updates"}));
}

TEST(SmallControls, DashedBorderWithoutWidthPaintsNothing) {
  QImage image(40, 30, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    paintDashedBorder(painter, QRectF(0, 0, 40, 30), 8, QPen(Qt::black, 0));
    paintDashedBorder(painter, QRectF(0, 0, 40, 30), 8, QPen(Qt::NoPen));
  }
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
  }
  {
    QPainter painter(&image);
    paintDashedBorder(painter, QRectF(0, 0, 40, 30), 8, QPen(Qt::black, 1));
  }
  int painted = 0;
  for (int x = 0; x < image.width(); ++x) painted += qAlpha(image.pixel(x, 0)) > 0 ? 1 : 0;
  EXPECT_GT(painted, 0);
  EXPECT_LT(painted, 40) << "the top edge is dashed, not solid";
}

// Latencies stand in a column at the rows' end: each digit takes one width in every weight the
// badge is drawn in, so "111 ms" is as wide as "888 ms" and a new value does not shift the row.
TEST(SmallControls, LatencyDigitsShareOneWidth) {
  registerAppFonts();
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
  for (const bool pill : {true, false}) {
    NodeLatency ones(111, pill);
    NodeLatency eights(888, pill);
    ones.ensurePolished();
    eights.ensurePolished();
    EXPECT_EQ(ones.font().families().value(0), AppFontFamily::tabularDigits) << pill;
    EXPECT_EQ(ones.sizeHint().width(), eights.sizeHint().width()) << pill;
    EXPECT_EQ(ones.value(), QStringLiteral("111 ms"));
  }
}

TEST(SmallControls, LatencyBadgeAndActivityFollowTheBus) {
  test::TempDir dir;
  PreferencesKey preferences(std::make_shared<PreferenceStore>(dir.file(QStringLiteral("preferences.json"))));
  AppEventBus bus(preferences);
  NodeLatency hidden(9000, false);
  EXPECT_EQ(hidden.sizeHint(), QSize(0, 0));
  EXPECT_TRUE(hidden.value().isEmpty());

  NodeLatency badge(400, true);
  EXPECT_EQ(badge.value(), "400 ms");
  test::runTask(bus.setLatencyDisplay(LatencyDisplay::signalBars));
  QCoreApplication::processEvents();
  ASSERT_NE(badge.signal(), nullptr);
  EXPECT_EQ(badge.signal()->objectName(), "latency-signal-2");
  EXPECT_TRUE(badge.value().isEmpty()) << "bars instead of the value";
  test::runTask(bus.setLatencyDisplay(LatencyDisplay::milliseconds));
  QCoreApplication::processEvents();
  EXPECT_EQ(badge.value(), "400 ms");
  EXPECT_EQ(badge.signal(), nullptr);

  AppActivityIndicator dataOnly(false, true);
  AppActivityIndicator both(true, true);
  bus.updatePinging(true);
  QCoreApplication::processEvents();
  EXPECT_FALSE(dataOnly.isShowing());
  EXPECT_EQ(both.names(), "Speed test");
  auto download = [&]() -> QCoro::Task<void> {
    co_await bus.trackDownload([&]() -> QCoro::Task<void> {
      QCoreApplication::processEvents();
      EXPECT_TRUE(dataOnly.isShowing());
      EXPECT_EQ(dataOnly.names(), "Data updates");
      EXPECT_EQ(both.names(), QString::fromUtf8("Speed test \u00b7 Data updates"));
      co_return;
    });
  };
  test::runTask(download());
  bus.updatePinging(false);
  QCoreApplication::processEvents();
  EXPECT_FALSE(both.isShowing());
}

// The app bar's activity ring: drawn 16 px in from the window's start side while a speed test
// runs, turning only then; with nothing running it is hidden and does not wake the UI thread.
TEST(SmallControls, TheActivityRingTurnsOnlyWhileAnActivityRuns) {
  test::TempDir dir;
  PreferencesKey preferences(std::make_shared<PreferenceStore>(dir.file(QStringLiteral("p.json"))));
  AppEventBus bus(preferences);
  for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
    SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
    QWidget bar;
    bar.setLayoutDirection(direction);
    auto* indicator = new AppActivityIndicator(true, false, &bar);
    indicator->resize(indicator->sizeHint());
    bar.resize(200, 40);
    bar.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_FALSE(indicator->isTurning());

    bus.updatePinging(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(indicator->isVisible());
    EXPECT_TRUE(indicator->isTurning());
    EXPECT_EQ(indicator->sizeHint(), QSize(48, 16));
    EXPECT_EQ(indicator->ringRect(), QRect(16, 0, 16, 16));
    // The ring is drawn there, and moves.
    const QImage drawn = indicator->grab(indicator->ringRect()).toImage();
    EXPECT_NE(drawn, indicator->grab(QRect(0, 0, 16, 16)).toImage()) << "no ring drawn";
    EXPECT_TRUE(test::waitUntil([&] { return indicator->grab(indicator->ringRect()).toImage() != drawn; }))
        << "the ring does not turn";

    bus.updatePinging(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_FALSE(indicator->isTurning());
  }
}

TEST(SmallControls, SwitchLookFollowsTheKitThemeAndTheTint) {
  const AppPalette& palette = AppPalette::light();
  const QColor tint(0x8A, 0x2B, 0xE2);
  struct Case {
    const char* what;
    std::optional<QColor> tint;
    double progress;
    QColor track;
    double thumbX;
  };
  const Case cases[] = {
      {"off", std::nullopt, 0.0, appSwitchOffTrack(palette), 2},
      {"on", std::nullopt, 1.0, palette.primary, 20},
      {"on with a provider tint", tint, 1.0, tint, 20},
      {"off with a tint keeps the kit's track", tint, 0.0, appSwitchOffTrack(palette), 2},
      {"beyond the ends is clamped", std::nullopt, 1.7, palette.primary, 20},
  };
  for (const Case& c : cases) {
    const AppSwitchLook look = appSwitchLook(palette, c.tint, c.progress, true);
    EXPECT_EQ(look.track.rgba(), c.track.rgba()) << c.what;
    EXPECT_EQ(look.thumbRect, QRectF(c.thumbX, 2, 20, 20)) << c.what;
  }
  EXPECT_EQ(appSwitchLook(palette, std::nullopt, 0.0, true).thumb.rgba(), palette.primaryForeground.rgba());
  EXPECT_EQ(appSwitchLook(palette, std::nullopt, 1.0, true).thumb.rgba(), palette.primaryForeground.rgba());
  const AppSwitchLook half = appSwitchLook(palette, std::nullopt, 0.5, true);
  EXPECT_EQ(half.thumbRect.x(), 11) << "half way along its travel";
  EXPECT_LT(appSwitchLook(palette, std::nullopt, 1.0, false).track.alphaF(), 1.0) << "a disabled switch is faded";
}

// An off switch, a latency capsule and their texts as the window draws them on a card, light
// and dark: the off track stands out 3:1 from the card (it is seen as a control), the capsule
// takes the surface of its value's colour with fully rounded ends, and its value reads 4.5:1.
TEST(SmallControls, OffSwitchesAndLatencyCapsulesReadOnTheirCard) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    AppTheme::apply(AppTheme::material(brightness, false, std::nullopt));
    const AppPalette& p = ColorManager::instance().palette();
    QWidget card;
    card.setAutoFillBackground(true);
    QPalette fill = card.palette();
    fill.setColor(QPalette::Window, p.card);
    card.setPalette(fill);
    card.resize(420, 80);
    auto* off = new AppSwitch(
        false, true, [](bool) {}, &card);
    off->move(10, 10);
    struct Badge {
      int delay;
      QColor surface;
    };
    QColor amber = p.restarting;
    amber.setAlphaF(0.16f);
    const Badge badges[] = {{120, p.runningSurface}, {640, composeOver(amber, p.card)}, {1500, p.accent}};
    std::vector<NodeLatency*> shown;
    int x = 80;
    for (const Badge& badge : badges) {
      auto* latency = new NodeLatency(badge.delay, true, &card);
      latency->move(x, 10);
      latency->adjustSize();
      x += latency->width() + 20;
      shown.push_back(latency);
    }
    card.show();
    QCoreApplication::processEvents();
    const QImage picture = card.grab().toImage();

    // The track between the thumb and the switch's far end.
    const QColor track = picture.pixelColor(off->x() + 34, off->y() + 12);
    EXPECT_GE(test::drawnContrast(track, p.card), 3.0) << track.name().toStdString();

    for (std::size_t i = 0; i < shown.size(); ++i) {
      NodeLatency* latency = shown[i];
      SCOPED_TRACE(badges[i].delay);
      const QRect box(latency->mapTo(&card, QPoint(0, 0)), latency->size());
      const QColor surface = test::dominantColour(picture, box);
      EXPECT_LE(test::colourDistance(surface, badges[i].surface), 2) << surface.name().toStdString();
      ASSERT_FALSE(latency->value().isEmpty());
      // The value is drawn in its band's colour, and that colour reads on the capsule.
      EXPECT_EQ(nearestInk(inkDrawnIn(picture, box, surface), p).rgba(), latency->ink().rgba());
      EXPECT_GE(test::drawnContrast(latency->ink(), surface), 4.5);
      // Fully rounded: near the corner, where a 10-px corner would still be filled, is the card.
      const int h = box.height();
      const QColor corner = picture.pixelColor(box.x() + int(h * 0.2), box.y() + int(h * 0.08));
      EXPECT_LE(test::colourDistance(corner, p.card), 24) << corner.name().toStdString();
    }
  }
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
}

// A list hands one badge from server to server: each new delay shows its own value in its own
// band's colour (light and dark), with the tooltip and the name a screen reader reads, on the
// same badge, and in the width of its digits.
TEST(SmallControls, ALatencyBadgeShowsEachNewDelayInPlace) {
  registerAppFonts();
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    AppTheme::apply(AppTheme::material(brightness, false, std::nullopt));
    const AppPalette& p = ColorManager::instance().palette();
    for (const bool pill : {true, false}) {
      SCOPED_TRACE(pill ? "capsule" : "bare");
      QWidget card;
      card.setAutoFillBackground(true);
      QPalette fill = card.palette();
      fill.setColor(QPalette::Window, p.card);
      card.setPalette(fill);
      card.resize(200, 60);
      auto* badge = new NodeLatency(120, pill, &card);
      badge->move(10, 10);
      card.show();
      struct Case {
        int delay;
        const char* value;
        const char* spoken;
        QColor ink;
      };
      const Case cases[] = {
          {640, "640 ms", "640 milliseconds", p.restartingText},
          {1500, "1500 ms", "1500 milliseconds", p.primaryHover},
          {0, "0 ms", "0 milliseconds", p.success},
          {480, "480 ms", "480 milliseconds", p.success},
      };
      for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        ASSERT_TRUE(badge->setDelay(c.delay)) << "shown in place";
        badge->adjustSize();
        QCoreApplication::processEvents();
        EXPECT_EQ(badge->value(), QString::fromUtf8(c.value));
        EXPECT_EQ(withoutDirectionMarks(badge->toolTip()), QString::fromUtf8(c.value));
        EXPECT_EQ(badge->accessibleName(), QString::fromUtf8(c.spoken));
        EXPECT_EQ(badge->ink().rgba(), c.ink.rgba());
        const QImage picture = card.grab().toImage();
        const QRect box(badge->pos(), badge->size());
        const QColor surface = test::dominantColour(picture, box);
        EXPECT_EQ(nearestInk(inkDrawnIn(picture, box, surface), p).rgba(), c.ink.rgba());
        NodeLatency fresh(c.delay, pill);
        fresh.ensurePolished();
        EXPECT_EQ(badge->sizeHint(), fresh.sizeHint()) << "as wide as a badge made for the value";
      }
      EXPECT_FALSE(badge->setDelay(9000)) << "an untested server shows no badge: the row hides it";
    }
  }
  AppTheme::apply(AppTheme::material(Brightness::light, false, std::nullopt));
}

// A latency value reads the same way in a right-to-left window ("80 ms", the number first): the
// badge is drawn exactly as in a left-to-right one.
TEST(SmallControls, ALatencyBadgeReadsTheSameInARightToLeftWindow) {
  registerAppFonts();
  for (const bool pill : {true, false}) {
    SCOPED_TRACE(pill ? "capsule" : "bare");
    QImage pictures[2];
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
      QGuiApplication::setLayoutDirection(direction);
      NodeLatency badge(80, pill);
      badge.adjustSize();
      pictures[direction == Qt::RightToLeft ? 1 : 0] = badge.grab().toImage();
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(pictures[0], pictures[1]);
  }
}

// The badge's tooltip is the value set in the window's direction: a badge handed a new delay, and
// one whose window turns right to left, give it the mark of that direction.
TEST(SmallControls, ALatencyBadgesTooltipFollowsTheDirection) {
  NodeLatency badge(80, true);
  EXPECT_EQ(badge.toolTip(), QStringLiteral("80 ms"));
  badge.setLayoutDirection(Qt::RightToLeft);
  EXPECT_EQ(badge.toolTip(), directedText(QStringLiteral("80 ms"), Qt::RightToLeft));
  EXPECT_NE(badge.toolTip(), QStringLiteral("80 ms")) << "marked right to left";
  ASSERT_TRUE(badge.setDelay(120));
  EXPECT_EQ(badge.toolTip(), directedText(QStringLiteral("120 ms"), Qt::RightToLeft));
  EXPECT_EQ(badge.accessibleName(), QStringLiteral("120 milliseconds"));
  badge.setLayoutDirection(Qt::LeftToRight);
  EXPECT_EQ(badge.toolTip(), QStringLiteral("120 ms"));
}

TEST(SmallControls, SwitchIsTheKitsSizeAndItsThumbTravelsAfterAChange) {
  AppSwitch toggle(false, true, [](bool) {});
  EXPECT_EQ(toggle.size(), QSize(42, 24));
  EXPECT_EQ(toggle.progress(), 0.0);
  toggle.click();
  EXPECT_LT(toggle.progress(), 1.0) << "the thumb moves, it does not jump";
  EXPECT_TRUE(test::waitUntil([&] { return toggle.progress() == 1.0; }));
  toggle.click();
  EXPECT_TRUE(test::waitUntil([&] { return toggle.progress() == 0.0; }));
}

TEST(SmallControls, RoundActionFillMovesToTheNewThemeGradually) {
  ColorManager& colors = ColorManager::instance();
  colors.setTheme(Brightness::light, std::nullopt);
  CircleAction action(QIcon(), "Add server", 38, 17, false, [] {});
  EXPECT_EQ(action.fill(), AppPalette::light().muted);
  colors.setTheme(Brightness::dark, std::nullopt);
  EXPECT_NE(action.fill(), AppPalette::dark().muted) << "the fill fades, it does not jump";
  EXPECT_TRUE(test::waitUntil([&] { return action.fill() == AppPalette::dark().muted; }));
  colors.setTheme(Brightness::light, std::nullopt);
  EXPECT_TRUE(test::waitUntil([&] { return action.fill() == AppPalette::light().muted; }));
}

TEST(SmallControls, SwitchFieldAndMenu) {
  AppSwitch listened(true, true, [](bool) {});
  AppSwitch unlistened(true, true, {});
  AppSwitch disabled(false, false, [](bool) {});
  EXPECT_TRUE(listened.isInteractive());
  EXPECT_FALSE(unlistened.isInteractive());
  EXPECT_FALSE(unlistened.isEnabled());
  EXPECT_FALSE(disabled.isInteractive());

  QStringList edits;
  DnsTextField field("DNS", "1.1.1.1", [&](QString text) { edits << text; });
  field.field()->setCursorPosition(3);
  field.update("1.1.1.1", true, std::nullopt);
  EXPECT_EQ(field.field()->cursorPosition(), 3) << "an echo leaves the caret alone";
  field.update("8.8.8.8", true, QString("Invalid address"));
  EXPECT_EQ(field.field()->text(), "8.8.8.8");
  EXPECT_FALSE(field.error()->isHidden());
  EXPECT_EQ(field.field()->layoutDirection(), Qt::LeftToRight);
  field.update("8.8.8.8", false, std::nullopt);
  EXPECT_TRUE(field.error()->isHidden());
  EXPECT_FALSE(field.field()->isEnabled());

  QList<QVariant> chosen;
  AppMenuButton menu(
      [](std::function<void()> toggle) {
        auto* button = new QPushButton("More");
        QObject::connect(button, &QPushButton::clicked, button, [toggle] { toggle(); });
        return button;
      },
      {{QVariant(1), "One"}, {std::nullopt, "Nothing"}, {QVariant(3), "Three"}}, [&](QVariant v) { chosen << v; });
  const auto actions = menu.menu()->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_FALSE(actions[1]->isEnabled());
  actions[1]->trigger();
  actions[2]->trigger();
  EXPECT_EQ(chosen, QList<QVariant>{QVariant(3)});
}

}  // namespace
}  // namespace tovik
