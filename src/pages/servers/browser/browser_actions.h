#pragma once

// The manual-group actions the server screens' buttons start, in one place: the screens call
// these, and these call the servers holder.

#include <QCoroTask>

#include "pages/servers/server_group.h"

namespace tovik {

class ServersController;

QCoro::Task<void> createGroup(ServersController& controller);
// True when the group went and the page opened for it is to close.
QCoro::Task<bool> openGroupMenu(ServersController& controller, ServerGroup group, bool closeAfterDeletion);
QCoro::Task<void> arrangeServers(ServersController& controller, ServerGroup group);
QCoro::Task<void> arrangeGroups(ServersController& controller);
QCoro::Task<void> openSources(ServersController& controller);

}  // namespace tovik
