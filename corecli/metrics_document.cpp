/*
 * Builds the metrics reply as compact JSON from the tags and two times in seconds, with fixed zero
 * counters and no state between calls.
 */
#include "metrics_document.h"

#include <nlohmann/json.hpp>

namespace tovik::corecli {

std::string metricsDocument(const std::vector<std::string>& observedTags, std::int64_t nowSeconds,
                            std::int64_t startedSeconds) {
  // Created as an object so that an empty tag list gives {} instead of null. A tag listed twice
  // gives one entry.
  nlohmann::ordered_json observatory = nlohmann::ordered_json::object();
  for (const auto& tag : observedTags) {
    observatory[tag] = {{"alive", true},
                        {"delay", 0},
                        {"outbound_tag", tag},
                        {"last_try_time", nowSeconds},
                        {"last_seen_time", startedSeconds}};
  }
  nlohmann::ordered_json document = {
      {"stats", {{"inbound", {{"tunIn", {{"uplink", 0}, {"downlink", 0}}}}}}},
      {"observatory", observatory},
  };
  return document.dump();
}

}  // namespace tovik::corecli
