/*
 * Works out stacking, row heights, gutters and badge text from plain numbers, without touching a
 * widget.
 */
#include "pages/advanced/policy/policy_layout_rules.h"

#include <algorithm>

namespace tovik {

bool policyValueRowSideBySide(double rowWidth, bool hasIcon, double labelWidth, double valueWidth) {
  // A 360 wide row with an icon leaves 292: about 162 for the label and 129 for the value.
  const double space = rowWidth - 24 - (hasIcon ? 32 : 0) - 12;
  if (space <= 0) return false;
  return labelWidth <= space * 5 / 9 && valueWidth <= space * 4 / 9;
}

double policyRowMinHeight(std::optional<double> given, double windowWidth) {
  if (given) return *given;
  return windowWidth <= kNarrowWindowWidth ? 56 : 48;
}

double advancedPageGutter(double windowWidth) {
  if (windowWidth <= kNarrowWindowWidth) return 14;
  // A width of 1000 gives 40; from 1200 on it stays at 48.
  return std::clamp(windowWidth * 0.04, 28.0, 48.0);
}

QString bypassCountBadge(int nonBlank, int maximum) {
  return QString::number(nonBlank) + QStringLiteral(" / ") + QString::number(maximum);
}

}  // namespace tovik
