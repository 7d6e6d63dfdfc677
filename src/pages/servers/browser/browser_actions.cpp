/*
 * Forwards each button's action to the servers holder as a coroutine that ends when the holder's
 * own does. Groups arrive by value and are moved on, so no caller has to keep its group alive
 * during the wait.
 */
#include "pages/servers/browser/browser_actions.h"

#include "pages/servers/servers_controller.h"

namespace tovik {

QCoro::Task<void> createGroup(ServersController& controller) { co_await controller.createManualGroup(); }

QCoro::Task<bool> openGroupMenu(ServersController& controller, ServerGroup group, bool closeAfterDeletion) {
  co_return co_await controller.openManualGroupMenu(std::move(group), closeAfterDeletion);
}

QCoro::Task<void> arrangeServers(ServersController& controller, ServerGroup group) {
  co_await controller.openServerOrder(std::move(group));
}

QCoro::Task<void> arrangeGroups(ServersController& controller) { co_await controller.openGroupOrder(); }

QCoro::Task<void> openSources(ServersController& controller) { co_await controller.openSources(); }

}  // namespace tovik
