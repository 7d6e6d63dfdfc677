#pragma once

// The basic custom routing profile: routing rules with three actions plus the resolver,
// sniffing and balancer options, the entry count, fake DNS and an optional fragment outbound.
// Its stored document is a restricted Xray configuration (see routing_profile_document.h).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/xray_json.h"
#include "service/connect/routing/routing_configuration.h"
#include "service/connect/routing/custom/routing_rule_state.h"
#include "service/connect/routing/routing_dns_settings.h"
#include "service/connect/routing/routing_selection_settings.h"
#include "service/connect/routing/routing_sniffing_settings.h"

namespace tovik {

class RoutingProfileState : public RoutingConfiguration {
 public:
  // The named constructor arguments with their defaults.
  struct Fields {
    std::string name;
    std::optional<std::int64_t> id{};
    std::int64_t entryCount = 1;
    RoutingDnsSettings dns{};
    RoutingSniffingSettings sniffing{};
    RoutingSelectionSettings selection{};
    bool fakeDns = false;
    std::optional<Json> fragmentOutbound{};
    std::vector<RoutingRuleState> rules{};
  };

  // Does not validate.
  explicit RoutingProfileState(Fields fields) : fields_(std::move(fields)) {}

  std::optional<std::int64_t> id() const override { return fields_.id; }
  const std::string& name() const override { return fields_.name; }
  std::int64_t entryCount() const override { return fields_.entryCount; }
  bool advanced() const override { return false; }
  std::int64_t ruleCount() const override { return static_cast<std::int64_t>(fields_.rules.size()); }
  const RoutingDnsSettings& dns() const { return fields_.dns; }
  const RoutingSniffingSettings& sniffing() const { return fields_.sniffing; }
  const RoutingSelectionSettings& selection() const { return fields_.selection; }
  bool fakeDns() const { return fields_.fakeDns; }
  // A fresh copy each time.
  std::optional<Json> fragmentOutbound() const { return fields_.fragmentOutbound; }
  const std::vector<RoutingRuleState>& rules() const { return fields_.rules; }
  const Fields& fields() const { return fields_; }

  // Raises the first failure as a FormatError or JsonDiagnostic.
  void validate() const;

  RoutingProfileState copyWith(const std::string& name, std::optional<std::int64_t> id = std::nullopt,
                               bool clearId = false) const;
  std::shared_ptr<const RoutingConfiguration> copyConfiguration(const std::string& name,
                                                                std::optional<std::int64_t> id = std::nullopt,
                                                                bool clearId = false) const override;

  // The stored document; validates first.
  XrayJson xrayJson() const;
  Json toJson() const override;
  std::string encode() const override;

  // A validated profile from the editable members of a stored document.
  static RoutingProfileState fromXrayJson(std::optional<std::int64_t> id, const std::string& name,
                                          const XrayJson& document);

 private:
  Fields fields_;
};

}  // namespace tovik
