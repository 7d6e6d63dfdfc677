#pragma once

// The routes of the tunnel detail pages and the platform policy pages: each takes the draft it
// edits (the Android app picker its scope and list) and is built with the policy services.

#include "pages/advanced/policy/policy_editor_controller.h"
#include "pages/routes/app_route_list.h"
#include "pages/routes/page_services.h"

namespace tovik {

// The policy pages' services, fetched when a page is built (they exist only after start-up).
PolicyEditorContext policyEditorContextOf(const PageServices& services);

void registerTunnelPageRoutes(AppRouteList& routes, const PageServices& services);

}  // namespace tovik
