#include "pages/servers/browser/browser_actions.h"

#include "pages/servers/servers_controller.h"

namespace tovik {

QCoro::Task<void> createGroup(ServersController&) { co_return; }

QCoro::Task<void> openGroupMenu(ServersController&, ServerGroup, bool) { co_return; }

QCoro::Task<void> arrangeServers(ServersController&, ServerGroup) { co_return; }

QCoro::Task<void> arrangeGroups(ServersController&) { co_return; }

QCoro::Task<void> openSources(ServersController&) { co_return; }

}  // namespace tovik
