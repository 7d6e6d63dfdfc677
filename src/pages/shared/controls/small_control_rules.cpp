#include "pages/shared/controls/small_control_rules.h"

#include <algorithm>

namespace tovik {

bool latencyShown(int delay) { return delay >= 0 && delay != 9000 && delay != 10000 && delay != 11000; }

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
  for (double start = 0; start < length; start += 7) dashes.emplace_back(start, std::min(start + 4, length));
  return dashes;
}

}  // namespace tovik
