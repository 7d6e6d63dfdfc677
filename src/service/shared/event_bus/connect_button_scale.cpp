/*
 * Turns any requested percentage into an allowed step.
 */
#include "service/shared/event_bus/connect_button_scale.h"

#include <algorithm>
#include <cmath>

namespace tovik {

int ConnectButtonScale::snap(std::int64_t value) {
  const std::int64_t clamped = std::clamp<std::int64_t>(value, kMin, kMax);
  // 60 / 25 is 2.4, which rounds to 2 and gives 50.
  return static_cast<int>(std::lround(static_cast<double>(clamped) / kStep)) * kStep;
}

}  // namespace tovik
