#pragma once

// The application's lifecycle state as the window reports it, and whether the window counts
// as visible (live traffic is only worth sampling while it is).

#include <optional>

namespace tovik {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// No state known yet, resumed or inactive: visible. Hidden, paused or detached: not visible.
bool isAppVisible(std::optional<AppLifecycleState> state);

}  // namespace tovik
