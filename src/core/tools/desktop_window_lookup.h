#pragma once

// Finding the application's own main window among the desktop's top-level windows, for the
// native window controller: the window of this process whose class name is the runner's.

#include <cstdint>
#include <optional>

namespace tovik {

// The native handle of the main window, or nothing when no window matches. Only Windows has
// such a lookup; elsewhere this returns nothing.
std::optional<std::uintptr_t> resolveDesktopWindow();

}  // namespace tovik
