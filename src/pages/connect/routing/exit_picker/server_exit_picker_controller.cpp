/*
 * Holds the picker's state and changes it through update(), fed by the connection's phase, the
 * catalogue watch and the user's input. The constructor starts following the phase, while the
 * catalogue is followed only from initialize(), and until that has run no choice is accepted.
 * Eligibility is worked out from the current snapshot at each call rather than stored. Finishing
 * pops the page with the chosen id, or with an empty one for no additional exit.
 */
#include "pages/connect/routing/exit_picker/server_exit_picker_controller.h"

#include <QStringList>
#include <algorithm>
#include <optional>

#include "core/async/launch.h"
#include "pages/connect/routing/exit_picker/exit_picker_rows.h"
#include "pages/servers/server_labels.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/servers/catalog/server_catalog_watch.h"

namespace tovik {

// Named by the settled phases, so a phase added to the enum later counts as busy until it is
// listed here.
bool exitPickerBusy(ConnectionPhase phase) {
  return phase != ConnectionPhase::connected && phase != ConnectionPhase::disconnected &&
         phase != ConnectionPhase::failed;
}

ServerExitPickerController::ServerExitPickerController(AppDatabase& database, ConnectionCoordinator& coordinator,
                                                       ServerExitPickerParams params, PageUi& ui, AppEventBus* bus,
                                                       std::chrono::milliseconds catalogWindow)
    : PageCubit(ServerExitPickerState{}, ui),
      database_(database),
      coordinator_(coordinator),
      params_(std::move(params)),
      bus_(bus),
      window_(catalogWindow) {
  const std::optional<std::int64_t> initial = params_.finalExitId;
  update([&](ServerExitPickerState& s) { s.selectedId = initial; });
  connect(&coordinator_, &ConnectionCoordinator::viewChanged, this,
          [this](const ConnectionView& view) { followView(view); });
  // The signal tells only of later changes: without this first read, a picker opened while
  // connecting would stay unlocked until the next one.
  followView(coordinator_.view());
}

// Defined here, where ServerCatalogWatch is complete: the header only declares it, and unique_ptr
// needs the full type to delete it.
ServerExitPickerController::~ServerExitPickerController() = default;

void ServerExitPickerController::followView(const ConnectionView& view) {
  const bool busy = exitPickerBusy(view.phase);
  if (busy == state().busy) return;
  update([busy](ServerExitPickerState& s) { s.busy = busy; });
}

void ServerExitPickerController::initialize() {
  if (!isPageActive()) return;
  // A repeated call keeps the existing watch, so its signals are not connected twice.
  if (!watch_) {
    watch_ = std::make_unique<ServerCatalogWatch>(database_, bus_, nullptr, window_);
    connect(watch_.get(), &ServerCatalogWatch::snapshot, this,
            [this](const ServerCatalog& catalog) { update([&](ServerExitPickerState& s) { s.catalog = catalog; }); });
    connect(watch_.get(), &ServerCatalogWatch::failed, this, [this](std::exception_ptr error) {
      try {
        // Rethrown to make it the current exception while the logger runs, as the logger is passed
        // only a label.
        std::rethrow_exception(error);
      } catch (...) {
        logUnexpectedFailure(QStringLiteral("Read the servers"));
      }
      update([](ServerExitPickerState& s) { s.failed = true; });
    });
  }
  update([](ServerExitPickerState& s) {
    s.ready = true;
    s.failed = false;
  });
}

QCoro::Task<void> ServerExitPickerController::disposePageResources() {
  // The coordinator is only referenced, not owned, so its signal is cut by hand; the watch's
  // connections end with the watch.
  disconnect(&coordinator_, nullptr, this, nullptr);
  watch_.reset();
  co_return;
}

void ServerExitPickerController::searchChanged(const QString& text) {
  update([&](ServerExitPickerState& s) { s.query = text; });
}

ServerList ServerExitPickerController::servers() const { return exitPickerServers(state().catalog); }

bool ServerExitPickerController::isEntry(std::int64_t id) const {
  return std::find(params_.entryIds.begin(), params_.entryIds.end(), id) != params_.entryIds.end();
}

bool ServerExitPickerController::canSelect(const CoreConfigData& row) const {
  const ServerCatalog& catalog = state().catalog;
  return catalog.outboundEligible(row) && catalog.selectable(row) && !isEntry(row.id);
}

std::vector<ServerGroup> ServerExitPickerController::selectionGroups() const {
  return exitPickerGroups(state().catalog, state().query, pageUi()->texts());
}

bool ServerExitPickerController::choosable(std::int64_t id) const {
  // Looked up by id: the list may hold a hundred thousand servers.
  const std::optional<CoreConfigData> row = state().catalog.server(id);
  return row && canSelect(*row);
}

bool ServerExitPickerController::canFinish() const {
  const ServerExitPickerState& s = state();
  if (!s.ready || s.failed || s.busy) return false;
  // The choice is checked again because a newer snapshot can drop it: with id 7 selected and 7
  // gone from the catalogue, this turns false though selectedId still holds 7. No choice at all is
  // valid.
  return !s.selectedId || choosable(*s.selectedId);
}

void ServerExitPickerController::selectDraft(std::optional<std::int64_t> id) {
  if (state().busy || !state().ready) return;
  // A refused id leaves the earlier choice in place; an empty one skips the check and clears it.
  if (id && !choosable(*id)) return;
  update([&](ServerExitPickerState& s) { s.selectedId = id; });
}

void ServerExitPickerController::complete() {
  if (!canFinish()) return;
  pageUi()->pop(QVariant::fromValue(ServerExitChoice{state().selectedId}));
}

QString ServerExitPickerController::displayName(const CoreConfigData& row) const {
  return ServerLabels(state().catalog).serverName(row);
}

QString ServerExitPickerController::subtitle(const CoreConfigData& row) const {
  const AppLocalizations& texts = pageUi()->texts();
  const ServerLabels labels(state().catalog);
  QStringList parts{row.type};
  const QString protocol = state().catalog.display(row).protocol;
  if (!protocol.isEmpty()) parts << protocol;
  // Tested before canSelect, which is false for an entry server too and would have it labelled
  // temporarily unavailable.
  if (isEntry(row.id)) {
    parts << texts.prototypeEntryServer();
  } else if (canSelect(row)) {
    parts << ServerLabels::health(texts, row);
  } else {
    parts << texts.prototypeTemporarilyUnavailable();
  }
  return parts.join(QStringLiteral(" \u00b7 "));
}

}  // namespace tovik
