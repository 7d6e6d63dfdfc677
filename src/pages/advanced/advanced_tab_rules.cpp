/*
 * Works out the tab bar's height, side padding and whether its two tabs share the width from
 * measured sizes alone, without touching a widget.
 */
#include "pages/advanced/advanced_tab_rules.h"

#include <algorithm>

namespace tovik {

namespace {
constexpr double kCompactWidth = 720;
}

double advancedTabHeight(double tallestLabel) { return std::max(46.0, tallestLabel + 20); }

bool advancedTabsShareBar(double windowWidth, double availableWidth, const std::vector<double>& labelWidths) {
  if (windowWidth > kCompactWidth) return false;
  // With 360 available, a label may be (360 - 28) / 2 - 24 = 142 wide.
  const double perTab = std::max(1.0, (availableWidth - 28) / 2 - 24);
  return std::all_of(labelWidths.begin(), labelWidths.end(), [perTab](double width) { return width <= perTab; });
}

double advancedTabBarPadding(double windowWidth) { return windowWidth <= kCompactWidth ? 14 : 28; }

}  // namespace tovik
