/*
 * The reader collects node ids from the coordinator first and only then waits for the stored
 * settings, so a missing node list stops it before the settings are read. It holds the coordinator
 * by reference, which must therefore outlive the reader.
 */
#include "service/servers/subscription/coordinator_references.h"

#include "service/connect/coordinator/connection_coordinator.h"
#include "service/connect/runtime/connection_host_exception.h"
#include "service/connect/view/connection_view.h"

namespace tovik {
namespace {

bool coreRuns(ConnectionPhase phase) {
  return phase == ConnectionPhase::connecting || phase == ConnectionPhase::connected ||
         phase == ConnectionPhase::disconnecting;
}

}  // namespace

SubscriptionService::ReferenceReader coordinatorReferenceReader(ConnectionCoordinator& coordinator) {
  return [&coordinator](SqlExecutor& db) -> QCoro::Task<SubscriptionNodeReferences> {
    SubscriptionNodeReferences references;
    const ConnectionView& view = coordinator.view();
    if (view.runtime) {
      for (const std::int64_t id : view.runtime->nodeIds()) references.nodeIds.insert(id);
    }
    for (const std::int64_t id : coordinator.resolvedNodeIds()) references.nodeIds.insert(id);
    // An empty list is a valid answer while the core is idle. Connecting and disconnecting count
    // as running, like connected.
    if (references.nodeIds.empty() && coreRuns(view.phase)) {
      throw ConnectionHostException("runtimeMetadataUnavailable");
    }
    const ConnectionSettings settings = co_await SubscriptionService::storedSettings(db);
    // An id of another selection kind does not name a server row, so it is left out.
    if (settings.selection.kind == SelectionKind::server) references.selectedServerId = settings.selection.id;
    references.finalExitId = settings.smart.finalExitId();
    co_return references;
  };
}

}  // namespace tovik
