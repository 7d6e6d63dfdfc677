/*
 * Reads the configuration text into a StandInConfig. The text is checked for depth and parsed,
 * then each section is read on its own: an absent or null section leaves the defaults, while one
 * of the wrong type throws. The helpers hand out pointers into the parsed tree or copies of its
 * texts, and only copies reach the result. Selectors are gathered before the outbounds because
 * they decide which tags are observed.
 */
#include "stand_in_config.h"

#include "json_nesting_scan.h"

#include <nlohmann/json.hpp>
#include <string_view>
#include <stdexcept>

namespace tovik::corecli {

namespace {

using Json = nlohmann::json;
constexpr int kMaxDepth = 512;

Json parseLimited(const std::string& text) {
  // A configuration nested deeper than any real one is refused before it can exhaust the stack.
  // Depth is found in a pass of its own: a parser callback would revisit the enclosing list after
  // every member, and a long list of small objects would take quadratic time.
  if (tovik::findJsonNestingBeyond(text, kMaxDepth) != std::string_view::npos) {
    throw std::runtime_error("configuration is nested too deeply");
  }
  // Json::exception is not a std::runtime_error, so it is converted to keep to the one exception
  // type that callers are promised.
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    throw std::runtime_error(std::string("invalid configuration JSON: ") + e.what());
  }
}

const Json* objectMember(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  if (!it->is_object()) throw std::runtime_error(std::string("\"") + key + "\" must be an object");
  return &*it;
}

std::optional<std::string> textMember(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw std::runtime_error(std::string("\"") + key + "\" must be a string");
  return it->get<std::string>();
}

// Splits at the last colon, so the host may contain colons itself. ":9090" has no host and means
// 127.0.0.1. Both fields are set only after the port has passed, so they are present together or
// not at all.
void readListen(const std::string& listen, StandInConfig& config) {
  const auto colon = listen.rfind(':');
  if (colon == std::string::npos || colon + 1 >= listen.size()) {
    throw std::runtime_error("metrics listen address must be host:port: " + listen);
  }
  const std::string portText = listen.substr(colon + 1);
  int port = 0;
  for (char c : portText) {
    // The limit is tested before each further digit, so port never exceeds 655359 and cannot
    // overflow. "99999" passes the loop and is refused after it; "1234567" fails at its last
    // digit.
    if (c < '0' || c > '9' || port > 65535) throw std::runtime_error("invalid metrics port: " + portText);
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) throw std::runtime_error("invalid metrics port: " + portText);
  config.metricsHost = colon == 0 ? "127.0.0.1" : listen.substr(0, colon);
  config.metricsPort = port;
}

}  // namespace

StandInConfig parseStandInConfig(const std::string& text) {
  const Json root = parseLimited(text);
  if (!root.is_object()) throw std::runtime_error("configuration must be a JSON object");
  StandInConfig config;

  if (const Json* metrics = objectMember(root, "metrics")) {
    if (auto listen = textMember(*metrics, "listen")) readListen(*listen, config);
  }
  if (const Json* log = objectMember(root, "log")) {
    auto file = [](std::optional<std::string> value) -> std::optional<std::string> {
      if (!value || value->empty() || *value == "none") return std::nullopt;
      return value;
    };
    config.accessLog = file(textMember(*log, "access"));
    config.errorLog = file(textMember(*log, "error"));
    config.logLevel = textMember(*log, "loglevel").value_or("warning");
  }

  std::vector<std::string> selectors;
  if (const Json* observatory = objectMember(root, "observatory")) {
    auto it = observatory->find("subjectSelector");
    // A selector list of another type, and items that are not strings, are ignored rather than
    // refused.
    if (it != observatory->end() && it->is_array()) {
      for (const auto& item : *it)
        if (item.is_string()) selectors.push_back(item.get<std::string>());
    }
  }
  auto outbounds = root.find("outbounds");
  if (outbounds != root.end() && !outbounds->is_null()) {
    if (!outbounds->is_array()) throw std::runtime_error("\"outbounds\" must be a list");
    for (const auto& outbound : *outbounds) {
      if (!outbound.is_object()) throw std::runtime_error("every outbound must be an object");
      const auto tag = textMember(outbound, "tag");
      if (!tag) continue;
      for (const auto& selector : selectors) {
        // A selector matches as a prefix: "proxy" takes both "proxy" and "proxy-1". The break
        // keeps an outbound matched by two selectors from being added twice.
        if (tag->rfind(selector, 0) == 0) {
          config.observedTags.push_back(*tag);
          break;
        }
      }
    }
  }

  if (const Json* test = objectMember(root, "tovikStandIn")) {
    config.refuseStart = textMember(*test, "refuseStart");
    config.exitErrorText = textMember(*test, "exitErrorText");
    auto it = test->find("exitAfterMs");
    // A fraction or a text is ignored, which leaves the core running until a signal.
    if (it != test->end() && it->is_number_integer()) config.exitAfterMs = it->get<int>();
  }
  return config;
}

}  // namespace tovik::corecli
