#pragma once

// The servers holder's dialogs drawn for real over a page: the server menu, the update failure
// report, the raw-copy name and the move-to-group choice.

#include <QWidget>

#include "pages/servers/server_dialog_port.h"

namespace tovik {

// The port, with every dialog opened over `context` (usually the page); the destructive
// confirmation is the owner's to give (it falls back to the plain confirmation).
ServerDialogPort widgetServerDialogs(QWidget* context);

}  // namespace tovik
