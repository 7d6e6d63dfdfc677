/*
 * Drives the routing page's state from three sources: one-off reads, two database watches and the
 * coordinator's view signal. The constructor starts load(), which reads configuration and routes,
 * runs the completeness check and then installs the watches, whose rows arrive through
 * receiveConfigurationRow() and receiveProfiles(). select() and remove() share the busy flag and
 * the action counter, so a second one is refused while the first runs. Shared counters in gen_ are
 * copied before a co_await and compared after it, which lets a newer step overrule an older one. A
 * CancelledError is kept apart from real failures and is not shown.
 */
#include "pages/connect/routing/page/routing_page_controller.h"

#include <QPointer>
#include <algorithm>

#include "core/async/launch.h"
#include "core/db/app_database.h"
#include "core/db/routing_profile_dao.h"
#include "core/tools/json.h"
#include "pages/advanced/config_editor/json_configuration_editor_routes.h"
#include "pages/connect/routing/custom/custom_routing_routes.h"
#include "pages/connect/routing/smart/smart_routing_routes.h"
#include "pages/servers/connection_step.h"
#include "service/connect/coordinator/ordinary_plan_service.h"
#include "service/connect/routing/custom/custom_routing_editor_exception.h"
#include "service/connect/routing/custom/routing_profile_state_db.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

// Parameters are taken by value so they live in this coroutine's frame until apply() ends. The
// coordinator is only pointed to and has to outlive the call.
QCoro::Task<void> applyWith(ConnectionCoordinator* coordinator, ConnectionConfiguration next,
                            ConnectionApplyOptions options) {
  co_await coordinator->apply(std::move(next), std::move(options));
}
QCoro::Task<ConnectionConfiguration> configurationOf(ConnectionCoordinator* coordinator) {
  co_return co_await coordinator->configuration();
}
// The shared_ptr in this frame keeps the service alive until the removal ends, even when the
// controller that started it is gone.
QCoro::Task<bool> removeWith(std::shared_ptr<CustomRoutingEditorService> service, RoutingProfileData row,
                             CustomRoutingEditorService::ConfirmDelete confirm) {
  co_return co_await service->remove(std::move(row), std::move(confirm));
}

QCoro::Task<std::vector<RoutingProfileData>> routesOf(SqlExecutor* database) {
  co_return co_await RoutingProfileDao(*database).allRows();
}
// Stands in when no chooser is given: edit() without a row reads the empty answer as dismissed and
// opens nothing.
QCoro::Task<std::optional<bool>> noRouteKind() { co_return std::nullopt; }
QCoro::Task<void> nothing() { co_return; }

// A route chosen as the custom route must still be stored and readable when the change is applied.
QCoro::Task<void> validateProfile(SqlExecutor* database, std::int64_t id) {
  const std::optional<RoutingProfileData> row = co_await RoutingProfileDao(*database).searchRow(id);
  // Reached when the route was deleted between the choice on the page and the apply.
  if (!row) throw CustomRoutingEditorException("missing");
  // The result is dropped: the call is made for the exception it throws on a row that cannot be
  // read.
  RoutingProfileStateDb::readConfiguration(*row);
}

}  // namespace

// service_ is built from deps_.service, and members are initialised in declaration order, so deps_
// has to stay declared before service_ in the class.
RoutingPageController::RoutingPageController(SqlExecutor& database, ConnectionCoordinator& coordinator, PageUi& ui,
                                             Dependencies dependencies)
    : PageCubit(RoutingPageState{}, ui),
      db_(database),
      coordinator_(coordinator),
      deps_(std::move(dependencies)),
      service_(std::make_shared<CustomRoutingEditorService>(database, coordinator, deps_.service)) {
  // The defaults below capture these plain pointers rather than this, so they do not depend on the
  // controller's lifetime.
  ConnectionCoordinator* target = &coordinator_;
  SqlExecutor* db = &db_;
  if (!deps_.readConfiguration) deps_.readConfiguration = [target] { return configurationOf(target); };
  // Each default hands its captures to a coroutine function by value: a read may outlive the
  // holder (and these functions with it).
  if (!deps_.readRoutes) deps_.readRoutes = [db] { return routesOf(db); };
  if (!deps_.providerConfiguration) {
    deps_.providerConfiguration = [db](ConnectionSettings settings, std::optional<ConnectionRuntime> runtime) {
      return OrdinaryPlanService::usesProviderConfiguration(*db, std::move(settings), std::move(runtime));
    };
  }
  if (!deps_.chooseRouteKind) deps_.chooseRouteKind = [] { return noRouteKind(); };
  if (!deps_.openNewAdvancedRoute) deps_.openNewAdvancedRoute = [] { return nothing(); };
  connect(&coordinator_, &ConnectionCoordinator::viewChanged, this, [this] { runtimeChanged(); });
  launch(this, QStringLiteral("Load routing"), load());
}

// Marks a failed load or read but leaves the configuration and routes already shown in place.
// Failed actions use the separate error text instead.
void RoutingPageController::fail(std::exception_ptr error) {
  update([&](RoutingPageState& s) {
    s.failed = true;
    s.failure = error;
  });
}

// Safe to call again for a retry: the new call raises gen_.load, so an earlier load that resumes
// later finds, say, 2 where it noted 1 and stops.
QCoro::Task<void> RoutingPageController::load() {
  const std::uint64_t loadGen = ++gen_.load;
  const std::uint64_t configurationGen = gen_.configuration;
  const std::uint64_t profileGen = gen_.profile;
  const std::uint64_t actionGen = gen_.action;
  update([](RoutingPageState& s) {
    s.failed = false;
    s.error.reset();
    s.failure = nullptr;
  });
  try {
    ConnectionConfiguration configuration = co_await guard(deps_.readConfiguration());
    std::vector<RoutingProfileData> rows = co_await guard(deps_.readRoutes());
    // A later load or a started action makes both results stale, so neither is used. The
    // configuration and profile counters below are checked one by one, because a watch may have
    // delivered only one of the two meanwhile.
    if (!isPageActive() || gen_.load != loadGen || gen_.action != actionGen) co_return;
    if (gen_.configuration == configurationGen) {
      // Raising the counter also discards a completeness check still running for the previous
      // configuration.
      ++gen_.configuration;
      update([&](RoutingPageState& s) { s.configuration = configuration; });
    }
    if (gen_.profile == profileGen) receiveProfiles(rows);
    // Cleared a second time because a watch or a completeness check may have reported a failure
    // while the reads were waiting.
    update([](RoutingPageState& s) {
      s.failed = false;
      s.failure = nullptr;
      s.error.reset();
    });
    co_await readCompleteConfiguration();
    // Watches start only after a load got through. The null test keeps a retry from installing
    // them twice.
    if (!configurationWatch_ && isPageActive() && gen_.load == loadGen) subscribe();
  } catch (const CancelledError&) {
    co_return;
  } catch (...) {
    if (isPageActive() && gen_.load == loadGen && gen_.action == actionGen) fail(std::current_exception());
  }
}

void RoutingPageController::subscribe() {
  configurationWatch_ = ConnectionConfigDao(db_).watch(this);
  QueryWatch<ConnectionConfigData>* configurations = configurationWatch_.get();
  // The raw pointer refers to the signal's own sender, which the unique_ptr member owns. An update
  // without a current row is ignored.
  connect(configurations, &QueryWatchBase::updated, this, [this, configurations] {
    if (configurations->current()) receiveConfigurationRow(*configurations->current());
  });
  connect(configurations, &QueryWatchBase::failed, this, [this](std::exception_ptr error) {
    if (isPageActive()) fail(error);
  });
  routesWatch_ = RoutingProfileDao(db_).allRowsStream(this);
  QueryWatch<std::vector<RoutingProfileData>>* routes = routesWatch_.get();
  connect(routes, &QueryWatchBase::updated, this, [this, routes] {
    if (isPageActive() && routes->current()) receiveProfiles(*routes->current());
  });
  connect(routes, &QueryWatchBase::failed, this, [this](std::exception_ptr error) {
    if (isPageActive()) fail(error);
  });
}

void RoutingPageController::receiveConfigurationRow(const ConnectionConfigData& row) {
  if (!isPageActive()) return;
  try {
    ConnectionConfiguration configuration =
        ConnectionConfiguration::fromJson(parseJson(row.configurationJson.toStdString()));
    // Raised only after the row has parsed: an unreadable row leaves the shown configuration and
    // its counter alone and just reports the failure.
    ++gen_.configuration;
    update([&](RoutingPageState& s) { s.configuration = std::move(configuration); });
  } catch (...) {
    fail(std::current_exception());
    return;
  }
  launch(this, QStringLiteral("Check the configuration's routing"), readCompleteConfiguration());
}

// Builds both maps anew, so a deleted route leaves no entry behind. With rows 1, 2 and 3 where 2
// cannot be read, the configurations hold 1 and 3 and the errors hold 2.
void RoutingPageController::receiveProfiles(const std::vector<RoutingProfileData>& rows) {
  std::map<std::int64_t, std::shared_ptr<const RoutingConfiguration>> configurations;
  std::map<std::int64_t, std::exception_ptr> errors;
  for (const RoutingProfileData& row : rows) {
    // One bad row never hides the others.
    try {
      // The right side of an assignment is evaluated first (since C++17), so a read that throws
      // adds no empty entry here.
      configurations[row.id] = RoutingProfileStateDb::readConfiguration(row);
    } catch (...) {
      errors[row.id] = std::current_exception();
    }
  }
  // Tells a load that is still waiting that its own rows are older than these.
  ++gen_.profile;
  update([&](RoutingPageState& s) {
    s.profiles = rows;
    s.profileConfigurations = std::move(configurations);
    s.profileErrors = std::move(errors);
  });
}

// Decides whether the configuration brings its own routing. Each run raises gen_.completeness, so
// of several overlapping runs only the latest may write its answer or its failure.
QCoro::Task<void> RoutingPageController::readCompleteConfiguration() {
  if (!state().configuration) co_return;
  const std::uint64_t mine = ++gen_.completeness;
  const std::uint64_t configurationGen = gen_.configuration;
  const std::uint64_t actionGen = gen_.action;
  const auto current = [&] {
    return isPageActive() && gen_.completeness == mine && gen_.configuration == configurationGen &&
           gen_.action == actionGen;
  };
  try {
    // Copied, since the state's configuration may be replaced while the provider check waits.
    const ConnectionSettings settings = state().configuration->connection;
    // Expert settings count as complete by themselves; the provider check is asked only for the
    // others.
    bool complete = settings.expert;
    if (!complete) complete = co_await guard(deps_.providerConfiguration(settings, coordinator_.view().runtime));
    if (current()) update([complete](RoutingPageState& s) { s.completeConfiguration = complete; });
  } catch (const CancelledError&) {
    co_return;
  } catch (...) {
    if (current()) fail(std::current_exception());
  }
}

void RoutingPageController::runtimeChanged() {
  if (!isPageActive()) return;
  launch(this, QStringLiteral("Check the configuration's routing"), readCompleteConfiguration());
}

// A route is usable when it is still stored and its configuration was read without error; no id is
// never usable. select() relies on this before it starts an action.
bool RoutingPageController::canUseProfile(std::optional<std::int64_t> id) const {
  if (!id) return false;
  const RoutingPageState& s = state();
  const bool stored =
      std::any_of(s.profiles.begin(), s.profiles.end(), [&](const RoutingProfileData& row) { return row.id == *id; });
  return stored && s.profileConfigurations.contains(*id) && !s.profileErrors.contains(*id);
}

bool RoutingPageController::canAddRoute() const {
  return !state().busy && state().profiles.size() < static_cast<std::size_t>(RoutingProfileDao::maximumProfiles);
}

// Custom mode takes the stored route's name, and gives an empty string when there is no id or no
// row has it.
QString RoutingPageController::modeName(TrafficMode mode, std::optional<std::int64_t> id) const {
  switch (mode) {
    case TrafficMode::smart: return texts().prototypeSmartRouting();
    case TrafficMode::allVpn: return texts().prototypeAllViaVpn();
    case TrafficMode::custom: break;
  }
  for (const RoutingProfileData& row : state().profiles) {
    if (id && row.id == *id) return row.name;
  }
  return QString();
}

// Returns the unchanged configuration when the mode is already stored, nothing when the user
// declines or the apply fails (already reported here), and otherwise the configuration read back
// from the coordinator.
QCoro::Task<std::optional<ConnectionConfiguration>> RoutingPageController::applyMode(ConnectionConfiguration current,
                                                                                     bool neutral, TrafficMode mode,
                                                                                     std::optional<std::int64_t> id) {
  // Going through JSON carries the other connection settings over and replaces just these two
  // keys. Smart mode with id 7 stores a null customId, so no route id lingers outside custom mode.
  Json merged = current.connection.toJson();
  merged["trafficMode"] = std::string(trafficModeName(mode));
  merged["customId"] = mode == TrafficMode::custom && id ? Json(*id) : Json(nullptr);
  ConnectionConfiguration next = current;
  next.connection = ConnectionSettings::fromJson(merged);
  const std::string expected = current.encode();
  // The stored mode again: nothing to write and nothing to ask.
  if (next.encode() == expected) co_return current;

  // A neutral change, one under a complete configuration, does not touch the running connection,
  // so it needs no question even while connected.
  const bool reconnect = !neutral && coordinator_.view().phase == ConnectionPhase::connected;
  if (reconnect) {
    const AppLocalizations& t = texts();
    AppConfirmationDialog question{t.prototypeApplyChange(), t.prototypeWillUseName(modeName(mode, id)),
                                   t.prototypeReconnectNotice(), t.prototypeCancel(), t.prototypeApplyAndReconnect()};
    const bool yes = co_await guard(pageUi()->confirm(question));
    if (!yes) co_return std::nullopt;
  }
  ConnectionApplyOptions options;
  options.affectsRuntime = !neutral;
  options.allowReconnect = reconnect;
  // The encoding the change was built from, taken before the dialog could wait, goes along with
  // the request.
  options.expectedConfiguration = expected;
  if (mode == TrafficMode::custom && id) {
    SqlExecutor* database = &db_;
    const std::int64_t chosen = *id;
    // Captures the pointer and the id by value, so the check does not need this controller.
    options.validateAssets = [database, chosen]() { return validateProfile(database, chosen); };
  }
  try {
    co_await guard(applyWith(&coordinator_, next, options));
  } catch (const CancelledError&) {
    // Passed on so that select() ends quietly instead of showing a toast.
    throw;
  } catch (...) {
    // The coordinator's failure is a toast, as every connection step's.
    if (isPageActive()) reportConnectionStepFailure(*pageUi(), coordinator_, std::current_exception());
    co_return std::nullopt;
  }
  co_return co_await guard(configurationOf(&coordinator_));
}

QCoro::Task<void> RoutingPageController::select(TrafficMode mode, std::optional<std::int64_t> id) {
  if (state().busy) co_return;
  // Refused before the action counter moves, so an unusable route neither sets busy nor discards a
  // load in progress. A route with a read error shows that error; otherwise a general message is
  // used.
  if (mode == TrafficMode::custom && !canUseProfile(id)) {
    QString message = texts().prototypeTemporarilyUnavailable();
    if (id) {
      if (const auto found = state().profileErrors.find(*id); found != state().profileErrors.end()) {
        message = appFailureMessage(texts(), found->second, texts().prototypeCannotReadCustomRoute());
      }
    }
    update([&](RoutingPageState& s) { s.error = message; });
    co_return;
  }
  // From here on, loads and completeness checks already waiting drop their results.
  const std::uint64_t actionGen = ++gen_.action;
  update([](RoutingPageState& s) {
    s.busy = true;
    s.error.reset();
  });
  try {
    // Read afresh, because the state's copy may be absent or older than what is stored.
    const ConnectionConfiguration current = co_await guard(deps_.readConfiguration());
    bool neutral = current.connection.expert;
    if (!neutral)
      neutral = co_await guard(deps_.providerConfiguration(current.connection, coordinator_.view().runtime));
    if (isPageActive() && gen_.action == actionGen) {
      const std::optional<ConnectionConfiguration> stored = co_await applyMode(current, neutral, mode, id);
      if (stored && isPageActive() && gen_.action == actionGen) {
        ++gen_.configuration;
        update([&](RoutingPageState& s) { s.configuration = *stored; });
      }
    }
  } catch (const CancelledError&) {
    co_return;
  } catch (...) {
    if (isPageActive() && gen_.action == actionGen) {
      const QString message = appFailureMessage(texts(), std::current_exception());
      update([&](RoutingPageState& s) { s.error = message; });
    }
  }
  // Success, a declined question and a failure all come here to release busy, unless a newer
  // action or the page's disposal has raised the counter.
  if (gen_.action != actionGen) co_return;
  update([](RoutingPageState& s) { s.busy = false; });
  // Runs even if nothing was stored, since starting the action discarded any check then in
  // progress.
  if (isPageActive()) co_await readCompleteConfiguration();
}

// Existing routes carry their own kind; without a row the user is asked first, and dismissing the
// question ends the call. Only the id goes to the editor, and a missing id means a new standard
// route.
QCoro::Task<void> RoutingPageController::edit(std::optional<RoutingProfileData> row) {
  if (state().busy) co_return;
  bool advanced = false;
  if (row) {
    advanced = row->advanced;
  } else {
    const std::optional<bool> kind = co_await guard(deps_.chooseRouteKind());
    if (!kind) co_return;
    advanced = *kind;
  }
  if (advanced && row) {
    co_await guard(pageUi()->push(advancedRoutingRoute(), JsonConfigurationEditorParams{row->id}));
  } else if (advanced) {
    co_await guard(deps_.openNewAdvancedRoute());
  } else {
    CustomRoutingParams params;
    if (row) params.id = row->id;
    co_await guard(pageUi()->push(customRoutingRoute(), params));
  }
}

QCoro::Task<void> RoutingPageController::remove(RoutingProfileData row) {
  if (state().busy) co_return;
  const std::uint64_t actionGen = ++gen_.action;
  update([](RoutingPageState& s) {
    s.busy = true;
    s.error.reset();
  });
  // The service may ask for confirmation after the page has gone; the guarded pointer then turns
  // the answer into false, and nothing is confirmed.
  const QPointer<RoutingPageController> self(this);
  // Copied out because row is moved into the service call below.
  const QString name = row.name;
  CustomRoutingEditorService::ConfirmDelete confirm = [self, name](bool active, bool reconnect) -> QCoro::Task<bool> {
    if (!self || !self->isPageActive()) co_return false;
    PageUi* ui = self->pageUi();
    const AppLocalizations& t = ui->texts();
    QString message = t.prototypeRemoveRouteNotice();
    QString label = t.prototypeDeleteRoute();
    // Reconnect is tested first: when a route is both active and would cause a reconnect, the
    // reconnect wording is the one shown.
    if (reconnect) {
      message = t.prototypeDeletingRouteReconnectNotice();
      label = t.prototypeSwitchAndReconnect();
    } else if (active) {
      message = t.prototypeDeletedRouteSmartNotice();
      label = t.prototypeDeleteAndUseSmartRouting();
    }
    AppConfirmationDialog question{t.prototypeDeleteName(name), std::nullopt, message,
                                   t.prototypeCancel(),         label,        true};
    const bool yes = co_await self->guard(ui->confirm(question));
    co_return yes;
  };
  try {
    co_await guard(removeWith(service_, std::move(row), confirm));
  } catch (const CancelledError&) {
    co_return;
  } catch (...) {
    if (isPageActive() && gen_.action == actionGen) {
      const QString message = appFailureMessage(texts(), std::current_exception());
      update([&](RoutingPageState& s) { s.error = message; });
    }
  }
  // The removed row and a new traffic mode arrive through the watches.
  if (gen_.action == actionGen) update([](RoutingPageState& s) { s.busy = false; });
}

QCoro::Task<void> RoutingPageController::openSmartRouting() {
  co_await guard(pageUi()->push(smartRoutingRoute(), std::monostate{}));
}

QCoro::Task<void> RoutingPageController::openRoutingData() {
  co_await guard(pageUi()->push(pageRoute<std::monostate>(AppPageDestination::routingData), std::monostate{}));
}

// Raising the counters makes suspended loads, checks and actions drop their results. Signals are
// cut and the watches released as well, so no new step starts from them.
QCoro::Task<void> RoutingPageController::disposePageResources() {
  ++gen_.completeness;
  ++gen_.load;
  ++gen_.action;
  disconnect(&coordinator_, nullptr, this, nullptr);
  configurationWatch_.reset();
  routesWatch_.reset();
  co_return;
}

}  // namespace tovik
