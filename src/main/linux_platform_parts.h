#pragma once

// The Linux implementations the composition root injects into the services.

#include "main/composition_root.h"

namespace tovik {

PlatformParts linuxPlatformParts();

}  // namespace tovik
