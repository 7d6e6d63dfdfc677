#pragma once

// The rules of the small shared controls, as plain functions: latency badges and signal bars,
// the activity indicator's names, and the dashes of the dashed border.

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>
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
// The three bars of a W by H drawing: bar i from x = i·W/3, W/5 wide, from H − (i+1)·H/3 to H.
std::vector<QRectF> latencySignalBarRects(double width, double height);

// "Speed test" while latency tests run (when asked for), then "Data updates" while routing
// data downloads (when asked for).
QStringList activityNames(const AppLocalizations& l10n, bool showPinging, bool showDownloading, bool pinging,
                          bool downloading);

// The dashes along a contour of `length`: 4 drawn every 7 from its start, the last stopping at
// the end. Each pair is a start and an end distance.
std::vector<std::pair<double, double>> dashSegments(double length);

}  // namespace tovik
