/*
 * Reads the metrics document into nested records of optional members and writes them back.
 * XrayMetricsVars::fromJson is the way in; it descends through stats and inbound to the counters,
 * and through the observatory to the probes. The small readers share one rule: absent or null
 * gives an empty optional, and a wrong type throws FormatError. One bad member that is read
 * therefore fails the whole document, while members that are not read are ignored. put is their
 * counterpart for writing.
 */
#include "service/connect/runtime/xray_metrics_vars.h"

#include <cmath>
#include <limits>

#include "core/errors/errors.h"

namespace tovik {
namespace {

// Null counts as absent, so "delay": null reads as no delay. A parent that is not an object throws
// here, which is also what guards the document root. The pointer refers into object.
const Json* present(const Json& object, const char* key) {
  if (!object.is_object()) throw FormatError("Metrics member must be an object");
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

std::optional<std::int64_t> integer(const Json& object, const char* key) {
  const Json* value = present(object, key);
  if (!value) return std::nullopt;
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_unsigned()) {
    const auto unsignedValue = value->get<std::uint64_t>();
    if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw FormatError(std::string(key) + " is out of range");
    }
    return static_cast<std::int64_t>(unsignedValue);
  }
  if (value->is_number_float()) {
    // Cuts toward zero: 12.9 becomes 12 and -12.9 becomes -12.
    const double number = std::trunc(value->get<double>());
    // Beyond the 64-bit range (or not finite) no integer stands for it.
    if (!std::isfinite(number) || number >= 9.2233720368547758e18 || number < -9.2233720368547758e18) {
      throw FormatError(std::string(key) + " is out of range");
    }
    return static_cast<std::int64_t>(number);
  }
  throw FormatError(std::string(key) + " must be a number");
}

std::optional<bool> flag(const Json& object, const char* key) {
  const Json* value = present(object, key);
  if (!value) return std::nullopt;
  // Nothing is converted: 0, 1 or "true" in place of a boolean fails.
  if (!value->is_boolean()) throw FormatError(std::string(key) + " must be a boolean");
  return value->get<bool>();
}

std::optional<std::string> text(const Json& object, const char* key) {
  const Json* value = present(object, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) throw FormatError(std::string(key) + " must be a string");
  return value->get<std::string>();
}

// An empty object still gives a record: "inbound": {} sets inbound with tunIn empty, whereas null
// leaves inbound itself empty.
template <typename Record>
std::optional<Record> record(const Json& object, const char* key) {
  const Json* value = present(object, key);
  if (!value) return std::nullopt;
  if (!value->is_object()) throw FormatError(std::string(key) + " must be an object");
  return Record::fromJson(*value);
}

// An empty optional writes no key at all, not a null. Types with a toJson go through it; numbers,
// booleans and strings are assigned directly.
template <typename T>
void put(Json& json, const char* key, const std::optional<T>& value) {
  if (!value) return;
  if constexpr (requires { value->toJson(); }) {
    json[key] = value->toJson();
  } else {
    json[key] = *value;
  }
}

}  // namespace

XrayTrafficCounter XrayTrafficCounter::fromJson(const Json& json) {
  return {integer(json, "uplink"), integer(json, "downlink")};
}

Json XrayTrafficCounter::toJson() const {
  Json json = Json::object();
  put(json, "uplink", uplink);
  put(json, "downlink", downlink);
  return json;
}

XrayMetricsInboundStats XrayMetricsInboundStats::fromJson(const Json& json) {
  // "tunIn" is also the tag that createTunInbound and createSocksInbound set, so the two sides
  // have to keep the same name. Counters under other inbound tags are not read.
  return {record<XrayTrafficCounter>(json, "tunIn")};
}

Json XrayMetricsInboundStats::toJson() const {
  Json json = Json::object();
  put(json, "tunIn", tunIn);
  return json;
}

XrayMetricsStats XrayMetricsStats::fromJson(const Json& json) {
  return {record<XrayMetricsInboundStats>(json, "inbound")};
}

Json XrayMetricsStats::toJson() const {
  Json json = Json::object();
  put(json, "inbound", inbound);
  return json;
}

// These keys are partly snake_case, unlike the camelCase members they fill. toJson has to spell
// them the same way, or a record written and read again loses the member.
XrayMetricsObservation XrayMetricsObservation::fromJson(const Json& json) {
  XrayMetricsObservation o;
  o.alive = flag(json, "alive");
  o.delay = integer(json, "delay");
  o.outboundTag = text(json, "outbound_tag");
  o.lastTryTime = integer(json, "last_try_time");
  o.lastSeenTime = integer(json, "last_seen_time");
  return o;
}

Json XrayMetricsObservation::toJson() const {
  Json json = Json::object();
  put(json, "alive", alive);
  put(json, "delay", delay);
  put(json, "outbound_tag", outboundTag);
  put(json, "last_try_time", lastTryTime);
  put(json, "last_seen_time", lastSeenTime);
  return json;
}

XrayMetricsVars XrayMetricsVars::fromJson(const Json& json) {
  XrayMetricsVars vars;
  vars.stats = record<XrayMetricsStats>(json, "stats");
  // An empty observatory object gives an empty map, a missing one leaves the optional unset, and
  // toJson keeps the two apart.
  if (const Json* observatory = present(json, "observatory")) {
    if (!observatory->is_object()) throw FormatError("observatory must be an object");
    std::map<std::string, XrayMetricsObservation> entries;
    for (const auto& [tag, entry] : observatory->items()) {
      // A null entry is skipped and its tag is not written back, but an entry of another
      // non-object type fails the document.
      if (entry.is_null()) continue;
      if (!entry.is_object()) throw FormatError("observatory entries must be objects");
      entries.emplace(tag, XrayMetricsObservation::fromJson(entry));
    }
    vars.observatory = std::move(entries);
  }
  return vars;
}

Json XrayMetricsVars::toJson() const {
  Json json = Json::object();
  put(json, "stats", stats);
  if (observatory) {
    Json entries = Json::object();
    // The entries are converted one by one because each record needs its own toJson, which put
    // would not call for a map.
    for (const auto& [tag, entry] : *observatory) entries[tag] = entry.toJson();
    json["observatory"] = entries;
  }
  return json;
}

}  // namespace tovik
