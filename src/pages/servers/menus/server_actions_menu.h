#pragma once

// The server's action menu: one row per action in the menu's order, the destructive one last;
// a row closes the dialog with its action.

#include <QCoroTask>
#include <QWidget>
#include <optional>

#include "pages/servers/server_dialog_port.h"

namespace tovik {

QCoro::Task<std::optional<ServerAction>> showServerActionsMenu(QWidget* context, ServerMenuRequest request);

}  // namespace tovik
