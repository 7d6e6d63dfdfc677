#pragma once

// The size and stacking rules of the policy pages as plain functions.

#include <QString>
#include <optional>

namespace tovik {

// A window at most this wide is narrow.
inline constexpr double kNarrowWindowWidth = 720;

// Label and value stand side by side when, of the row width less its padding (24), the icon
// (32) and the gap (12), the label needs at most 5/9 and the value at most 4/9; else they stack.
bool policyValueRowSideBySide(double rowWidth, bool hasIcon, double labelWidth, double valueWidth);

// A row's minimum height: the given one, else 56 on narrow windows and 48 on wide ones.
double policyRowMinHeight(std::optional<double> given, double windowWidth);

// The side gutter of advanced pages: 14 on narrow windows, else the width times 0.04 kept
// within 28 to 48.
double advancedPageGutter(double windowWidth);

// The count badge of a bypass list: the non-blank entries, " / ", the maximum.
QString bypassCountBadge(int nonBlank, int maximum);

}  // namespace tovik
