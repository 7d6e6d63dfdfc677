#pragma once

// Reading a basic custom routing document member by member, and the two checks that the
// advanced document shares: the balancer preference with the observatory, and the optional
// list of routing-data files ("geodata").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/tools/json.h"
#include "service/connect/routing/custom/routing_profile_state.h"

namespace tovik {

struct RoutingProfileDocument {
  RoutingProfileState profile;
  std::vector<Json> assets;  // {"file", "url"} objects in document order

  static RoutingProfileDocument parse(std::string_view text, bool allowMetadata = true,
                                      std::optional<std::int64_t> id = std::nullopt, bool ignoreRetiredFields = false,
                                      const std::optional<std::string>& name = std::nullopt);
  // Refusals are JsonDiagnostics naming the offending path, or the profile's FormatErrors.
  static RoutingProfileDocument fromJson(const Json& json, bool allowMetadata, const std::optional<std::string>& name,
                                         std::optional<std::int64_t> id = std::nullopt,
                                         bool ignoreRetiredFields = false);
};

// The shape of the "proxy" balancer preference and of the observatory.
void checkSelectionDocument(const Json& document);

// The asset list of a "geodata" member.
std::vector<Json> routingAssets(const Json& geodata);

}  // namespace tovik
