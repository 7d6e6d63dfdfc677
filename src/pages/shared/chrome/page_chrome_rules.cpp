/*
 * Computes sizes, paddings and visibility for the page chrome from window measurements, the
 * platform and optional overrides, keeping no state between calls.
 */
#include "pages/shared/chrome/page_chrome_rules.h"

#include <algorithm>

namespace tovik {

bool pageTitleNeedsTooltip(const QString& title) { return title.size() >= 41; }

PageActionBarLayout pageActionBarLayout(double windowWidth, TargetPlatform platform,
                                        std::optional<double> horizontalPadding,
                                        std::optional<double> verticalPadding) {
  PageActionBarLayout layout;
  layout.compact = isCompactLayout(windowWidth);
  layout.buttonHeight = std::max(layout.compact ? 42.0 : 40.0, platformMinimumTapSize(platform));
  layout.horizontalPadding = horizontalPadding.value_or(layout.compact ? 14 : 28);
  // By default button and padding fill a bar of 64 or 72: a 40 high button on a wide window gets
  // (72 - 40) / 2 = 16 above and below.
  layout.verticalPadding = verticalPadding.value_or(((layout.compact ? 64 : 72) - layout.buttonHeight) / 2);
  return layout;
}

double responsiveContentWidth(double available, double maxWidth, double breakpoint) {
  // With a limit of 600 and a breakpoint of 840, a width of 839 stays 839 but 840 drops to 600.
  return available >= breakpoint ? std::min(available, maxWidth) : available;
}

EmptyStateViewportLayout emptyStateViewportLayout(double windowWidth, std::optional<double> availableHeight) {
  EmptyStateViewportLayout layout;
  if (!isCompactLayout(windowWidth)) return layout;
  layout = {15, 13, 15, 22, 520};
  // A height of 600 leaves 600 - 13 - 22 = 565; below 35 the result stops at 0.
  if (availableHeight) layout.minHeight = std::max(0.0, *availableHeight - layout.top - layout.bottom);
  return layout;
}

double emptyStateFramePadding(double windowWidth) { return windowWidth > 720 ? 24 : 28; }

bool settingsShortcutShown(const QString& location, double windowWidth, bool firstAndCurrentRoute) {
  if (!firstAndCurrentRoute || !isCompactLayout(windowWidth)) return false;
  return location == QLatin1String("/servers") || location == QLatin1String("/advanced");
}

}  // namespace tovik
