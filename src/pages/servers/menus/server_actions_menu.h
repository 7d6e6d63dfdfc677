#pragma once

// The server's action menu: one row per action in the menu's order, the destructive one last;
// a row closes the dialog with its action.

#include <QCoroTask>
#include <QWidget>
#include <optional>

#include "pages/servers/server_dialog_port.h"
#include "pages/shared/kit_icons.h"

namespace tovik {

// Each action's icon; the edit row shows "view" for a provider's configuration.
KitGlyph serverMenuGlyph(ServerAction action, bool providerRow);

QCoro::Task<std::optional<ServerAction>> showServerActionsMenu(QWidget* context, ServerMenuRequest request);

}  // namespace tovik
