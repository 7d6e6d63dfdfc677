#pragma once

// The share page's argument: what to share and the id of its stored row.

#include <cstdint>

namespace tovik {

enum class ShareType { config, subscription };

struct SharePageParams {
  ShareType type = ShareType::config;
  std::int64_t id = 0;  // a configuration row's id, or a subscription row's
};

}  // namespace tovik
