#pragma once

// The one place that picks the platform implementations of the running system.

#include "main/composition_root.h"

namespace tovik {

PlatformParts runningPlatformParts();

}  // namespace tovik
