/*
 * Loads the data behind the smart-routing editor and turns edited settings into one coordinator
 * apply. A save compares the caller's expected configuration with the stored one, then reduces old
 * and new settings to a canonical JSON form to see whether the running connection would route
 * differently. Only such a change on a connected core leads to the reconnect question. The
 * coordinator then receives the new configuration with two callbacks: one tests a generated Xray
 * text, the other checks the final exit through the write transaction. The service holds
 * references to the database and the coordinator, so both must outlive it.
 */
#include "service/connect/routing/smart/smart_routing_editor_service.h"

#include <algorithm>

#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/db/subscription_dao.h"
#include "core/db/transaction.h"
#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "core/ffi/app_host_api.h"
#include "service/connect/compiler/connection_compiler.h"
#include "service/connect/compiler/xray_validation.h"
#include "service/connect/coordinator/ordinary_plan_service.h"
#include "service/connect/fake_dns.h"
#include "service/connect/resolver/resolved_server.h"
#include "service/connect/routing/custom/editor/routing_geodata_index.h"
#include "service/connect/routing/routing_dns.h"
#include "service/connect/routing/routing_dns_forwarding.h"
#include "service/connect/runtime/connection_host_exception.h"
#include "service/connect/runtime_inbounds.h"
#include "service/connect/runtime_outbounds.h"
#include "service/connect/xray_fragment.h"

namespace tovik {

namespace {

// Two settings route alike when these forms are equal. Values inside a rule are sorted because
// their order does not affect matching, while the rules keep their order because Xray takes the
// first match. Domains [b, a] and [a, b] therefore compare equal, but two swapped rules do not.
Json semanticForm(const SmartRoutingSettings& smart, const RegionCatalog& catalog, std::int64_t entryCount) {
  Json rules = Json::array();
  Json dnsDomains = Json::array();
  for (XrayRoutingRule rule : ConnectionCompiler::smartRules(smart, catalog)) {
    if (rule.domain) std::sort(rule.domain->begin(), rule.domain->end());
    if (rule.ip) std::sort(rule.ip->begin(), rule.ip->end());
    // Domains of direct rules count a second time here because direct DNS depends on them. With
    // direct DNS off the list stays empty on both sides and cannot cause a difference.
    if (smart.directDns() && rule.outboundTag == std::optional<std::string>("direct") && rule.domain) {
      for (const std::string& domain : *rule.domain) dnsDomains.push_back(domain);
    }
    rules.push_back(rule.toJson());
  }
  // The entry count comes from the parameter and not from the settings, so that sameRuntime can
  // pin it to 1 for a single server.
  return Json{{"rules", std::move(rules)},
              {"dnsDomains", std::move(dnsDomains)},
              {"dns", smart.dns().effectiveJson(smart.directDns())},
              {"sniffing", smart.sniffing().effectiveJson(smart.fakeDns())},
              {"selection", smart.selection().effectiveJson(static_cast<int>(entryCount))},
              {"fakeDns", smart.fakeDns()},
              {"fragment", smart.fragment()},
              {"entryCount", entryCount},
              {"finalExitId", smart.finalExitId() ? Json(*smart.finalExitId()) : Json()}};
}

// Takes the executor as a parameter so that the save can look the row up through its own
// transaction, while the public serverName uses the plain database.
QCoro::Task<std::optional<std::string>> nameOfServer(SqlExecutor& executor, std::optional<std::int64_t> id) {
  if (!id) co_return std::nullopt;
  const std::optional<CoreConfigData> row = co_await CoreConfigDao(executor).searchRow(*id);
  if (!row || row->type != QStringLiteral("outbound")) co_return std::nullopt;
  co_return ResolvedServer::fromRow(*row).name();
}

}  // namespace

SmartRoutingEditorService::SmartRoutingEditorService(SqlExecutor& database, ConnectionCoordinator& coordinator,
                                                     Dependencies dependencies)
    : db_(database), coordinator_(coordinator), deps_(std::move(dependencies)) {
  // Each default fills only an empty function, so a caller can replace one dependency and keep the
  // other.
  if (!deps_.testXray) {
    deps_.testXray = [](std::string text) -> QCoro::Task<std::string> {
      co_return co_await AppHostApi::instance().testXray(std::move(text));
    };
  }
  if (!deps_.regions) {
    // The pointer lives in the closure kept in deps_, not in the coroutine's frame, so the service
    // must stay alive until a started load has finished.
    SqlExecutor* db = &db_;
    deps_.regions = [db]() -> QCoro::Task<RegionCatalog> {
      const RoutingGeodataIndex index = co_await RoutingGeodataIndex::load(*db);
      co_return index.regionCatalog();
    };
  }
}

SmartRoutingEditorService::SmartRoutingEditorService()
    : SmartRoutingEditorService(AppDatabase::instance(), ConnectionCoordinator::instance()) {}

QCoro::Task<RegionCatalog> SmartRoutingEditorService::regions() { co_return co_await deps_.regions(); }

QCoro::Task<std::optional<std::string>> SmartRoutingEditorService::serverName(std::optional<std::int64_t> id) {
  co_return co_await nameOfServer(db_, id);
}

// The coordinator is initialized before its configuration is read. Names are optional: when the
// selected server or subscription row no longer exists, the name stays empty and the load still
// succeeds.
QCoro::Task<SmartRoutingEditorDraft> SmartRoutingEditorService::load() {
  co_await coordinator_.initialize();
  SmartRoutingEditorDraft draft;
  draft.configuration = co_await coordinator_.configuration();
  draft.catalog = co_await regions();
  const ServerSelection& selection = draft.configuration.connection.selection;
  if (selection.kind == SelectionKind::server) {
    draft.selectionName = co_await serverName(selection.id);
  } else if (selection.kind == SelectionKind::source && selection.id) {
    const std::optional<SubscriptionData> row = co_await SubscriptionDao(db_).searchRow(*selection.id);
    if (row) draft.selectionName = row->name.toStdString();
  }
  draft.finalExitName = co_await serverName(draft.configuration.connection.smart.finalExitId());
  co_return draft;
}

// With a single server selected both sides are compared with an entry count of 1, so going from 2
// entries to 4 changes nothing. For other selections 2 against 4 makes the forms differ. Both
// sides use the same catalog, so only the settings can cause a difference.
bool SmartRoutingEditorService::sameRuntime(const ConnectionSettings& connection, const SmartRoutingSettings& settings,
                                            const RegionCatalog& catalog) {
  const bool single = connection.selection.kind == SelectionKind::server;
  return semanticForm(connection.smart, catalog, single ? 1 : connection.smart.entryCount()) ==
         semanticForm(settings, catalog, single ? 1 : settings.entryCount());
}

// Holds the parts whose change makes save run the core test; fake DNS and fragment are compared
// beside it. The selection is rendered with the same count of 2 for old and new settings, so a
// different entry count does not show up in it.
Json SmartRoutingEditorService::validationOptions(const SmartRoutingSettings& settings) {
  return Json{{"dns", settings.dns().effectiveJson(settings.directDns())},
              {"sniffing", settings.sniffing().effectiveJson(settings.fakeDns())},
              {"selection", settings.selection().effectiveJson(2)}};
}

// Builds a test configuration without stored servers: an entry count of 3 gives freedom outbounds
// tagged app-entry-0, app-entry-1 and app-entry-2. The count must be at least 1, because
// tags.front() is read further down.
std::string SmartRoutingEditorService::validationJson(const SmartRoutingSettings& settings) {
  XrayJson xray;
  XrayDns dns = RoutingDns::compile(settings.fakeDns(), settings.dns(), {{}, settings.directDns(), true});
  // The pools are derived from dns, so this has to come before dns is moved away on the next line.
  xray.fakedns = FakeDns::poolsFor(dns);
  xray.dns = std::move(dns);

  std::vector<std::string> tags;
  std::vector<Json> entries;
  for (std::int64_t i = 0; i < settings.entryCount(); ++i) {
    tags.push_back("app-entry-" + std::to_string(i));
    entries.push_back(Json{{"tag", tags.back()}, {"protocol", "freedom"}});
  }
  std::vector<Json> others;
  // The fragment outbound must be in this list before connectEntries runs, since that call
  // receives the list along with the entries.
  if (settings.fragment()) others.push_back(XrayFragment::defaultOutbound());
  const RoutingDnsForwarding forwarding = RoutingDnsForwarding::compile(settings.dns().nonAddressPolicy);
  std::vector<Json> outbounds = XrayFragment::connectEntries(entries, others);
  outbounds.insert(outbounds.end(), others.begin(), others.end());
  outbounds.push_back(createFreedomOutbound("direct").toJson());
  outbounds.insert(outbounds.end(), forwarding.outbounds.begin(), forwarding.outbounds.end());
  xray.outbounds = std::move(outbounds);

  const RoutingSelectionCompilation selection = settings.selection().compile(tags, tags.front());
  XrayRouting routing;
  // Only the DNS forwarding rules go into the test; the region rules are not part of it.
  routing.rules = forwarding.rules;
  routing.balancers = std::vector<XrayBalancer>{selection.balancer};
  xray.routing = std::move(routing);
  xray.observatory = selection.observatory;
  xray.inbounds = std::vector<XrayInbound>{createSocksInbound("1080", settings.fakeDns(), settings.sniffing())};
  return XrayValidation::normal(xray);
}

// An empty answer means that the core accepted the text. Any other answer is its error message and
// travels in the failure.
QCoro::Task<void> SmartRoutingEditorService::validateRouting(SmartRoutingSettings settings) {
  const std::string answer = co_await deps_.testXray(validationJson(settings));
  if (!answer.empty()) throw AppFailure(FailureCategory::configuration, "xrayValidation", answer);
}

// The refresh comes before the comparison so that the expected configuration is checked against
// current data. Nothing is passed to apply until all checks and the user's answer are in, so a
// decline leaves the settings unapplied.
QCoro::Task<bool> SmartRoutingEditorService::save(ConfirmReconnect confirmReconnect, ConnectionConfiguration expected,
                                                  SmartRoutingSettings settings) {
  settings.validate();
  co_await coordinator_.initialize();
  co_await coordinator_.refresh();
  const ConnectionConfiguration stored = co_await coordinator_.configuration();
  const std::string expectedText = expected.encode();
  if (stored.encode() != expectedText) throw ConnectionHostException("configurationChanged");

  const ConnectionSettings& connection = expected.connection;
  bool affects = false;
  const bool provider =
      co_await OrdinaryPlanService::usesProviderConfiguration(db_, connection, coordinator_.view().runtime);
  // Smart settings drive the connection only in this case. With a provider configuration, expert
  // mode or another traffic mode, affects stays false and the catalog is not loaded.
  if (!provider && !connection.expert && connection.trafficMode == TrafficMode::smart) {
    const RegionCatalog catalog = co_await regions();
    affects = !sameRuntime(connection, settings, catalog);
  }
  bool allowReconnect = false;
  // The phase is read after the awaits above, so it reflects the moment of asking. When not
  // connected, affects can be true while allowReconnect stays false.
  if (affects && coordinator_.view().phase == ConnectionPhase::connected) {
    allowReconnect = co_await confirmReconnect();
    if (!allowReconnect) co_return false;
  }

  // Replacing just the "smart" member carries the other connection fields over from the expected
  // configuration, and fromJson then reads the result like any other connection.
  Json connectionJson = connection.toJson();
  connectionJson["smart"] = settings.toJson();
  ConnectionConfiguration next;
  next.connection = ConnectionSettings::fromJson(connectionJson);
  next.policy = expected.policy;

  const SmartRoutingSettings& old = connection.smart;
  // A change limited to the final exit or the entry count does not trigger the core test.
  const bool test = old.fakeDns() != settings.fakeDns() || old.fragment() != settings.fragment() ||
                    validationOptions(old) != validationOptions(settings);

  ConnectionApplyOptions options;
  options.affectsRuntime = affects;
  options.allowReconnect = allowReconnect;
  options.expectedConfiguration = expectedText;
  if (test) {
    // Settings are captured by copy because the coordinator runs this later; this is captured as
    // well, so the service must outlive the apply.
    options.validateAssets = [this, settings]() -> QCoro::Task<void> { co_await validateRouting(settings); };
  }
  const ServerSelection selection = next.connection.selection;
  const std::optional<std::int64_t> finalExit = settings.finalExitId();
  // Checks at write time that the final exit is an existing outbound server and not the selected
  // server itself. With final exit 7, a selection of server 7 is refused, while a selection of
  // source 7 passes the first test and then needs an outbound row 7.
  options.writeAssets = [selection, finalExit](Transaction& tx) -> QCoro::Task<void> {
    if (!finalExit) co_return;
    const bool selected = selection.kind == SelectionKind::server && selection.id == finalExit;
    if (selected || !co_await nameOfServer(tx, finalExit)) throw FormatError("Invalid final exit selection");
  };
  co_await coordinator_.apply(std::move(next), std::move(options));
  co_return true;
}

}  // namespace tovik
