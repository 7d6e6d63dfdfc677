#pragma once

// The details pages are thin views over the servers screen's state holder: they draw its state
// and hand every action back to the screen that opened them, which runs it with its own
// confirmations and toasts. An action the screen does not offer leaves its control disabled.

#include <cstdint>
#include <functional>

#include "pages/routes/declared_route_extras.h"

namespace tovik {

enum class SourceDetailAction { update, edit, reinstall, remove };
enum class ServerDetailAction { edit, copy, move, share, remove };

struct ServerDetailActions {
  std::function<void(SourceDetailAction action, std::int64_t subscriptionId)> source;
  std::function<void(ServerDetailAction action, std::int64_t rowId)> server;
  std::function<void(std::int64_t rowId)> test;
  std::function<void(std::int64_t rowId)> toggleFavorite;
  std::function<void(std::int64_t subscriptionId, bool enabled)> setAppearanceEnabled;
};

}  // namespace tovik
