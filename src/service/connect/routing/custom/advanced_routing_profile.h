#pragma once

// The advanced custom routing profile: a template of Xray JSON that holds everything but the
// entry servers (empty slots at the start of "outbounds") and the tunnel inbound (a "tunIn"
// placeholder). The template is checked once when it is read and never changes afterwards.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/tools/json.h"
#include "service/connect/routing/routing_configuration.h"
#include "service/connect/routing/routing_selection_settings.h"

namespace tovik {

class AdvancedRoutingProfile : public RoutingConfiguration {
 public:
  // Does not validate; the document reader does.
  AdvancedRoutingProfile(std::optional<std::int64_t> id, std::string name, std::int64_t entryCount, Json templateJson)
      : id_(id), name_(std::move(name)), entryCount_(entryCount), template_(std::move(templateJson)) {}

  std::optional<std::int64_t> id() const override { return id_; }
  const std::string& name() const override { return name_; }
  std::int64_t entryCount() const override { return entryCount_; }
  bool advanced() const override { return true; }
  std::int64_t ruleCount() const override;
  Json toJson() const override { return template_; }
  std::string encode() const override;
  RoutingSelectionSettings selection() const;

  // The selection's validation, then the name length.
  void validate() const;
  AdvancedRoutingProfile copyWith(const std::string& name, std::optional<std::int64_t> id = std::nullopt,
                                  bool clearId = false) const;
  std::shared_ptr<const RoutingConfiguration> copyConfiguration(const std::string& name,
                                                                std::optional<std::int64_t> id = std::nullopt,
                                                                bool clearId = false) const override;

  // The template completed with the entry outbounds (one per slot, each carrying its tag),
  // "direct", "block", the "proxy" balancer, the catch-all rule under leastPing and the
  // observatory.
  Json fillSlots(const std::vector<Json>& entries, bool includeLanProxy = false) const;

 private:
  std::optional<std::int64_t> id_;
  std::string name_;
  std::int64_t entryCount_;
  Json template_;
};

struct AdvancedRoutingDocument {
  AdvancedRoutingProfile profile;
  std::vector<Json> assets;  // {"file", "url"} objects in document order

  static AdvancedRoutingDocument parse(std::string_view text, bool allowMetadata = true,
                                       std::optional<std::int64_t> id = std::nullopt,
                                       const std::optional<std::string>& name = std::nullopt);
  // Refusals are JsonDiagnostics naming the offending path, or the profile's FormatErrors.
  static AdvancedRoutingDocument fromJson(const Json& json, bool allowMetadata, const std::optional<std::string>& name,
                                          std::optional<std::int64_t> id = std::nullopt);
};

}  // namespace tovik
