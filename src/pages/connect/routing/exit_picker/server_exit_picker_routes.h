#pragma once

// The final-exit picker as the smart routing editor opens it: with the exit chosen so far and the
// entry servers, closing with the chosen exit on Done and without a result on Cancel.

#include <cstdint>
#include <functional>
#include <optional>

#include "pages/routes/app_route_list.h"
#include "pages/routes/declared_route_extras.h"

namespace tovik {

class AppDatabase;
class AppEventBus;
class ConnectionCoordinator;

// The picker's answer: the chosen exit, none for no additional exit.
struct ServerExitChoice {
  std::optional<std::int64_t> finalExitId;

  bool operator==(const ServerExitChoice&) const = default;
};

inline PageRoute<ServerExitPickerParams, ServerExitChoice> serverExitPickerRoute() {
  return pageRoute<ServerExitPickerParams, ServerExitChoice>(AppPageDestination::serverFinalExitPicker);
}

struct ServerExitPickerServices {
  std::function<AppDatabase&()> database;
  std::function<ConnectionCoordinator&()> coordinator;
  // The sort order of the lists; none: the default order.
  std::function<AppEventBus*()> bus;
};

void registerServerExitPickerRoutes(AppRouteList& routes, ServerExitPickerServices services);

}  // namespace tovik

Q_DECLARE_METATYPE(tovik::ServerExitChoice)
