/*
 * Turns latency values, activity flags and a switch's progress into colours, rectangles, names and
 * distances that a widget can paint. The functions keep no state, so the same arguments and
 * palette lead through the same choices each time. A delay becomes a bar count, and the count then
 * chooses a colour or a surface; the switch mixes its off and on looks by the same progress that
 * places its thumb.
 */
#include "pages/shared/controls/small_control_rules.h"

#include <algorithm>

#include "pages/theme/color_contrast.h"
#include "pages/theme/color_manager.h"

namespace tovik {

bool latencyShown(int delay) { return delay >= 0 && delay != 9000 && delay != 10000 && delay != 11000; }

// Both limits are inclusive: 300 gives 3 bars, 301 gives 2 and 801 gives 1. A negative delay would
// give 3, so latencyShown has to be asked first.
int latencySignalBars(int delay) {
  if (delay <= 300) return 3;
  if (delay <= 800) return 2;
  return 1;
}

QColor latencySignalColor(const AppPalette& palette, int bars) {
  if (bars >= 3) return palette.success;
  if (bars == 2) return palette.restartingText;
  return palette.destructive;
}

// For a 15 by 12 drawing the bars start at x 0, 5 and 10, are 3 wide, and have their tops at 8, 4
// and 0.
std::vector<QRectF> latencySignalBarRects(double width, double height) {
  std::vector<QRectF> bars;
  for (int i = 0; i < 3; ++i) {
    const double left = i * width / 3;
    const double top = height - (i + 1) * height / 3;
    bars.emplace_back(QPointF(left, top), QPointF(left + width / 5, height));
  }
  return bars;
}

QStringList activityNames(const AppLocalizations& l10n, bool showPinging, bool showDownloading, bool pinging,
                          bool downloading) {
  QStringList names;
  if (showPinging && pinging) names << l10n.prototypeSpeedTest();
  if (showDownloading && downloading) names << l10n.prototypeDataUpdates();
  return names;
}

std::vector<std::pair<double, double>> dashSegments(double length) {
  std::vector<std::pair<double, double>> dashes;
  // A length of 10 gives 0 to 4 and 7 to 10, the last cut short by std::min; a length of 0 gives
  // no dashes.
  for (double start = 0; start < length; start += 7) dashes.emplace_back(start, std::min(start + 4, length));
  return dashes;
}

namespace {

QColor blend(const QColor& from, const QColor& to, double t) {
  const auto mixed = [t](double a, double b) { return a + (b - a) * t; };
  return QColor::fromRgbF(float(mixed(from.redF(), to.redF())), float(mixed(from.greenF(), to.greenF())),
                          float(mixed(from.blueF(), to.blueF())), float(mixed(from.alphaF(), to.alphaF())));
}

}  // namespace

QColor latencyPillSurface(const AppPalette& palette, int delay, bool signalBars) {
  QColor amber = palette.restarting;
  amber.setAlphaF(0.16f);
  const QColor slower = composeOver(amber, palette.card);
  if (signalBars) {
    const int bars = latencySignalBars(delay);
    if (bars >= 3) return palette.runningSurface;
    return bars == 2 ? slower : palette.destructiveSurface;
  }
  const QColor ink = ColorManager::nodeLatency(palette, delay);
  // The surface is chosen by comparing the ink with palette entries, so it follows the colour
  // nodeLatency picked without repeating its limits here.
  if (ink == palette.success) return palette.runningSurface;
  return ink == palette.restartingText ? slower : palette.accent;
}

QColor appSwitchOffTrack(const AppPalette& palette) {
  return readableMix(palette.borderStrong, palette.mutedForeground, palette.card, 3.0);
}

AppSwitchLook appSwitchLook(const AppPalette& palette, const std::optional<QColor>& tint, double progress,
                            bool enabled) {
  const double t = std::clamp(progress, 0.0, 1.0);
  QColor thumbOn = palette.primaryForeground;
  if (tint) {
    const QColor backgrounds[] = {*tint};
    thumbOn = readableBrandInk(palette.primaryForeground, backgrounds, 3);
  }
  AppSwitchLook look;
  look.track = blend(appSwitchOffTrack(palette), tint ? *tint : palette.primary, t);
  look.thumb = blend(palette.primaryForeground, thumbOn, t);
  if (!enabled) {
    // The alphas are multiplied, not replaced, so a translucent colour stays translucent in
    // proportion.
    look.track.setAlphaF(look.track.alphaF() * 0.5f);
    look.thumb.setAlphaF(look.thumb.alphaF() * 0.8f);
  }
  // With a height of 24, a width of 42 and an inset of 2, the thumb is 20 across and travels 18:
  // its left edge goes from 2 to 20 and stands at 11 halfway.
  const double d = kAppSwitchHeight - 2 * kAppSwitchInset;
  const double travel = kAppSwitchWidth - 2 * kAppSwitchInset - d;
  look.thumbRect = QRectF(kAppSwitchInset + travel * t, kAppSwitchInset, d, d);
  return look;
}

}  // namespace tovik
