#pragma once

// The smart-routing options: entry servers, the final exit, direct-routed regions and
// categories, and the resolver, sniffing and balancer options.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/tools/json.h"
#include "service/connect/routing/routing_dns_settings.h"
#include "service/connect/routing/routing_selection_settings.h"
#include "service/connect/routing/routing_sniffing_settings.h"

namespace tovik {

class SmartRoutingSettings {
 public:
  // The named arguments of the constructor, each with its default.
  struct Fields {
    std::int64_t entryCount = 1;
    std::optional<std::int64_t> finalExitId{};
    std::vector<std::string> directRegions{"CN"};
    bool directPrivate = true;
    bool directApple = true;
    bool directWindows = true;
    bool directDns = true;
    RoutingDnsSettings dns{};
    RoutingSniffingSettings sniffing{};
    RoutingSelectionSettings selection{};
    bool fakeDns = false;
    bool fragment = false;
    bool blockAds = false;
    // Older documents carry one direct resolver address; it replaces the first direct resolver
    // and is never written back.
    std::optional<std::string> directDnsAddress{};
  };

  SmartRoutingSettings();
  // Fails with the format error "Entry count must be 1–3" when the count is out of range.
  explicit SmartRoutingSettings(Fields fields);

  static SmartRoutingSettings fromJson(const Json& json);
  Json toJson() const;
  // Run by editors and backup restore before saving; fails with a FormatError.
  void validate() const;

  // The fields for building a modified copy (directDnsAddress is already applied).
  Fields fields() const { return fields_; }

  std::int64_t entryCount() const { return fields_.entryCount; }
  const std::optional<std::int64_t>& finalExitId() const { return fields_.finalExitId; }
  const std::vector<std::string>& directRegions() const { return fields_.directRegions; }
  bool directPrivate() const { return fields_.directPrivate; }
  bool directApple() const { return fields_.directApple; }
  bool directWindows() const { return fields_.directWindows; }
  bool directDns() const { return fields_.directDns; }
  const RoutingDnsSettings& dns() const { return fields_.dns; }
  const RoutingSniffingSettings& sniffing() const { return fields_.sniffing; }
  const RoutingSelectionSettings& selection() const { return fields_.selection; }
  bool fakeDns() const { return fields_.fakeDns; }
  bool fragment() const { return fields_.fragment; }
  bool blockAds() const { return fields_.blockAds; }

  bool operator==(const SmartRoutingSettings& other) const { return toJson() == other.toJson(); }

 private:
  Fields fields_;
};

}  // namespace tovik
