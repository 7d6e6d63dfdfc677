// The servers holder's navigation to a group and its change of the lists' sort order.

#include "core/async/run_in_pool.h"
#include "pages/servers/servers_controller.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

QCoro::Task<void> ServersController::browse(ServerGroup group, bool narrow) {
  update([&group](ServersPageState& s) { s.activeServerGroupId = group.id; });
  if (!narrow) co_return;
  co_await guard(pageUi()->push(serverGroupRoute(), ServerGroupParams{this, group.id}));
}

QCoro::Task<void> ServersController::setSortOrder(ServerSortOrder order) {
  if (state().sortSaving || state().catalog.sortOrder() == order) co_return;
  update([](ServersPageState& s) { s.sortSaving = true; });
  try {
    if (bus_) co_await guard(bus_->setServerSort(order));
    // Re-sorted off the UI thread (a large list takes a while), and shown at once rather than
    // when the catalogue feed catches up; a newer snapshot that arrived meanwhile stands.
    const ServerCatalog current = state().catalog;
    auto resort = [current, order] {
      ServerCatalog next = current.copyWith(std::nullopt, std::nullopt, std::nullopt, order);
      next.servers();
      return next;
    };
    const ServerCatalog sorted = co_await guard(runInPool(std::move(resort)));
    if (state().catalog.sameSnapshot(current)) {
      update([&sorted](ServersPageState& s) { s.catalog = sorted; });
    }
  } catch (const CancelledError&) {
    throw;
  } catch (...) {
    if (isPageActive()) pageUi()->toast(appFailureMessage(texts(), std::current_exception()));
  }
  update([](ServersPageState& s) { s.sortSaving = false; });
}

}  // namespace tovik
