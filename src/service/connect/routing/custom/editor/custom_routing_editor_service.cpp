/*
 * Turns an edited route or a delete request into one command for the connection coordinator.
 * Saving and deleting follow the same path: check the row, read the coordinator's current
 * configuration, work out whether the running tunnel is touched, ask the user, then pass the row
 * write as a callback taking the command's transaction. The row is checked once before the
 * question and again inside that transaction, because it can change while a dialog is open.
 * Nothing is written before the coordinator's apply is called.
 */
#include "service/connect/routing/custom/editor/custom_routing_editor_service.h"

#include "core/db/app_database.h"
#include "core/db/routing_profile_dao.h"
#include "core/db/transaction.h"
#include "service/connect/coordinator/ordinary_plan_service.h"
#include "service/connect/routing/custom/custom_routing_editor_exception.h"
#include "service/connect/routing/custom/routing_profile_state.h"
#include "service/connect/routing/custom/routing_profile_state_db.h"
#include "service/connect/text_tools.h"

namespace tovik {

namespace {

// Reduces a basic route to the values that decide how traffic flows. Effective forms are used for
// DNS, sniffing and selection, so two stored forms with the same effect compare equal, and the
// name and id are left out so that a rename is no routing change.
Json routingProjection(const RoutingProfileState& profile) {
  Json rules = Json::array();
  for (const RoutingRuleState& rule : profile.rules()) {
    Json json = rule.xrayJson().toJson();
    // Retagging a rule must not count as a change. The rules stay in an array, so reordering them
    // still does.
    json.erase("ruleTag");
    rules.push_back(std::move(json));
  }
  // A route without a fragment outbound gets a JSON null here, so gaining or losing one makes the
  // projections differ.
  const std::optional<Json> fragment = profile.fragmentOutbound();
  return Json{{"entries", profile.entryCount()},
              {"dns", profile.dns().effectiveJson()},
              {"sniffing", profile.sniffing().effectiveJson(profile.fakeDns())},
              {"selection", profile.selection().effectiveJson(static_cast<int>(profile.entryCount()))},
              {"fakeDns", profile.fakeDns()},
              {"fragmentOutbound", fragment ? *fragment : Json()},
              {"rules", std::move(rules)}};
}

// Takes the body by value, so the function object lives in this coroutine's frame until the body
// has finished.
QCoro::Task<void> runAtOnce(std::function<QCoro::Task<void>()> body) { co_await body(); }

}  // namespace

CustomRoutingEditorService::CustomRoutingEditorService(SqlExecutor& database, ConnectionCoordinator& coordinator,
                                                       Dependencies dependencies)
    : db_(database), coordinator_(coordinator), deps_(std::move(dependencies)) {
  // The default captures a pointer to the database instead of the service, so copies of the
  // function handed to a command do not depend on this object. The database itself must outlive
  // them.
  if (!deps_.preparation) {
    SqlExecutor* db = &db_;
    deps_.preparation = [db](const FilesTurn& turn) { return std::make_shared<ConnectionPreparation>(*db, turn); };
  }
}

CustomRoutingEditorService::CustomRoutingEditorService()
    : CustomRoutingEditorService(AppDatabase::instance(), ConnectionCoordinator::instance()) {}

QCoro::Task<std::vector<RoutingProfileData>> CustomRoutingEditorService::rows() {
  co_return co_await RoutingProfileDao(db_).allRows();
}

QCoro::Task<CustomRoutingEditorDraft> CustomRoutingEditorService::load(std::optional<std::int64_t> id) {
  CustomRoutingEditorDraft draft;
  // The draft keeps an empty row, and that is what later makes save treat the route as new.
  if (!id) {
    draft.configuration = std::make_shared<RoutingProfileState>(RoutingProfileState::Fields{});
    co_return draft;
  }
  std::optional<RoutingProfileData> row = co_await RoutingProfileDao(db_).searchRow(*id);
  if (!row) throw CustomRoutingEditorException("missing");
  // Decode before the move on the next line, because afterwards the local row no longer holds its
  // values.
  draft.configuration = RoutingProfileStateDb::readConfiguration(*row);
  draft.row = std::move(row);
  co_return draft;
}

// The callers look at the coordinator's view only after this returns, so they judge the phase and
// runtime as they stand after the refresh.
QCoro::Task<ConnectionConfiguration> CustomRoutingEditorService::readForEditing() {
  co_await coordinator_.initialize();
  co_await coordinator_.refresh();
  co_return co_await coordinator_.configuration();
}

// The stored settings were changed behind a connection that runs this route: the editor cannot
// know which side to follow.
void CustomRoutingEditorService::checkRunningRoute(const ConnectionSettings& stored, std::int64_t id) const {
  const std::optional<ConnectionRuntime>& runtime = coordinator_.view().runtime;
  if (!runtime || runtime->profile()) return;
  const ConnectionSettings& running = runtime->configuration().connection;
  if (running.expert || running.trafficMode != TrafficMode::custom || running.customId != id) return;
  // With route 5 running and route 7 stored, editing 5 throws "changed". Editing 7 already
  // returned above, because the running id is 5.
  if (stored.expert || stored.trafficMode != TrafficMode::custom || stored.customId != id) {
    throw CustomRoutingEditorException("changed");
  }
}

// The draft's row decides between update and insert. Declining the reconnect returns before the
// command is built, so the stored route stays as it was.
QCoro::Task<std::optional<std::int64_t>> CustomRoutingEditorService::save(
    CustomRoutingEditorDraft draft, Confirm confirm, std::shared_ptr<ConfigurationImportDraft> imported) {
  const std::string name = connect_text::trimmed(draft.configuration->name());
  // An edit keeps the id of its row, while a new route carries none until the insert yields one.
  // Both take the trimmed name.
  std::shared_ptr<const RoutingConfiguration> profile =
      draft.row ? draft.configuration->copyConfiguration(name, draft.row->id)
                : draft.configuration->copyConfiguration(name, std::nullopt, true);
  const std::optional<RoutingProfileData> original = draft.row;
  // A broken storage rule surfaces here, before the user is asked anything. The write repeats the
  // checks inside its transaction.
  co_await CustomRoutingService(db_).checkSave(profile, original);

  const ConnectionConfiguration stored = co_await readForEditing();
  const ConnectionSettings& settings = stored.connection;
  // A new route has no id the settings could refer to, so it is never active. This also guarantees
  // a value in original wherever affects is true.
  const bool active = original && settings.trafficMode == TrafficMode::custom && settings.customId == original->id;
  const bool provider =
      co_await OrdinaryPlanService::usesProviderConfiguration(db_, settings, coordinator_.view().runtime);
  if (original) checkRunningRoute(settings, original->id);
  bool affects = active && !provider && !settings.expert;
  // The old route is decoded and compared only when the change could reach the tunnel. Renaming
  // the active basic route therefore ends with affects false and no question.
  if (affects) affects = !sameRouting(*RoutingProfileStateDb::readConfiguration(*original), *profile);

  bool confirmed = false;
  // Without a live connection there is nothing to interrupt, so no question is asked and confirmed
  // stays false, which also leaves allowReconnect false.
  if (affects && coordinator_.view().phase == ConnectionPhase::connected) {
    confirmed = co_await confirm();
    if (!confirmed) co_return std::nullopt;
  }

  // The id is known only once the write callback has run inside the command. The shared cell
  // carries it out and stays valid for as long as the callback holds its copy.
  auto recorded = std::make_shared<std::optional<std::int64_t>>();
  ConnectionApplyOptions options;
  options.affectsRuntime = affects;
  options.allowReconnect = confirmed;
  // This is the configuration the decisions above were based on, taken before any later change.
  options.expectedConfiguration = stored.encode();
  if (imported) {
    // The callback owns a reference to the import, so it lives until the command has let go of the
    // callback. A draft without routing data sets no callback.
    if (std::shared_ptr<GeoDataImport> import = imported->import()) {
      options.imported = [import](GeoDataImportCommit step) -> QCoro::Task<void> {
        co_await import->save(std::move(step));
      };
    }
  }
  CustomRoutingService::TestXray testXray = deps_.testXray;
  // The coordinator holds the routing-data queue while it runs the test.
  options.validateAssets = [profile, testXray]() -> QCoro::Task<void> {
    co_await CustomRoutingService::validate(profile, testXray, runAtOnce);
  };
  // Preparation is replaced only when the tunnel is affected. The lambda captures values and the
  // coordinator's address, not this service.
  if (affects) {
    auto makePreparation = deps_.preparation;
    ConnectionCoordinator* coordinator = &coordinator_;
    options.prepare = [makePreparation, coordinator, profile](
                          ConnectionConfiguration configuration,
                          std::optional<CancellationSignal> cancelled) -> QCoro::Task<ConnectionRuntime> {
      // The routing-data check joins the file-queue turn the coordinator's command holds.
      std::shared_ptr<ConnectionPreparation> preparation = makePreparation(coordinator->filesTurn());
      auto report = [coordinator](const QSet<std::int64_t>& ids) { coordinator->reportResolvedNodes(ids); };
      ConnectionPreparation::Drafts drafts;
      // The edited route is handed over directly instead of being left to be read from its row.
      drafts.custom = profile;
      co_return co_await preparation->prepare(std::move(configuration), std::move(cancelled), std::move(report),
                                              std::move(drafts));
    };
  }
  options.writeAssets = [profile, original, recorded](Transaction& tx) -> QCoro::Task<void> {
    *recorded = co_await CustomRoutingService(tx).save(profile, original);
  };
  // The stored configuration is passed back unchanged, since saving a route alters its row and not
  // the connection settings.
  co_await coordinator_.apply(stored, std::move(options));
  const std::optional<std::int64_t> id = *recorded;
  co_return id;
}

QCoro::Task<bool> CustomRoutingEditorService::remove(RoutingProfileData row, ConfirmDelete confirm) {
  // The row is compared whole, and a row that has vanished also counts as "changed". This lambda
  // is a coroutine whose captures live in the closure, so the closure must outlive each await; the
  // named local and the copy held by writeAssets both do.
  auto checkOriginal = [row](SqlExecutor& executor) -> QCoro::Task<void> {
    const std::optional<RoutingProfileData> current = co_await RoutingProfileDao(executor).searchRow(row.id);
    if (current != row) throw CustomRoutingEditorException("changed");
  };
  co_await checkOriginal(db_);

  const ConnectionConfiguration stored = co_await readForEditing();
  const ConnectionSettings& settings = stored.connection;
  const bool active = settings.trafficMode == TrafficMode::custom && settings.customId == row.id;
  const bool provider =
      co_await OrdinaryPlanService::usesProviderConfiguration(db_, settings, coordinator_.view().runtime);
  checkRunningRoute(settings, row.id);
  const bool affects = active && !settings.expert && !provider;
  // Unlike in save, losing the active route affects the tunnel without any comparison, because the
  // settings move to another mode.
  const bool reconnect = affects && coordinator_.view().phase == ConnectionPhase::connected;
  // Deleting asks every time, even for an inactive route. The two flags only tell the dialog which
  // consequences to name.
  if (!co_await confirm(active, reconnect)) co_return false;

  ConnectionConfiguration next = stored;
  // Left alone, the settings would keep pointing at the id of a deleted row.
  if (active) {
    // The question before the delete promises smart routing.
    next.connection.trafficMode = TrafficMode::smart;
    next.connection.customId.reset();
  }
  ConnectionApplyOptions options;
  options.affectsRuntime = affects;
  options.allowReconnect = reconnect;
  options.expectedConfiguration = stored.encode();
  options.writeAssets = [row, checkOriginal](Transaction& tx) -> QCoro::Task<void> {
    // Catches a change made between the first check and this transaction, such as while the
    // question was open.
    co_await checkOriginal(tx);
    if (co_await RoutingProfileDao(tx).deleteRow(row.id) != 1) throw CustomRoutingEditorException("missing");
  };
  co_await coordinator_.apply(std::move(next), std::move(options));
  co_return true;
}

// Routes of different kinds never match. Advanced ones compare their whole JSON, basic ones their
// projections. A route that is not advanced must be a RoutingProfileState, or the cast throws
// std::bad_cast.
bool CustomRoutingEditorService::sameRouting(const RoutingConfiguration& before, const RoutingConfiguration& after) {
  if (before.advanced() != after.advanced()) return false;
  if (before.advanced()) return before.toJson() == after.toJson();
  return routingProjection(dynamic_cast<const RoutingProfileState&>(before)) ==
         routingProjection(dynamic_cast<const RoutingProfileState&>(after));
}

}  // namespace tovik
