/*
 * Keeps the state of a screen of server groups and turns choices made there into stored settings.
 * Once initialize() has read the configuration and the collapsed groups, it opens feeds whose
 * callbacks replace parts of that state, while connection changes come by the coordinator's signal
 * from construction on. A choice goes through choose() and applySelection() to the coordinator,
 * with selectingServers marking it as running. Questions such as which servers to show or whether
 * a group is usable are worked out from the current state at each call. A CancelledError from
 * guard() means the holder is closing, so members must not be touched after it.
 */
#include "pages/servers/servers_controller.h"

#include <QDebug>
#include <algorithm>
#include <tuple>

#include "core/async/completion.h"
#include "core/async/launch.h"
#include "core/db/transaction.h"
#include "core/tools/json.h"
#include "pages/servers/connection_step.h"
#include "pages/servers/server_screen_watches.h"
#include "service/shared/ping/ping_service.h"

namespace tovik {

namespace {

// A failed attempt counts as settled, so the user can choose again after it. In any other unlisted
// phase busy() is true and choose() returns without doing anything.
bool settled(ConnectionPhase phase) {
  return phase == ConnectionPhase::connected || phase == ConnectionPhase::disconnected ||
         phase == ConnectionPhase::failed;
}

}  // namespace

// The coordinator's address goes into the asset service and the signal connection, so it has to
// outlive this object. The bus may be null; setSortOrder() then skips its call to it.
ServersController::ServersController(AppDatabase& database, ConnectionCoordinator& coordinator,
                                     PreferencesKey& preferences, AppEventBus* bus, PageUi& ui, Services services,
                                     QObject* parent)
    : PageCubit(ServersPageState{}, ui, parent),
      db_(database),
      coordinator_(coordinator),
      preferences_(preferences),
      bus_(bus),
      services_(std::move(services)) {
  ServerAssetService::Dependencies assets;
  assets.database = &db_;
  assets.coordinator = &coordinator_;
  assets.subscriptions = services_.subscriptions;
  // Without a ping service schedulePings stays empty. The lambda keeps the raw pointer, so the
  // service must live as long as assets_ can call it.
  if (PingService* ping = services_.ping) {
    assets.schedulePings = [ping](std::vector<std::int64_t> ids) { ping->schedulePingConfigIds(std::move(ids)); };
  }
  assets_ = std::make_unique<ServerAssetService>(std::move(assets));
  // Connected before the view is read below, so no change can fall between the two.
  connect(&coordinator_, &ConnectionCoordinator::viewChanged, this,
          [this](const ConnectionView& view) { connectionChanged(view); });
  // The first state already carries the coordinator's current view.
  ServersPageState initial = state();
  initial.connectionView = coordinator_.view();
  emitState(std::move(initial));
}

// Defaulted in this file, where the types behind assets_ and watches_ are complete, as deleting
// them through a unique_ptr requires.
ServersController::~ServersController() = default;

// --- loading ---

QCoro::Task<void> ServersController::initialize() {
  // Clearing the earlier failure first lets a second call serve as a retry; ready and the loaded
  // data are left alone.
  update([](ServersPageState& s) {
    s.failed = false;
    s.failure = nullptr;
  });
  if (!isPageActive()) co_return;
  try {
    // The configuration is published before the next read starts, so it stays in the state even if
    // reading the collapsed groups fails.
    const ConnectionConfiguration configuration = co_await guard(coordinator_.configuration());
    update([&configuration](ServersPageState& s) { s.configuration = configuration; });
    const QStringList collapsed = co_await guard(preferences_.readCollapsedServerGroups());
    update(
        [&collapsed](ServersPageState& s) { s.collapsedGroupIds = QSet<QString>(collapsed.begin(), collapsed.end()); });
    // A retry must not open a second set of feeds. If either read above throws, this is not
    // reached and the next call opens them.
    if (!streamsOpen_) openStreams();
    configurationRead_ = true;
    // The first catalogue may arrive while configurationRead_ is still false, and the feed's own
    // call then does nothing; this one makes up for it.
    markReadyOnceLoaded();
  } catch (const CancelledError&) {
    // Cancellation is not a read failure, so the state gets no error from it.
    co_return;
  } catch (...) {
    readFailed(std::current_exception());
  }
}

// Builds callbacks that each replace one part of the state and hands them to watches_. They
// capture this, so watches_ must not outlast the controller.
void ServersController::openStreams() {
  streamsOpen_ = true;
  ServerScreenFeeds feeds;
  feeds.catalog = [this](const ServerCatalog& catalog) {
    // The flag is set and the catalogue stored before readiness is checked, so whoever sees ready
    // also finds the catalogue in the state.
    catalogArrived_ = true;
    update([&catalog](ServersPageState& s) { s.catalog = catalog; });
    markReadyOnceLoaded();
  };
  feeds.raws = [this](const std::vector<CoreConfigData>& rows) {
    update([&rows](ServersPageState& s) { s.rawConfigurations = rows; });
  };
  feeds.configuration = [this](const ConnectionConfiguration& configuration) {
    update([&configuration](ServersPageState& s) { s.configuration = configuration; });
  };
  feeds.customRoutes = [this](std::vector<std::shared_ptr<const RoutingConfiguration>> routes) {
    update([&routes](ServersPageState& s) { s.customRoutes = std::move(routes); });
  };
  feeds.failed = [this](std::exception_ptr error) { readFailed(error); };
  watches_ = std::make_unique<ServerScreenWatches>(db_, bus_, this, std::move(feeds));
}

// Called after the first reads and after each catalogue, because either can come last. The call
// that finds both flags set makes the page ready, and later ones return early.
void ServersController::markReadyOnceLoaded() {
  // Ready only with the first catalogue: before it a screen would call a window full of servers
  // empty for a moment.
  if (!configurationRead_ || !catalogArrived_ || state().ready) return;
  update([](ServersPageState& s) { s.ready = true; });
}

// Shared by the first reads and the feeds. Neither ready nor loaded data is touched, so a feed
// that fails later leaves the last catalogue in place.
void ServersController::readFailed(std::exception_ptr error) {
  update([&error](ServersPageState& s) {
    s.failed = true;
    s.failure = error;
  });
}

// Stores a view only when its phase or runtime identity differs from the stored one. The state's
// traffic figures can therefore be old, and code that needs the live view asks the coordinator.
void ServersController::connectionChanged(const ConnectionView& view) {
  if (!isPageActive()) return;
  const ConnectionView& current = state().connectionView;
  // No runtime gives nullopt, so gaining or losing a runtime counts as a change even within the
  // same phase.
  const auto identity = [](const ConnectionView& v) {
    return v.runtime ? std::optional<std::string>(v.runtime->identity()) : std::nullopt;
  };
  // Traffic samples alone redraw nothing here.
  if (current.phase == view.phase && identity(current) == identity(view)) return;
  update([&view](ServersPageState& s) { s.connectionView = view; });
}

void ServersController::searchChanged(const QString& text) {
  if (text == state().serverSearchQuery) return;
  update([&text](ServersPageState& s) { s.serverSearchQuery = text; });
}

QCoro::Task<void> ServersController::disposePageResources() {
  // Cut first, so connectionChanged() is not called while the rest is taken down.
  disconnect(&coordinator_, nullptr, this, nullptr);
  // Running latency tests stop before their next batch.
  for (const auto& [token, signal] : testSignals_) signal.cancel();
  // Released here rather than with the controller, since the feed callbacks write into its state.
  watches_.reset();
  co_return;
}

// --- groups ---

bool ServersController::groupCollapsed(const ServerGroup& group) const {
  // A locked source reads as expanded even if its id is in the collapsed set.
  if (group.source && group.source->collapseLocked) return false;
  return state().collapsedGroupIds.contains(group.id);
}

// The state changes before the save, so the screen reacts at once. A failed save reaches the
// caller, and the state keeps the toggled value.
QCoro::Task<void> ServersController::toggleGroupCollapsed(ServerGroup group) {
  if (group.source && group.source->collapseLocked) co_return;
  QSet<QString> next = state().collapsedGroupIds;
  if (next.contains(group.id)) {
    next.remove(group.id);
  } else {
    next.insert(group.id);
  }
  update([&next](ServersPageState& s) { s.collapsedGroupIds = next; });
  QStringList stored(next.begin(), next.end());
  // A QSet has no fixed order; sorting makes the same set give the same stored list.
  stored.sort();
  co_await guard(preferences_.saveCollapsedServerGroups(stored));
}

std::vector<ServerGroup> ServersController::groups(bool filter) const { return serverGroups().groups(texts(), filter); }

QString ServersController::sourceName(const CoreConfigData& row) const {
  return serverGroups().sourceName(texts(), row);
}

// Provider groups show just their size. Others show selectable rows, total rows and the lowest
// measured delay: outbound rows at 80 and 45 plus an unselectable one at 20 give 2 of 3 and 45.
QString ServersController::summary(const ServerGroup& group) const {
  if (providerGroup(group)) return texts().providerConfigurationCount(static_cast<int>(group.rows.size()));
  int available = 0;
  std::optional<std::int64_t> best;
  for (const CoreConfigData& row : group.rows) {
    if (!state().catalog.selectable(row)) continue;
    ++available;
    // Rows of other types still count as available but give no latency, and an unmeasured delay
    // must not win as the lowest.
    if (row.type == QLatin1String("outbound") && measuredDelay(row.delay) && (!best || row.delay < *best)) {
      best = row.delay;
    }
  }
  const QString bestText = best ? QString::number(*best) : QStringLiteral("—");
  return texts().prototypeGroupAvailability(available, static_cast<int>(group.rows.size()), bestText);
}

// --- busy rules ---

bool ServersController::serverBusy(const CoreConfigData& row) const {
  // A server is also blocked while its subscription has an action running, as that action may
  // change the row.
  return isPending(serverKey(row.id)) || isPending(sourceKey(row.subId));
}

// The counterpart of serverBusy(): true for an action on the subscription itself or on one of its
// servers.
bool ServersController::sourceBusy(std::int64_t subscriptionId) const {
  if (isPending(sourceKey(subscriptionId))) return true;
  // Only a server with an action running makes its subscription busy: the few pending keys are
  // looked up by id, not every server (each header and row asks on every redraw).
  static const QString serverPrefix = serverKey(0).chopped(1);
  for (const QString& key : state().pending) {
    if (!key.startsWith(serverPrefix)) continue;
    bool number = false;
    // The prefix is serverKey(0) without its final digit, so for server 42 the rest of the key
    // reads 42. A rest that is not a number is skipped, and an id gone from the catalogue makes
    // nothing busy.
    const std::int64_t id = QStringView(key).sliced(serverPrefix.size()).toLongLong(&number);
    if (!number) continue;
    const std::optional<CoreConfigData> row = state().catalog.server(id);
    if (row && row->subId == subscriptionId) return true;
  }
  return false;
}

// Because it asks serverBusy() for each row, a pending action on a row's subscription blocks the
// group too.
bool ServersController::manualGroupBusy(const ServerGroup& group) const {
  if (group.manualGroupId && isPending(manualGroupPendingKey(*group.manualGroupId))) return true;
  return std::any_of(group.rows.begin(), group.rows.end(),
                     [this](const CoreConfigData& row) { return serverBusy(row); });
}

bool ServersController::busy() const {
  return state().selectingServers.has_value() || !settled(state().connectionView.phase);
}

// --- actions ---

QCoro::Task<void> ServersController::perform(Action action, std::set<std::int64_t> ids,
                                             std::optional<std::int64_t> sourceId) {
  // An action claims one key per server and, if given, one for the source. An action that collides
  // with a running one is dropped silently, not queued.
  PendingKeys keys;
  for (const std::int64_t id : ids) keys.insert(serverKey(id));
  if (sourceId) keys.insert(sourceKey(*sourceId));
  if (state().pending.intersects(keys)) co_return;
  // Keys alone miss this case: with server 7 of subscription 3 pending, an action on source 3
  // shares no key with it but is stopped here.
  if (sourceId && sourceBusy(*sourceId)) co_return;
  // The reverse case: while subscription 3 is pending, an action on its server 7 stops here. Ids
  // missing from the catalogue pass.
  for (const std::int64_t id : ids) {
    const std::optional<CoreConfigData> row = state().catalog.server(id);
    if (row && isPending(sourceKey(row->subId))) co_return;
  }
  // The result of run() is dropped because it has already reported the failure; cancellation still
  // passes through as an exception.
  auto work = [this, action]() -> QCoro::Task<void> { co_await run(action); };
  co_await PageCubit<ServersPageState>::perform(std::move(keys), work);
}

namespace {

// The pointer is taken by value, so the coroutine frame owns a share of the action until the frame
// is destroyed.
QCoro::Task<void> runHeld(std::shared_ptr<ServersController::Action> action) { co_await (*action)(); }

}  // namespace

// Gives true when the action finished and false when it failed. The failure is shown if the page
// is active, so callers need no handling beyond the result.
QCoro::Task<bool> ServersController::run(Action action) {
  std::exception_ptr failure;
  try {
    // Guarded: a holder that closes meanwhile ends here instead of being touched afterwards.
    // The action's captures live in the function object, so the function stays alive with the
    // task that may outlast this wait.
    auto held = std::make_shared<Action>(std::move(action));
    co_await guard(runHeld(held));
    co_return true;
  } catch (const CancelledError&) {
    // The holder is closing: nothing after this may touch it.
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  if (isPageActive()) reportConnectionStepFailure(*pageUi(), coordinator_, failure);
  co_return false;
}

QCoro::Task<void> ServersController::addServers() {
  co_await guard(pageUi()->push(serversImportRoute(), ServersImportParams{}));
}

// --- selection ---

bool ServersController::providerSource(const SubscriptionData& subscription) const {
  return subscription.mode == QLatin1String("providerManaged");
}

// Judged by the type display() gives the row, not by row.type.
bool ServersController::providerRow(const CoreConfigData& row) const {
  return state().catalog.display(row).type == QLatin1String("Remnawave");
}

bool ServersController::providerGroup(const ServerGroup& group) const {
  return group.source && providerSource(*group.source);
}

// The stored final exit matters in smart mode alone; in other modes it blocks no server.
bool ServersController::smartFinalExit(const CoreConfigData& row) const {
  const ConnectionSettings& settings = state().configuration.connection;
  if (settings.trafficMode != TrafficMode::smart) return false;
  const std::optional<std::int64_t>& exit = settings.smart.finalExitId();
  return exit && *exit == row.id;
}

// Keeps the server that smart mode uses as its final exit from being chosen as the entry as well.
bool ServersController::exitConflict(const CoreConfigData& row) const {
  return state().catalog.outboundEligible(row) && smartFinalExit(row);
}

bool ServersController::canChoose(const CoreConfigData& row) const {
  return state().catalog.selectable(row) && !exitConflict(row);
}

bool ServersController::chosen(const CoreConfigData& row) const { return selected(ServerSelection::server(row.id)); }

// In expert mode nothing is shown as selected, although the settings still hold a selection.
bool ServersController::selected(const ServerSelection& selection) const {
  const ConnectionSettings& settings = state().configuration.connection;
  if (settings.expert) return false;
  return settings.selection == selection;
}

bool ServersController::selectingGroup(const ServerSelection& selection) const {
  const auto& selecting = state().selectingServers;
  return selecting && *selecting == selection;
}

// Empty unless connected with a runtime. The profile's id joins the entries, and the set merges it
// if it is already there.
std::set<std::int64_t> ServersController::runningEntries() const {
  std::set<std::int64_t> ids;
  const ConnectionView& view = state().connectionView;
  if (view.phase != ConnectionPhase::connected || !view.runtime) return ids;
  for (const RuntimeNode& node : view.runtime->entries()) ids.insert(node.id);
  if (view.runtime->profile()) ids.insert(view.runtime->profile()->id);
  return ids;
}

// Tells how many servers a selection needs, by rebuilding the settings as if it were chosen with
// expert mode off. Zero means it cannot be used.
std::int64_t ServersController::entryCount(const ServerSelection& selection) const {
  Json json = state().configuration.connection.toJson();
  json["expert"] = false;
  json["selection"] = selection.toJson();
  try {
    const ConnectionSettings settings = ConnectionSettings::fromJson(json);
    std::optional<std::int64_t> routeEntries;
    // In custom mode the chosen route sets the number, so a route that is unset or not loaded
    // gives 0. A single server needs no route and skips this.
    if (settings.trafficMode == TrafficMode::custom && settings.selection.kind != SelectionKind::server) {
      for (const auto& route : state().customRoutes) {
        if (route && settings.customId && route->id() == settings.customId) routeEntries = route->entryCount();
      }
      if (!routeEntries) return 0;
    }
    return settings.requiredEntries(routeEntries);
  } catch (...) {
    // Settings that cannot be built count as unusable, so canUseSelection() answers false instead
    // of throwing.
    return 0;
  }
}

// With 2 entries needed, three rows of which one is not selectable and one is the final exit leave
// 1, so the answer is false.
bool ServersController::canUseSelection(const ServerSelection& selection, const ServerList& rows) const {
  const std::int64_t n = entryCount(selection);
  // Without this, a count of 0 would pass the final comparison for any list, even an empty one.
  if (n < 1) return false;
  std::int64_t usable = 0;
  for (const CoreConfigData& row : rows) {
    if (state().catalog.selectable(row) && !smartFinalExit(row)) ++usable;
  }
  return usable >= n;
}

// Provider groups are refused as a whole, matching choose(), which answers such a selection with a
// hint.
bool ServersController::canUse(const ServerGroup& group) const {
  if (providerGroup(group) || !group.selection) return false;
  return canUseSelection(*group.selection, group.rows);
}

std::optional<CoreConfigData> ServersController::serverRow(std::int64_t id) const { return state().catalog.server(id); }

// While connected this describes what is running; otherwise it predicts which servers the stored
// selection would use. Expert mode gives an empty result.
ServersController::DisplaySelection ServersController::displaySelection() const {
  DisplaySelection out;
  const ConnectionSettings& settings = state().configuration.connection;
  if (settings.expert) return out;
  const ConnectionView& view = state().connectionView;
  const ServerLabels names = labels();
  if (view.phase == ConnectionPhase::connected) {
    if (view.runtime && !view.runtime->configuration().connection.expert) {
      if (const auto& profile = view.runtime->profile()) {
        out.names << QString::fromStdString(profile->name);
        // The name comes from the runtime, so it is shown even if the catalogue no longer has the
        // row and out.row stays empty.
        out.row = serverRow(profile->id);
      } else {
        for (const RuntimeNode& node : view.runtime->entries()) out.names << QString::fromStdString(node.name);
        if (!view.runtime->entries().empty()) out.row = serverRow(view.runtime->entries().front().id);
      }
    }
    // Returns even with nothing found: a prediction must not be shown as the running connection.
    return out;
  }
  const ServerSelection& selection = settings.selection;
  if (selection.kind == SelectionKind::server && selection.id) {
    const std::optional<CoreConfigData> row = serverRow(*selection.id);
    // A chosen provider row is shown directly, without the outbound and health checks that the
    // candidates below must pass.
    if (row && providerRow(*row) && state().catalog.selectable(*row)) {
      out.row = row;
      out.names << names.serverName(*row);
      return out;
    }
  }
  const std::int64_t n = entryCount(selection);
  // Only the n best are needed: with many servers, copying and sorting them all would hold up
  // the window.
  // By latency, id and place in the list: rows are made on request, so none is held here.
  std::vector<std::tuple<std::int64_t, std::int64_t, std::size_t>> candidates;
  const ServerList& servers = state().servers();
  for (std::size_t at = 0; at < servers.size(); ++at) {
    const CoreConfigData row = servers[at];
    const bool match = selection.kind == SelectionKind::automatic ||
                       (selection.kind == SelectionKind::source && selection.id && row.subId == *selection.id) ||
                       (selection.kind == SelectionKind::server && selection.id && row.id == *selection.id);
    if (!match || smartFinalExit(row) || !state().catalog.outboundEligible(row) || !ServerAssetService::healthy(row) ||
        !state().catalog.selectable(row)) {
      continue;
    }
    candidates.emplace_back(row.delay, row.id, at);
  }
  // With too few candidates the result stays empty instead of naming part of the entries.
  if (n >= 1 && static_cast<std::int64_t>(candidates.size()) >= n) {
    // Tuples compare by delay, then id. For n = 2 and delays 90, 40 and 40 with ids 5, 9 and 7,
    // the names are those of 7 and 9, and the row is 7.
    std::partial_sort(candidates.begin(), candidates.begin() + n, candidates.end());
    out.row = servers[std::get<2>(candidates.front())];
    for (std::int64_t i = 0; i < n; ++i) {
      out.names << names.serverName(servers[std::get<2>(candidates[static_cast<std::size_t>(i)])]);
    }
  }
  return out;
}

// Returns nothing for expert mode and automatic selection, which have no single server or source
// to name.
std::optional<SelectionSummary> ServersController::currentSelectionSummary() const {
  const ConnectionSettings& settings = state().configuration.connection;
  const ServerSelection& selection = settings.selection;
  if (settings.expert || selection.kind == SelectionKind::automatic) return std::nullopt;
  DisplaySelection display = displaySelection();
  // A chosen server that displaySelection() left out, for example as unhealthy, still gets its
  // title from the catalogue.
  if (!display.row && selection.id) display.row = serverRow(*selection.id);
  SelectionSummary summary;
  if (selection.kind == SelectionKind::server) {
    if (!display.names.isEmpty()) {
      summary.title = display.names.front();
    } else if (display.row) {
      summary.title = labels().serverName(*display.row);
    } else {
      summary.title = texts().prototypeTemporarilyUnavailable();
    }
    summary.detail = display.row ? sourceName(*display.row) : QString();
  } else {
    // An absent id is treated like 0, which stands for manually added servers rather than a
    // subscription.
    const std::int64_t id = selection.id.value_or(0);
    if (id == 0) {
      summary.title = texts().prototypeManualAdditions();
    } else {
      const auto& sources = state().catalog.sourcesById();
      const auto it = sources.constFind(id);
      summary.title = it != sources.constEnd() ? it->name : texts().prototypeTemporarilyUnavailable();
    }
    summary.detail = texts().prototypeAutomaticSelection();
    // With the names A and B the detail ends in " · A + B".
    if (!display.names.isEmpty()) summary.detail += QStringLiteral(" · ") + display.names.join(QStringLiteral(" + "));
  }
  return summary;
}

// Takes the subscription from a source selection, else from the displayed row, else from the
// running profile.
std::optional<QString> ServersController::currentGroupId() const {
  const ServerSelection& selection = state().configuration.connection.selection;
  const DisplaySelection display = displaySelection();
  std::optional<std::int64_t> candidate;
  if (selection.kind == SelectionKind::source) {
    candidate = selection.id;
  } else if (display.row) {
    candidate = display.row->subId;
  } else if (state().connectionView.runtime && state().connectionView.runtime->profile()) {
    candidate = state().connectionView.runtime->profile()->sourceId;
  }
  if (candidate && *candidate != 0) return subscriptionGroupKey(*candidate);
  // Subscription 0 covers all manually added servers, so the row is needed to tell which manual
  // group is meant; without a row there is no answer.
  if (candidate && *candidate == 0 && display.row) {
    return display.row->manualGroupId ? manualGroupKey(*display.row->manualGroupId) : kUngroupedGroupId;
  }
  return std::nullopt;
}

QCoro::Task<void> ServersController::choose(ServerSelection selection) {
  if (busy()) co_return;
  // A provider's subscription cannot be chosen as a whole, so the user is told to pick one of its
  // configurations.
  if (selection.kind == SelectionKind::source && selection.id) {
    const auto& sources = state().catalog.sourcesById();
    const auto it = sources.constFind(*selection.id);
    if (it != sources.constEnd() && providerSource(*it)) {
      pageUi()->toast(texts().providerChooseConfigurationHint());
      co_return;
    }
  }
  // Set before the first wait, so a second choose() finds busy() true and returns.
  update([&selection](ServersPageState& s) { s.selectingServers = selection; });
  std::exception_ptr failure;
  try {
    co_await applySelection(selection);
  } catch (const CancelledError&) {
    throw;  // the holder is closing: nothing after this may touch it
  } catch (...) {
    failure = std::current_exception();
  }
  // Has to run after a failure too, or busy() would stay true and block later choices. That is why
  // the exception is held and rethrown below.
  update([](ServersPageState& s) { s.selectingServers.reset(); });
  if (failure) std::rethrow_exception(failure);
}

// Works from the stored configuration, not the state's copy, and changes just the selection and
// the expert flag.
QCoro::Task<void> ServersController::applySelection(ServerSelection selection) {
  // With its canonical text, which the apply compares the stored one with.
  const ConnectionCoordinator::StoredConfiguration read = co_await guard(coordinator_.storedConfiguration());
  const ConnectionConfiguration& current = read.configuration;
  if (!isPageActive()) co_return;
  ServerAssetService* assets = assets_.get();
  // The expert check matters: picking the same selection in expert mode must still be stored, to
  // leave that mode.
  if (!current.connection.expert && current.connection.selection == selection) {
    // Nothing to store; a selection that no longer resolves is still reported.
    Action check = [assets, selection]() -> QCoro::Task<void> { co_await assets->validateSelection(selection); };
    co_await run(check);
    co_return;
  }
  // Going through JSON carries the other connection settings over unchanged into the new object.
  Json merged = current.connection.toJson();
  merged["selection"] = selection.toJson();
  merged["expert"] = false;
  ConnectionConfiguration next = current;
  next.connection = ConnectionSettings::fromJson(merged);

  // A running connection takes the new server at once: the user chose it.
  ConnectionApplyOptions options;
  options.affectsRuntime = true;
  // Asked of the coordinator rather than the state, at the moment of applying. Without a live
  // connection no reconnect is allowed.
  options.allowReconnect = coordinator_.view().phase == ConnectionPhase::connected;
  options.expectedConfiguration = read.encoded;
  options.validateAssets = [assets, selection]() -> QCoro::Task<void> {
    co_await assets->validateSelection(selection);
  };
  ConnectionCoordinator* coordinator = &coordinator_;
  // Checks the selection again through the write's own transaction, so the answer rests on the
  // data this write sees. The temporary service gets no ping or subscription service, as it just
  // validates.
  options.writeAssets = [coordinator, selection](Transaction& transaction) -> QCoro::Task<void> {
    ServerAssetService::Dependencies inside;
    inside.database = &transaction;
    inside.coordinator = coordinator;
    ServerAssetService check(std::move(inside));
    co_await check.validateSelection(selection);
  };
  // Shared because the action may outlast this coroutine if the wait is cancelled; a reference to
  // a local would then dangle.
  auto stored = std::make_shared<std::optional<ConnectionConfiguration>>();
  Action apply = [coordinator, next, options, stored]() -> QCoro::Task<void> {
    co_await coordinator->apply(next, options);
    *stored = co_await coordinator->configuration();
  };
  const bool done = co_await run(apply);
  // After a failure the state keeps its old configuration; after success it takes the one read
  // back from the coordinator.
  if (done && *stored) {
    const ConnectionConfiguration configuration = **stored;
    update([&configuration](ServersPageState& s) { s.configuration = configuration; });
  }
}

// Starts the choice without waiting for it, for callers that are not coroutines.
void ServersController::chooseRow(const CoreConfigData& row) {
  if (!canChoose(row)) return;
  launch(this, QStringLiteral("Choose server"), choose(ServerSelection::server(row.id)));
}

// Waits for a running choice, makes its own, then connects if needed. The row and callback are
// taken by value because they are used after suspensions.
QCoro::Task<void> ServersController::connectRow(CoreConfigData row, Action onConnect) {
  if (!canChoose(row)) co_return;
  // The next state may be an unrelated change, such as search text, so the condition is checked
  // again after each wake-up.
  while (state().selectingServers) {
    // Wait for the next state, then look again.
    auto next = Completion::create();
    const QMetaObject::Connection once = connect(this, &PageCubitBase::stateChanged, this, [next] { next->set(); });
    try {
      co_await guard(next->wait());
    } catch (...) {
      // The connection would otherwise outlive this wait and pile up with each turn of the loop,
      // so both ways out remove it.
      disconnect(once);
      throw;
    }
    disconnect(once);
  }
  co_await choose(ServerSelection::server(row.id));
  if (!isPageActive()) co_return;
  const ConnectionView& view = state().connectionView;
  // Connected also counts as settled, so canDisconnect() is needed to keep onConnect() from
  // running over a live connection. In a phase that is still changing it is skipped too.
  if (settled(view.phase) && !view.canDisconnect()) co_await guard(onConnect());
}

}  // namespace tovik
