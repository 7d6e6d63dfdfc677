/*
 * Turns two cumulative traffic samples into per-second rates, and gives zero rates for a pair that
 * cannot be compared.
 */
#include "service/connect/runtime/connection_traffic.h"

#include <cmath>

namespace tovik {

TrafficRates trafficRates(const std::optional<ConnectionTraffic>& previous,
                          const std::optional<ConnectionTraffic>& next, bool sameRuntime, bool rateReset) {
  if (rateReset || !sameRuntime || !previous || !next) return {};
  const std::int64_t elapsed = next->sampledAt - previous->sampledAt;
  // One fallen counter zeroes both directions, and the elapsed check keeps the divisor below
  // positive.
  if (elapsed < 1 || next->uplink < previous->uplink || next->downlink < previous->downlink) return {};
  // 1500 more bytes over 2000 ms give 1500 * 1000 / 2000 = 750.
  const auto rate = [elapsed](std::int64_t before, std::int64_t after) {
    // llround rounds halves away from zero; the division is real.
    return static_cast<std::int64_t>(
        std::llround(static_cast<double>(after - before) * 1000.0 / static_cast<double>(elapsed)));
  };
  return {rate(previous->uplink, next->uplink), rate(previous->downlink, next->downlink)};
}

}  // namespace tovik
