#pragma once

// One read of the core's loopback metrics endpoint ("/debug/vars" on the runtime's metrics
// port): plain HTTP to 127.0.0.1, no proxy, no redirects, 2 s to connect, 3 s until the reply
// and between body pieces, at most 1 MiB, a fresh client per read.

#include <QCoroTask>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "service/connect/runtime/connection_runtime.h"
#include "service/connect/runtime/connection_traffic.h"

namespace tovik {

inline constexpr std::int64_t kMaxMetricsBodyBytes = 1'048'576;

// The sample of a metrics body (status 200 already checked) for the runtime, taken at
// sampledAt. FormatError "Invalid JSON response", "Invalid metrics counters" or "Missing
// metrics stats".
ConnectionTraffic trafficFromMetricsBody(std::string_view body, const ConnectionRuntime& runtime,
                                         std::int64_t sampledAt);

// ConnectionHostException "runtimeMetricsUnavailable" for no usable port or a status other
// than 200; FormatError "Invalid metrics response size" for a body over the limit; the HTTP
// client's error for connection failures and time-outs.
QCoro::Task<ConnectionTraffic> readCoreMetrics(ConnectionRuntime runtime);

}  // namespace tovik
