#pragma once

// The application's services as the service manager starts and stops them: the real service
// behind every step this build carries. Steps of services that are not part of the build yet
// stay empty and are skipped.

#include "service/manager/managed_services.h"

namespace tovik {

ManagedServices applicationServices();

}  // namespace tovik
