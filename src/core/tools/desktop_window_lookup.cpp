#include "core/tools/desktop_window_lookup.h"

namespace tovik {

// The top-level window enumeration belongs to the Windows build; this build has no such
// window system, so there is never a window to return.
std::optional<std::uintptr_t> resolveDesktopWindow() { return std::nullopt; }

}  // namespace tovik
