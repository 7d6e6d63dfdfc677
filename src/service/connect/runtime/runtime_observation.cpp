/*
 * Works out which entry paths of a configuration can be reported on, and later judges the newest
 * probe of each. fromConfiguration builds tags from entry positions and keeps those that both the
 * balancer and the observatory list; fromMetrics matches probe entries against the same tags.
 * Input that does not fit yields an empty list or an unknown state, and a FormatError while
 * reading the configuration also ends as an empty list.
 */
#include "service/connect/runtime/runtime_observation.h"

#include <algorithm>

#include "core/errors/errors.h"

namespace tovik {
namespace {

// A missing member and one of another kind both give null, so callers need a single check. The
// pointer refers into json.
const Json* objectMember(const Json& json, const char* key) {
  if (!json.is_object()) return nullptr;
  const auto it = json.find(key);
  return it != json.end() && it->is_object() ? &*it : nullptr;
}

const Json* listMember(const Json& json, const char* key) {
  if (!json.is_object()) return nullptr;
  const auto it = json.find(key);
  return it != json.end() && it->is_array() ? &*it : nullptr;
}

bool listHas(const Json& list, const std::string& tag) {
  return std::any_of(list.begin(), list.end(), [&](const Json& item) { return item.is_string() && item == tag; });
}

// The paths, or none when a rule of the configuration's shape is broken.
std::vector<RuntimeObservationPath> paths(const std::vector<std::string>& entryNames,
                                          const std::optional<std::string>& exitName, std::string_view text) {
  // The pointers below all refer into this document, so it has to outlive them; the returned paths
  // hold their own strings.
  const Json configuration = parseJson(text);
  const Json* routing = objectMember(configuration, "routing");
  const Json* balancers = routing ? listMember(*routing, "balancers") : nullptr;
  const Json* observatory = objectMember(configuration, "observatory");
  const Json* subjects = observatory ? listMember(*observatory, "subjectSelector") : nullptr;
  if (!balancers || !subjects) return {};

  const Json* proxy = nullptr;
  // The scan goes on after a match, because a second "proxy" balancer voids the result.
  for (const Json& balancer : *balancers) {
    if (!balancer.is_object() || balancer.value("tag", Json()) != "proxy") continue;
    if (proxy) return {};  // more than one
    proxy = &balancer;
  }
  if (!proxy) return {};
  const Json* strategy = objectMember(*proxy, "strategy");
  const Json* selector = listMember(*proxy, "selector");
  // The null default makes a missing type compare unequal to "leastPing" instead of raising an
  // error.
  if (!strategy || strategy->value("type", Json()) != "leastPing" || !selector) return {};

  std::vector<RuntimeObservationPath> out;
  for (std::size_t i = 0; i < entryNames.size(); ++i) {
    // The number is the position in entryNames, not in the result. If "app-entry-1" of three
    // entries is not selected, "app-entry-0" and "app-entry-2" remain with their own names, still
    // enough for the minimum of two.
    const std::string tag = (exitName ? "app-exit-" : "app-entry-") + std::to_string(i);
    if (listHas(*selector, tag) && listHas(*subjects, tag)) out.push_back({tag, entryNames[i], exitName});
  }
  if (out.size() < 2) return {};
  return out;
}

}  // namespace

std::string_view runtimePathAvailabilityName(RuntimePathAvailability value) {
  switch (value) {
    case RuntimePathAvailability::unknown: return "unknown";
    case RuntimePathAvailability::available: return "available";
    case RuntimePathAvailability::failed: return "failed";
  }
  return {};
}

std::vector<RuntimeObservationPath> RuntimeObservationPath::fromConfiguration(
    const std::vector<std::string>& entryNames, const std::optional<std::string>& exitName,
    std::string_view configuration) {
  if (entryNames.size() < 2) return {};
  try {
    return paths(entryNames, exitName, configuration);
  } catch (const FormatError&) {
    return {};
  }
}

RuntimePathObservation RuntimePathObservation::fromMetrics(const RuntimeObservationPath& path,
                                                           const std::optional<XrayMetricsObservation>& observation,
                                                           std::int64_t since) {
  // Starts as unknown, and each failed check below returns it that way; only a usable probe
  // becomes available or failed.
  RuntimePathObservation result{path, RuntimePathAvailability::unknown, std::nullopt};
  // An entry without a tag of its own also differs from path.tag and stays unknown.
  if (!observation || observation->outboundTag != path.tag) return result;
  const auto tried = observation->lastTryTime;
  // With since at 1'700'000'000, a try at 1'699'999'999 is unknown and one at 1'700'000'000
  // counts.
  if (!tried || *tried < 1 || *tried > 8'640'000'000'000 || *tried < since) return result;
  // A negative delay makes the probe unknown even when alive is false, so this has to come before
  // the choice below.
  if (observation->delay && *observation->delay < 0) return result;
  // A missing alive flag counts as failed. An available path always carries a delay, 0 if none was
  // given; a failed one drops whatever delay the entry had.
  if (observation->alive.value_or(false)) {
    result.availability = RuntimePathAvailability::available;
    result.delay = observation->delay.value_or(0);
  } else {
    result.availability = RuntimePathAvailability::failed;
  }
  return result;
}

}  // namespace tovik
