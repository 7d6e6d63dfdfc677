#pragma once

// What a resolution chose: entry servers in their sorted order, or one provider configuration
// with the row it was read from (preparation re-reads that row before starting). Expert mode
// resolves to neither.

#include <optional>
#include <vector>

#include "core/db/core_config_row.h"
#include "service/connect/resolver/resolved_profile.h"
#include "service/connect/resolver/resolved_server.h"

namespace tovik {

struct ResolvedConnectionTarget {
  std::vector<ResolvedServer> servers;
  std::optional<ResolvedProfile> profile;
  std::optional<CoreConfigData> profileRow;
};

}  // namespace tovik
