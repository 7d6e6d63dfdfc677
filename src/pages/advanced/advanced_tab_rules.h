#pragma once

// The advanced page's tab bar rules as plain functions.

#include <vector>

namespace tovik {

// The tab height: the larger of 46 and the tallest label plus 20.
double advancedTabHeight(double tallestLabel);

// Compact windows (at most 720 wide) let the two tabs share the bar when every label fits the
// width a tab may use, (available − 28) ÷ 2 − 24 but at least 1; otherwise, and always on wide
// windows, the bar scrolls from the leading edge.
bool advancedTabsShareBar(double windowWidth, double availableWidth, const std::vector<double>& labelWidths);

// The bar's side padding: 14 compact, 28 wide.
double advancedTabBarPadding(double windowWidth);

}  // namespace tovik
