/*
 * Chooses the platform parts at compile time by _WIN32, including just the chosen system's header.
 */
#include "main/running_platform_parts.h"

#ifdef _WIN32
#include "main/windows_platform_parts.h"
#else
#include "main/linux_platform_parts.h"
#endif

namespace tovik {

PlatformParts runningPlatformParts() {
#ifdef _WIN32
  return windowsPlatformParts();
#else
  return linuxPlatformParts();
#endif
}

}  // namespace tovik
