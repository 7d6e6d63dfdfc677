#pragma once

// The result of compiling a connection: the configuration text the core runs and what it was
// built from.

#include <optional>
#include <string>
#include <vector>

#include "service/connect/resolver/resolved_profile.h"
#include "service/connect/resolver/resolved_server.h"

namespace tovik {

struct CompiledConnection {
  std::string configuration;  // compact JSON
  std::vector<ResolvedServer> entries;
  std::optional<ResolvedServer> finalExit;
  std::optional<ResolvedProfile> profile;
};

}  // namespace tovik
