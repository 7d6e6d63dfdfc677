#pragma once

// The entry paths whose latency the core probes when a connection balances over several entry
// servers by lowest latency, and the latest result of one path as a traffic sample carries it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/connect/runtime/xray_metrics_vars.h"

namespace tovik {

enum class RuntimePathAvailability { unknown, available, failed };

std::string_view runtimePathAvailabilityName(RuntimePathAvailability value);

struct RuntimeObservationPath {
  std::string tag;  // "app-entry-<i>", or "app-exit-<i>" when the runtime has a final exit
  std::string entryName;
  std::optional<std::string> exitName;

  // The paths of a compiled configuration: only for at least 2 entries balanced by "leastPing"
  // under the "proxy" balancer whose tags the observatory probes, and only when at least 2 such
  // paths remain. Any rule broken, or an unreadable text: no paths.
  static std::vector<RuntimeObservationPath> fromConfiguration(const std::vector<std::string>& entryNames,
                                                               const std::optional<std::string>& exitName,
                                                               std::string_view configuration);
  bool operator==(const RuntimeObservationPath&) const = default;
};

struct RuntimePathObservation {
  RuntimeObservationPath path;
  RuntimePathAvailability availability = RuntimePathAvailability::unknown;
  std::optional<std::int64_t> delay;  // milliseconds, only when available

  // `since`: the runtime's start in whole Unix seconds; a probe tried before it belongs to an
  // earlier connection and counts as unknown.
  static RuntimePathObservation fromMetrics(const RuntimeObservationPath& path,
                                            const std::optional<XrayMetricsObservation>& observation,
                                            std::int64_t since);
  bool operator==(const RuntimePathObservation&) const = default;
};

}  // namespace tovik
