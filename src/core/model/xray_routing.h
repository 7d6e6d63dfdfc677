#pragma once

// The "routing" section of an Xray configuration: rules and balancers.

#include <optional>
#include <string>
#include <vector>

#include "core/tools/json.h"

namespace tovik {

struct XrayRoutingRule {
  std::optional<std::vector<std::string>> domain;
  std::optional<std::vector<std::string>> ip;
  std::optional<Json> port;     // a number, a text or a list, kept exactly as set or read
  std::optional<Json> network;  // kept exactly as set or read
  std::optional<std::vector<std::string>> protocol;
  std::optional<std::vector<std::string>> localOS;
  std::optional<std::vector<std::string>> inboundTag;
  std::optional<std::string> outboundTag;
  std::optional<std::string> balancerTag;
  std::optional<std::string> ruleTag;

  Json toJson() const;
  static XrayRoutingRule fromJson(const Json& json);
  bool operator==(const XrayRoutingRule&) const = default;
};

struct XrayBalancingStrategy {
  std::optional<std::string> type;

  Json toJson() const;
  static XrayBalancingStrategy fromJson(const Json& json);
  bool operator==(const XrayBalancingStrategy&) const = default;
};

struct XrayBalancer {
  std::optional<std::string> tag;
  std::optional<std::vector<std::string>> selector;
  std::optional<XrayBalancingStrategy> strategy;
  std::optional<std::string> fallbackTag;

  Json toJson() const;
  static XrayBalancer fromJson(const Json& json);
  bool operator==(const XrayBalancer&) const = default;
};

struct XrayRouting {
  std::optional<std::string> domainStrategy;
  std::optional<std::vector<XrayRoutingRule>> rules;
  std::optional<std::vector<XrayBalancer>> balancers;

  Json toJson() const;
  static XrayRouting fromJson(const Json& json);
  bool operator==(const XrayRouting&) const = default;
};

}  // namespace tovik
