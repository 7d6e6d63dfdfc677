#pragma once

// The routes of the settings page and the pages it opens (language, backup and restore, desktop
// start-up, theme). None takes an extra.

#include <QCoroTask>
#include <QString>
#include <functional>

#include "pages/routes/app_route_list.h"
#include "pages/routes/page_services.h"

namespace tovik {

// The core library's version text ("" when it cannot tell).
using XrayVersionReader = std::function<QCoro::Task<QString>()>;

void registerSettingsRoutes(AppRouteList& routes, const PageServices& services, XrayVersionReader xrayVersion);

}  // namespace tovik
