#pragma once

// Breakpoints and platform sizes shared by the kit's layout rules.

#include <cmath>
#include <optional>

namespace tovik {

enum class TargetPlatform { desktop, iOS, android };

// The toolkit's minimum interactive size: 44 on iOS, 48 on Android, none on desktop.
constexpr double platformMinimumTapSize(TargetPlatform platform) {
  switch (platform) {
    case TargetPlatform::iOS: return 44;
    case TargetPlatform::android: return 48;
    case TargetPlatform::desktop: return 0;
  }
  return 0;
}

// The platform this build runs on.
constexpr TargetPlatform currentTargetPlatform() { return TargetPlatform::desktop; }

// Compact when the window is at most 720 wide; a width that is not a number counts as wide.
inline bool isCompactLayout(std::optional<double> width) { return width && !std::isnan(*width) && *width <= 720; }

}  // namespace tovik
