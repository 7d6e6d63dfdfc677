#pragma once

// One traffic sample of the tunnel inbound, and the upload and download rates two samples
// give.

#include <cstdint>
#include <optional>
#include <vector>

#include "service/connect/runtime/runtime_observation.h"

namespace tovik {

struct ConnectionTraffic {
  std::int64_t uplink = 0;                           // cumulative bytes sent since the core started
  std::int64_t downlink = 0;                         // cumulative bytes received
  std::int64_t sampledAt = 0;                        // milliseconds since the Unix epoch
  std::vector<RuntimePathObservation> observations;  // in the runtime's path order

  bool operator==(const ConnectionTraffic&) const = default;
};

struct TrafficRates {
  std::int64_t uplink = 0;    // bytes per second
  std::int64_t downlink = 0;  // bytes per second
  bool operator==(const TrafficRates&) const = default;
};

// Rates from the previous and the new sample of one runtime: counter growth per second,
// rounded half away from zero. Zero when the rate-reset flag is set, the samples are not of the
// same runtime, either is missing, they are less than 1 ms apart, or a counter went down.
TrafficRates trafficRates(const std::optional<ConnectionTraffic>& previous,
                          const std::optional<ConnectionTraffic>& next, bool sameRuntime, bool rateReset);

}  // namespace tovik
