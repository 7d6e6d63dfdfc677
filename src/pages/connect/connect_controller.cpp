/*
 * Keeps the connect page's state in step with the coordinator and the database, and runs the
 * button's press. Coordinator signals and the feeds opened by initialize() replace their own part
 * of the state through update(). A press works on a copy of the last view and marks itself with
 * pendingChange until the coordinator answers, so a second press cannot start a second change. The
 * name lookups at the end keep nothing of their own and are worked out from the state at each
 * call. Closing ends the companion holder first, then the coordinator link and the feeds.
 */
#include "pages/connect/connect_controller.h"

#include "pages/servers/connection_step.h"
#include "pages/servers/server_labels.h"
#include "pages/servers/server_screen_watches.h"
#include "service/connect/runtime/connection_host_exception.h"

namespace tovik {

namespace {

std::optional<std::string> identityOf(const ConnectionView& view) {
  return view.runtime ? std::optional<std::string>(view.runtime->identity()) : std::nullopt;
}

bool phaseSettled(ConnectionPhase phase) {
  return phase == ConnectionPhase::connected || phase == ConnectionPhase::disconnected ||
         phase == ConnectionPhase::failed;
}

RuntimeTime wallClockNow() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

}  // namespace

std::int64_t connectedMinutesBetween(std::optional<RuntimeTime> startedAt, RuntimeTime now) {
  if (!startedAt) return 0;
  // The microsecond count is cut to whole minutes: 90 s is 90,000,000, which gives 1.
  return (now - *startedAt).count() / 60'000'000;
}

bool ConnectPageState::sameContentAs(const ConnectPageState& o) const {
  const ConnectionView& a = connectionView;
  const ConnectionView& b = o.connectionView;
  // The running connection counts by its identity alone, so a fresh view that differs just in
  // traffic compares equal. connectedMinutes is compared too, which lets the passing of a minute
  // count as a change.
  return configuration.encode() == o.configuration.encode() && catalog.sameSnapshot(o.catalog) && raws == o.raws &&
         customRoutes == o.customRoutes && ready == o.ready && failed == o.failed && pendingChange == o.pendingChange &&
         connectedMinutes == o.connectedMinutes && a.phase == b.phase && identityOf(a) == identityOf(b) &&
         a.issue == b.issue && a.error == b.error && a.permission == b.permission;
}

ConnectController::ConnectController(AppDatabase& database, ConnectionCoordinator& coordinator, AppEventBus* bus,
                                     PageUi& ui, Dependencies dependencies, QObject* parent)
    : PageCubit(ConnectPageState{}, ui, parent),
      db_(database),
      coordinator_(coordinator),
      bus_(bus),
      deps_(std::move(dependencies)) {
  // Both defaults must be in place before connectionChanged() runs below, because it calls
  // deps_.now and an empty std::function throws when called.
  if (!deps_.requestPermission) {
    deps_.requestPermission = []() -> QCoro::Task<PlatformPermissionResult> { co_return PlatformPermissionResult{}; };
  }
  if (!deps_.now) deps_.now = wallClockNow;
  connect(&coordinator_, &ConnectionCoordinator::viewChanged, this,
          [this](const ConnectionView& view) { connectionChanged(view); });
  connectionChanged(coordinator_.view());
}

ConnectController::~ConnectController() { coordinator_.setTrafficVisible(this, false); }

void ConnectController::connectionChanged(const ConnectionView& view) {
  if (!isPageActive()) return;
  std::optional<RuntimeTime> started;
  if (view.runtime) started = view.runtime->startedAt();
  const std::int64_t minutes = connectedMinutesBetween(started, deps_.now());
  update([&view, minutes](ConnectPageState& s) {
    s.connectionView = view;
    s.connectedMinutes = minutes;
  });
}

QCoro::Task<void> ConnectController::initialize() {
  update([](ConnectPageState& s) { s.failed = false; });
  if (!isPageActive()) co_return;
  try {
    const ConnectionConfiguration configuration = co_await guard(coordinator_.configuration());
    update([&configuration](ConnectPageState& s) { s.configuration = configuration; });
    // Opened once: a retry after a failure reads the configuration again but keeps feeds that
    // already exist. The callbacks hold this, which is why disposePageResources() drops the
    // watches.
    if (!watches_) {
      ServerScreenFeeds feeds;
      feeds.configuration = [this](const ConnectionConfiguration& c) {
        update([&c](ConnectPageState& s) { s.configuration = c; });
      };
      feeds.catalog = [this](const ServerCatalog& c) { update([&c](ConnectPageState& s) { s.catalog = c; }); };
      feeds.raws = [this](const std::vector<CoreConfigData>& rows) {
        update([&rows](ConnectPageState& s) { s.raws = rows; });
      };
      feeds.customRoutes = [this](std::vector<std::shared_ptr<const RoutingConfiguration>> routes) {
        update([&routes](ConnectPageState& s) { s.customRoutes = std::move(routes); });
      };
      feeds.failed = [this](std::exception_ptr) { update([](ConnectPageState& s) { s.failed = true; }); };
      watches_ = std::make_unique<ServerScreenWatches>(db_, bus_, this, std::move(feeds));
    }
    update([](ConnectPageState& s) { s.ready = true; });
  } catch (const CancelledError&) {
    co_return;
  } catch (...) {
    update([](ConnectPageState& s) { s.failed = true; });
  }
}

QCoro::Task<void> ConnectController::connectionAction() {
  // A copy, because the state can change at each co_await below while the decision must rest on
  // one view.
  const ConnectionView view = state().connectionView;
  // Tested before pendingChange, since a press during connecting has to reach cancel() while the
  // first press is still waiting for connect().
  if (!phaseSettled(view.phase)) {
    coordinator_.cancel();
    co_return;
  }
  if (state().pendingChange) co_return;
  update([](ConnectPageState& s) { s.pendingChange = kConnectionChange; });
  std::exception_ptr failure;
  try {
    if (view.canDisconnect()) {
      co_await guard(coordinator_.disconnect());
    } else {
      // Permission is asked for only when the view already carries this issue; otherwise connect()
      // runs straight away. A refusal is thrown so that it takes the same way out as a failed
      // connect: mark cleared, then reported.
      if (view.issue && *view.issue == "permissionRequired" && view.permission) {
        const PlatformPermissionResult result = co_await guard(deps_.requestPermission());
        if (result.state != PlatformPermissionState::granted && result.state != PlatformPermissionState::notRequired) {
          throw ConnectionHostException("permissionRequired", result.message, result);
        }
      }
      co_await guard(coordinator_.connect());
    }
  } catch (const CancelledError&) {
    co_return;  // the page closed: nothing to clear
  } catch (...) {
    failure = std::current_exception();
  }
  // Cleared on success and failure alike, and before the report, so the button is free again when
  // the message appears.
  update([](ConnectPageState& s) { s.pendingChange.reset(); });
  if (failure && isPageActive()) reportConnectionStepFailure(*pageUi(), coordinator_, failure);
}

void ConnectController::setPageVisible(bool visible) {
  if (!isPageActive() || visible == pageVisible_) return;
  pageVisible_ = visible;
  syncTrafficVisibility();
}

void ConnectController::syncTrafficVisibility() {
  coordinator_.setTrafficVisible(this, isPageActive() && pageVisible_);
}

void ConnectController::adopt(std::unique_ptr<PageCubitBase> companion) { companion_ = std::move(companion); }

QCoro::Task<void> ConnectController::disposePageResources() {
  if (companion_) co_await companion_->close();
  syncTrafficVisibility();
  disconnect(&coordinator_, nullptr, this, nullptr);
  watches_.reset();
}

std::optional<QString> ConnectController::homeServerName() const {
  const ConnectionSettings& settings = state().configuration.connection;
  if (settings.expert) {
    for (const CoreConfigData& raw : state().raws) {
      // With no rawId set, no row matches and the result is empty, as it is for an id whose row is
      // gone.
      if (settings.rawId && raw.id == *settings.rawId) return raw.name;
    }
    return std::nullopt;
  }
  if (settings.selection.kind != SelectionKind::server || !settings.selection.id) return std::nullopt;
  const ServerLabels labels(state().catalog);
  // Found by id: every state change of the page asks, with any number of servers.
  const std::optional<CoreConfigData> row = state().catalog.server(*settings.selection.id);
  if (!row) return std::nullopt;
  const QString icon = labels.serverIcon(*row);
  const QString name = labels.serverName(*row);
  return icon.isEmpty() ? name : icon + QLatin1Char(' ') + name;
}

std::optional<QString> ConnectController::subscriptionTitle(std::optional<std::int64_t> id) const {
  if (!id) return std::nullopt;
  const auto& sources = state().catalog.sourcesById();
  const auto it = sources.constFind(*id);
  // An empty title counts as missing, so that activeProfileTitle() moves on to its next candidate.
  if (it == sources.constEnd() || !it->profileTitle || it->profileTitle->isEmpty()) return std::nullopt;
  return *it->profileTitle;
}

// Tries the running connection's own profile, then the subscription behind the stored selection,
// then the first catalogue source with a title. The running one leads because the selection may
// have changed since it started.
std::optional<QString> ConnectController::activeProfileTitle() const {
  const ConnectionView& view = state().connectionView;
  if (view.runtime && view.runtime->profile()) {
    if (auto title = subscriptionTitle(view.runtime->profile()->sourceId)) return title;
  }
  const ServerSelection& selection = state().configuration.connection.selection;
  std::optional<std::int64_t> subId;
  const auto rowSubId = [this](std::int64_t id) -> std::optional<std::int64_t> {
    const std::optional<CoreConfigData> row = state().catalog.server(id);
    return row ? std::optional(row->subId) : std::nullopt;
  };
  switch (selection.kind) {
    case SelectionKind::server:
      if (selection.id) subId = rowSubId(*selection.id);
      break;
    case SelectionKind::source: subId = selection.id; break;
    case SelectionKind::automatic:
      // Automatic selection names no server, so the first entry of the running connection stands
      // for it; with nothing running subId stays empty and the search below decides.
      if (view.runtime && !view.runtime->entries().empty()) subId = rowSubId(view.runtime->entries().front().id);
      break;
  }
  if (auto title = subscriptionTitle(subId)) return title;
  for (const SubscriptionData& source : state().catalog.sources()) {
    if (source.profileTitle && !source.profileTitle->isEmpty()) return *source.profileTitle;
  }
  return std::nullopt;
}

}  // namespace tovik
