#pragma once

// The route table's rules as plain functions: which route a path names, and where the
// redirects of the setup routes lead.

#include <QString>
#include <optional>

#include "pages/routes/app_page_destination.h"
#include "pages/shared/route_extra.h"

namespace tovik {

struct RouteMatch {
  enum class Kind { top, branchRoot, branchChild, notFound };
  Kind kind = Kind::notFound;
  AppPrimaryDestination branch = AppPrimaryDestination::connect;  // for branch routes
  std::optional<AppPageDestination> destination;                  // for branch routes
};

// The path's route: "/splash", "/setup" and its three pages are top routes; "/<root>" a
// branch root; "/<root>/<segment>" a page under that branch (every routed destination but the
// ones this platform leaves out); anything else matches nothing.
RouteMatch matchLocation(const QString& path);

// The redirect for a location, if any: "/privacy" and "/firstRun" always lead to "/setup";
// a setup page whose registered screen refuses the extra ("/setup/interface" takes the
// interface list), and "/setup/region" unless the extra is a DirectRegionsParams, lead there too.
std::optional<QString> redirectFor(const QString& path, const RouteExtra& extra);

}  // namespace tovik
