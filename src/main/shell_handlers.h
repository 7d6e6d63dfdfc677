#pragma once

// What the branch shell installs once the services are up, with itself as the context: the
// tray's selection and subscription-format question, the quick-action handler and the
// application-link handlers. detachShellHandlers takes them away again when the shell goes.

#include <QWidget>

namespace tovik {

class AppServices;

void attachShellHandlers(AppServices& services, QWidget* context);
void detachShellHandlers(AppServices& services);

}  // namespace tovik
