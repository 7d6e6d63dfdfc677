#pragma once

// The rules of the small shared controls, as plain functions: latency badges and signal bars,
// the activity indicator's names, the dashes of the dashed border, and the switch's look.

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "l10n/app_localizations.h"
#include "pages/theme/app_palette.h"

namespace tovik {

// A delay that a badge shows: not negative and none of the tester's markers (9000, 10000, 11000).
bool latencyShown(int delay);
// 3 bars up to 300 ms, 2 up to 800 ms, 1 above.
int latencySignalBars(int delay);
// success for 3 bars, restartingText for 2, destructive for 1.
QColor latencySignalColor(const AppPalette& palette, int bars);
// The soft surface of a latency capsule follows its value's colour: green under a good value,
// amber under a slower one, and under the slowest blue (milliseconds) or red (signal bars).
QColor latencyPillSurface(const AppPalette& palette, int delay, bool signalBars);
// The three bars of a W by H drawing: bar i from x = i·W/3, W/5 wide, from H − (i+1)·H/3 to H.
std::vector<QRectF> latencySignalBarRects(double width, double height);

// "Speed test" while latency tests run (when asked for), then "Data updates" while routing
// data downloads (when asked for).
QStringList activityNames(const AppLocalizations& l10n, bool showPinging, bool showDownloading, bool pinging,
                          bool downloading);

// The dashes along a contour of `length`: 4 drawn every 7 from its start, the last stopping at
// the end. Each pair is a start and an end distance.
std::vector<std::pair<double, double>> dashSegments(double length);

// The track of a switch that is off: `borderStrong` taken towards `mutedForeground` until it
// stands out 3:1 from the card it lies on, so an off switch is seen as a control at all.
QColor appSwitchOffTrack(const AppPalette& palette);

// The switch drawn at `progress` of its way from off (0) to on (1): the kit's track is the off
// track above when off and `primary` (or the provider's tint) on, the thumb `primaryForeground`
// (made readable over the tint when on). A disabled switch is drawn faded.
struct AppSwitchLook {
  QColor track;
  QColor thumb;
  QRectF thumbRect;
};
inline constexpr int kAppSwitchWidth = 42;
inline constexpr int kAppSwitchHeight = 24;
inline constexpr int kAppSwitchInset = 2;
inline constexpr int kAppSwitchAnimationMs = 140;
AppSwitchLook appSwitchLook(const AppPalette& palette, const std::optional<QColor>& tint, double progress,
                            bool enabled);

}  // namespace tovik
