/*
 * Decides whether the window counts as visible; with no default case, compilers can warn about an
 * unhandled new state.
 */
#include "core/model/app_lifecycle_state.h"

namespace tovik {

bool isAppVisible(std::optional<AppLifecycleState> state) {
  if (!state) return true;
  switch (*state) {
    case AppLifecycleState::resumed:
    case AppLifecycleState::inactive: return true;
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
    case AppLifecycleState::detached: return false;
  }
  return true;
}

}  // namespace tovik
