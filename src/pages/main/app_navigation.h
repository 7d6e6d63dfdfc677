#pragma once

// How screens move between locations. A page opened under a branch pushes every further page
// under the same branch; only going to another branch's root switches branch.

#include <QCoroTask>
#include <QVariant>
#include <QWidget>
#include <optional>

#include "pages/routes/app_page_destination.h"
#include "pages/shared/route_extra.h"

namespace tovik {

class AppNavigation {
 public:
  // The branch of the location the router shows for `context`.
  static AppPrimaryDestination currentPrimaryDestination(const QWidget* context);
  // "/" + the current branch's root segment + "/" + the destination's segment.
  static QString scopedPath(const QWidget* context, AppPageDestination destination);
  // Pushes the scoped path with the extra; answers what the page closes with.
  static QCoro::Task<std::optional<QVariant>> pushScoped(const QWidget* context, AppPageDestination destination,
                                                         RouteExtra extra = {});
  // Goes to the branch's root, replacing the whole location.
  static void goPrimaryRoot(const QWidget* context, AppPrimaryDestination primary);
};

}  // namespace tovik
