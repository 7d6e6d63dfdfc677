#pragma once

// The document served on /debug/vars: traffic counters of the inbound "tunIn" and one latency
// entry per observed outbound tag. The stand-in carries no traffic, so the counters stay 0.

#include <cstdint>
#include <string>
#include <vector>

namespace tovik::corecli {

std::string metricsDocument(const std::vector<std::string>& observedTags, std::int64_t nowSeconds,
                            std::int64_t startedSeconds);

}  // namespace tovik::corecli
