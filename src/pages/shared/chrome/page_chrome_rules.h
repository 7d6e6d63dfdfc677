#pragma once

// The page chrome's layout rules as plain functions.

#include <QString>
#include <optional>

#include "pages/theme/app_layout.h"

namespace tovik {

// A title of 41 characters or more gets a tooltip with the whole text.
bool pageTitleNeedsTooltip(const QString& title);

struct PageActionBarLayout {
  bool compact = false;
  double buttonHeight = 40;
  double horizontalPadding = 28;
  double verticalPadding = 16;
  friend bool operator==(const PageActionBarLayout&, const PageActionBarLayout&) = default;
};
PageActionBarLayout pageActionBarLayout(double windowWidth, TargetPlatform platform = currentTargetPlatform(),
                                        std::optional<double> horizontalPadding = std::nullopt,
                                        std::optional<double> verticalPadding = std::nullopt);

// The width of a ResponsiveContent's child: limited to `maxWidth` only from the breakpoint on.
double responsiveContentWidth(double available, double maxWidth, double breakpoint = 840);

struct EmptyStateViewportLayout {
  double left = 28, top = 43, right = 28, bottom = 42;
  double minHeight = 520;
  friend bool operator==(const EmptyStateViewportLayout&, const EmptyStateViewportLayout&) = default;
};
EmptyStateViewportLayout emptyStateViewportLayout(double windowWidth, std::optional<double> availableHeight);
// Inner padding of the empty-state frame: 24 wider than 720, else 28.
double emptyStateFramePadding(double windowWidth);

// Whether the settings shortcut shows: on a compact window, on the page that is the first and
// current route of its navigator, at the servers or advanced branch root.
bool settingsShortcutShown(const QString& location, double windowWidth, bool firstAndCurrentRoute);

}  // namespace tovik
