/*
 * Pure decisions on widths, texts and platform for sections, rows and settings pages; nothing is
 * stored between calls, so a caller asks again whenever one of its inputs changes.
 */
#include "pages/shared/rows/settings_layout_rules.h"

#include <algorithm>

namespace tovik {

bool sectionHeaderShows(const QString& title, const std::optional<QString>& subtitle, bool subtitleBelowCard,
                        bool hasAction) {
  const bool hasSubtitle = subtitle && !subtitle->isEmpty();
  return !title.isEmpty() || (hasSubtitle && !subtitleBelowCard) || hasAction;
}

bool sectionActionBeside(double headerWidth, double textScale) { return headerWidth >= 280 * textScale; }

double settingRowMinHeight(std::optional<double> minHeight, double windowWidth, bool tappable,
                           TargetPlatform platform) {
  // The tap size is applied last, so it also raises a minimum the caller gave.
  double height = minHeight.value_or(isCompactLayout(windowWidth) ? 56 : 48);
  if (tappable) height = std::max(height, platformMinimumTapSize(platform));
  return height;
}

std::pair<double, double> settingRowSplit(double space, bool hasValue) {
  if (!hasValue) return {space, 0};
  // With a value, 192 px leaves 180 after the gap and splits into 100 and 80; below 12 px both
  // widths are 0, never negative.
  const double shared = std::max(0.0, space - 12);
  return {shared * 5 / 9, shared * 4 / 9};
}

double settingSelectMaxWidth(double windowWidth, TargetPlatform platform) {
  return std::max(windowWidth * 0.48, platformMinimumTapSize(platform));
}

bool scaffoldSaveLabelled(double windowWidth, const std::optional<QString>& saveLabel) {
  return windowWidth >= 600 && saveLabel.has_value();
}

}  // namespace tovik
