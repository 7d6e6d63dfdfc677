#pragma once

// The Windows implementations the composition root injects into the services: the core run
// through the scheduled tasks, per-user data protection, and the startup shortcut.

#include "main/composition_root.h"

namespace tovik {

PlatformParts windowsPlatformParts();

}  // namespace tovik
