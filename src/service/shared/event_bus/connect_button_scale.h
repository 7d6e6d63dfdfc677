#pragma once

// The connect button's size in percent: 25 to 150 in steps of 25.

#include <cstdint>

namespace tovik {

struct ConnectButtonScale {
  static constexpr int kMin = 25;
  static constexpr int kMax = 150;
  static constexpr int kStep = 25;
  static constexpr int kDefault = 100;

  // Clamped to 25..150, then rounded to the nearest step, halves away from zero.
  static int snap(std::int64_t value);
};

}  // namespace tovik
