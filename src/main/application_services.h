#pragma once

// The application's services as the service manager starts and stops them: the real service
// behind every step. The storage and routing-data steps run the composition root's halves, so
// nothing the root set up is set up twice; the routing-data step then builds the data services.

#include <memory>

#include "service/manager/managed_services.h"

namespace tovik {

class AppServices;
class TrayService;

// `services` must outlive the returned steps.
ManagedServices applicationServices(AppServices& services);
// The application's tray over the coordinator, the subscription and routing-data services, the
// database, the notifications and the window.
std::shared_ptr<TrayService> makeApplicationTray(AppServices& services);

}  // namespace tovik
