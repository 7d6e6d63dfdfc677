/*
 * Holds the choice between round robin and least ping for the "proxy" balancer, and converts it to
 * and from settings JSON and the stored document. Least ping takes effect only with two or more
 * entries, a test that compile and effectiveJson both make and must keep in step. The probe
 * interval stays as text and is parsed by durationNanoseconds where it has to be checked or
 * compared. Reading accepts any strategy name, so validate has to run before the values are relied
 * on.
 */
#include "service/connect/routing/routing_selection_settings.h"

#include <array>
#include <charconv>
#include <cmath>

#include "core/errors/errors.h"
#include "core/tools/json_fields.h"
#include "service/connect/routing/ping_url.h"
#include "service/connect/text_tools.h"

namespace tovik {
namespace {

// The factor is the number of nanoseconds in one unit.
struct DurationUnit {
  std::string_view suffix;
  double factor;
};

// Tried in this order, so that "ms" wins over "m" followed by "s".
constexpr std::array<DurationUnit, 8> kUnits = {{
    {"ns", 1.0},
    {"us", 1e3},
    {"\xC2\xB5s", 1e3},  // micro sign
    {"\xCE\xBCs", 1e3},  // Greek small letter mu
    {"ms", 1e6},
    {"s", 1e9},
    {"m", 60e9},
    {"h", 3600e9},
}};

constexpr double kMinimumProbeInterval = 10e9;
constexpr double kDurationLimit = 9223372036854775808.0;  // 2^63 ns

}  // namespace

// A missing member keeps the default that the struct was created with.
RoutingSelectionSettings RoutingSelectionSettings::fromJson(const Json& json) {
  RoutingSelectionSettings settings;
  settings.type = json_fields::optString(json, "type").value_or(settings.type);
  settings.probeURL = json_fields::optString(json, "probeURL").value_or(settings.probeURL);
  settings.probeInterval = json_fields::optString(json, "probeInterval").value_or(settings.probeInterval);
  settings.enableConcurrency = json_fields::optBool(json, "enableConcurrency").value_or(settings.enableConcurrency);
  return settings;
}

Json RoutingSelectionSettings::toJson() const {
  Json json = Json::object();
  json["type"] = type;
  json["probeURL"] = connect_text::trimmed(probeURL);
  json["probeInterval"] = probeInterval;
  json["enableConcurrency"] = enableConcurrency;
  return json;
}

void RoutingSelectionSettings::validate() const {
  if (type != "roundRobin" && type != "leastPing") throw FormatError("Unsupported proxy selection strategy");
  // The probe fields are not checked for round robin, since compile copies them only under least
  // ping.
  if (type == "roundRobin") return;
  if (!PingUrl::isValidCustomUrl(connect_text::trimmed(probeURL))) {
    throw FormatError("Probe URL must be an HTTP(S) URL");
  }
  const auto interval = durationNanoseconds(probeInterval);
  // The lower bound is inclusive and the upper one exclusive: "10s" gives 10e9 and passes, "9.5s"
  // gives 9.5e9 and is refused. A count of 2^63 no longer fits a signed 64-bit integer.
  if (!interval || *interval < kMinimumProbeInterval || *interval >= kDurationLimit) {
    throw FormatError("Probe interval must be a finite duration of at least 10s");
  }
}

// While round robin is in effect the probe fields are left out, so editing them does not change
// the result. The interval is given as a number so that different spellings compare equal: "60s"
// and "1m" both become 60e9.
Json RoutingSelectionSettings::effectiveJson(int entryCount) const {
  Json json = Json::object();
  if (type != "leastPing" || entryCount < 2) {
    json["type"] = "roundRobin";
    return json;
  }
  json["type"] = type;
  json["probeURL"] = connect_text::trimmed(probeURL);
  const auto interval = durationNanoseconds(probeInterval);
  json["probeIntervalNanoseconds"] = interval ? Json(*interval) : Json(nullptr);
  json["enableConcurrency"] = enableConcurrency;
  return json;
}

RoutingSelectionCompilation RoutingSelectionSettings::compile(const std::vector<std::string>& entryTags,
                                                              const std::optional<std::string>& fallbackTag) const {
  RoutingSelectionCompilation result;
  // A single entry falls back to round robin even if the type is leastPing. The size test also
  // makes front() below valid, so it must stay part of this condition.
  result.leastPing = type == "leastPing" && entryTags.size() >= 2;
  result.balancer.tag = "proxy";
  result.balancer.selector = entryTags;
  result.balancer.strategy = XrayBalancingStrategy{result.leastPing ? "leastPing" : "roundRobin"};
  result.balancer.fallbackTag = result.leastPing ? entryTags.front() : fallbackTag.value_or("direct");
  // Under round robin the observatory gets an empty subject list and no probe settings.
  result.observatory.subjectSelector = result.leastPing ? entryTags : std::vector<std::string>{};
  if (result.leastPing) {
    result.observatory.probeURL = connect_text::trimmed(probeURL);
    result.observatory.probeInterval = probeInterval;
    result.observatory.enableConcurrency = enableConcurrency;
  }
  return result;
}

// Stores the type as chosen, without the entry-count test of compile. The balancer's selector is
// not filled in here.
XrayRouting RoutingSelectionSettings::toStoredRouting() const {
  XrayBalancer balancer;
  balancer.tag = "proxy";
  balancer.strategy = XrayBalancingStrategy{type};
  XrayRouting routing;
  routing.balancers = std::vector<XrayBalancer>{balancer};
  return routing;
}

XrayObservatory RoutingSelectionSettings::toStoredObservatory() const {
  XrayObservatory observatory;
  observatory.probeURL = connect_text::trimmed(probeURL);
  observatory.probeInterval = probeInterval;
  observatory.enableConcurrency = enableConcurrency;
  return observatory;
}

RoutingSelectionSettings RoutingSelectionSettings::fromXray(const std::optional<XrayObservatory>& observatory,
                                                            const std::optional<XrayRouting>& routing) {
  RoutingSelectionSettings settings;
  if (routing && routing->balancers) {
    for (const auto& balancer : *routing->balancers) {
      if (balancer.tag != "proxy") continue;
      if (balancer.strategy && balancer.strategy->type) settings.type = *balancer.strategy->type;
      // The first balancer tagged "proxy" decides, even when it names no strategy; the default
      // type then stays and later balancers are ignored.
      break;
    }
  }
  if (observatory) {
    settings.probeURL = observatory->probeURL.value_or(settings.probeURL);
    settings.probeInterval = observatory->probeInterval.value_or(settings.probeInterval);
    settings.enableConcurrency = observatory->enableConcurrency.value_or(settings.enableConcurrency);
  }
  return settings;
}

// Sums number and unit pairs: "1m30s" gives 1 × 60e9 + 30 × 1e9 = 90e9. Each number needs a unit,
// so "5" and even "0" give none. A leading plus is dropped, while a minus is not a digit and
// fails.
std::optional<double> RoutingSelectionSettings::durationNanoseconds(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double total = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
      ++i;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    // At least one digit is needed on either side of the point: ".5s" is accepted and gives 5e8,
    // while ".s" is not.
    if (digits == 0) return std::nullopt;
    double number = 0;
    const auto parsed = std::from_chars(text.data() + start, text.data() + i, number, std::chars_format::fixed);
    if (parsed.ec == std::errc::invalid_argument) return std::nullopt;
    // On this error from_chars leaves number at its initial 0, which would count as a zero
    // duration. Infinity makes the finite check on the term return none instead.
    if (parsed.ec == std::errc::result_out_of_range) number = HUGE_VAL;
    const DurationUnit* unit = nullptr;
    for (const auto& candidate : kUnits) {
      if (text.substr(i).starts_with(candidate.suffix)) {
        unit = &candidate;
        break;
      }
    }
    if (!unit) return std::nullopt;
    i += unit->suffix.size();
    const double term = number * unit->factor;
    if (!std::isfinite(term)) return std::nullopt;
    total += term;
    // Terms that are finite one by one can still overflow when added, so the sum is checked too.
    if (!std::isfinite(total)) return std::nullopt;
  }
  return total;
}

}  // namespace tovik
