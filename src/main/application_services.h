#pragma once

// The application's services as the service manager starts and stops them: the real service
// behind every step. The storage and routing-data steps run the composition root's halves, so
// nothing the root set up is set up twice.

#include "service/manager/managed_services.h"

namespace tovik {

class CompositionRoot;
class TrayService;

// `root` must outlive the returned services.
ManagedServices applicationServices(CompositionRoot& root);
// The application's tray service, made at its first use.
TrayService& applicationTray();

}  // namespace tovik
