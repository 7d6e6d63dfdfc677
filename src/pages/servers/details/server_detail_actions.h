#pragma once

// The details pages are thin views over the servers screen's state holder: they draw its state
// and hand every action back to the screen that opened them, which runs it with its own
// confirmations and toasts. An action the screen does not offer leaves its control disabled.

#include <cstdint>
#include <functional>
#include <memory>

#include "pages/routes/declared_route_extras.h"

namespace tovik {

enum class SourceDetailAction { update, edit, reinstall, remove };
enum class ServerDetailAction { edit, copy, move, share, remove };

struct ServerDetailActions {
  std::function<void(SourceDetailAction action, std::int64_t subscriptionId)> source;
  std::function<void(ServerDetailAction action, std::int64_t rowId)> server;
  // screenShown: whether the page the test was pressed on is the one shown.
  std::function<void(std::int64_t rowId, std::function<bool()> screenShown)> test;
  std::function<void(std::int64_t rowId)> toggleFavorite;
  std::function<void(std::int64_t subscriptionId, bool enabled)> setAppearanceEnabled;
  // A deletion asked for on the details page of what it deletes: the page `leave`s once it is
  // deleted, instead of staying open on something that is gone.
  std::function<void(std::int64_t rowId, std::function<void()> leave)> removeServer;
  std::function<void(std::int64_t subscriptionId, std::function<void()> leave)> removeSource;
};

class ServersController;

// The actions of a servers screen's holder, as its details pages run them: each finds the row
// in the holder's current state (a row deleted meanwhile does nothing) and runs the holder's own
// action bound to the holder's life.
std::shared_ptr<const ServerDetailActions> serverDetailActions(ServersController& servers);

}  // namespace tovik
