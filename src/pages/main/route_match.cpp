/*
 * Classifies a location by its path text alone: first against a fixed list of whole paths, then as
 * a branch root with at most one child segment. Redirects are a separate decision that also weighs
 * the extra. Neither function calls the other, so a path such as "/privacy" both matches as a top
 * route and has a redirect.
 */
#include "pages/main/route_match.h"

#include <QStringList>

#include "pages/routes/app_route_list.h"
#include "pages/routes/declared_route_extras.h"

namespace tovik {

namespace {

const QStringList& topPaths() {
  static const QStringList paths = {QStringLiteral("/splash"),        QStringLiteral("/setup"),
                                    QStringLiteral("/setup/privacy"), QStringLiteral("/setup/interface"),
                                    QStringLiteral("/setup/region"),  QStringLiteral("/privacy"),
                                    QStringLiteral("/firstRun")};
  return paths;
}

}  // namespace

RouteMatch matchLocation(const QString& path) {
  RouteMatch match;
  if (topPaths().contains(path)) {
    match.kind = RouteMatch::Kind::top;
    return match;
  }
  if (!path.startsWith(QLatin1Char('/'))) return match;
  // "/servers/ping" gives "servers" and "ping". A trailing slash, as in "/servers/", gives an
  // empty second part, which no destination's segment equals, so it does not match as the branch
  // root.
  const QStringList parts = path.mid(1).split(QLatin1Char('/'));
  if (parts.size() > 2) return match;
  for (const auto primary : allPrimaryDestinations()) {
    if (parts[0] != pageDestinationSegment(primaryRootDestination(primary))) continue;
    match.branch = primary;
    if (parts.size() == 1) {
      match.kind = RouteMatch::Kind::branchRoot;
      match.destination = primaryRootDestination(primary);
      return match;
    }
    const auto destination = pageDestinationFromSegment(parts[1]);
    // A fresh result drops the branch set above, so a failed match never carries a half-filled
    // one.
    if (!destination || !AppRouteList::isScopedChild(*destination)) return RouteMatch{};
    match.kind = RouteMatch::Kind::branchChild;
    match.destination = destination;
    return match;
  }
  return match;
}

std::optional<QString> redirectFor(const QString& path, const RouteExtra& extra) {
  const QString setup = QStringLiteral("/setup");
  if (path == QLatin1String("/privacy") || path == QLatin1String("/firstRun")) return setup;
  // A setup page opened without what it shows starts the setup over.
  if (path.startsWith(QLatin1String("/setup/")) && !AppRouteList::instance().topAccepts(path, extra)) {
    return setup;
  }
  // Checked apart from the registered screen, because topAccepts lets any extra through while no
  // screen is registered.
  if (path == QLatin1String("/setup/region") && !extra.holds<DirectRegionsParams>()) {
    return setup;
  }
  return std::nullopt;
}

}  // namespace tovik
