#pragma once

// The routes of the tunnel detail pages and the platform policy pages: each takes the draft it
// edits (the Android app picker its scope and list) and is built with the policy services.

#include <functional>

#include "pages/advanced/policy/policy_editor_controller.h"
#include "pages/routes/app_route_list.h"

namespace tovik {

// `context` is called when a page is built (the services exist only after start-up).
void registerTunnelPageRoutes(AppRouteList& routes, std::function<PolicyEditorContext()> context);

}  // namespace tovik
