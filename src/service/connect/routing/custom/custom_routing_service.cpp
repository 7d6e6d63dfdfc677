/*
 * Checks, stores and test-runs custom routes. save trims the name, then runs checkSave and the
 * insert or update inside one transaction; the row checkSave returns decides which of the two
 * happens. validate is separate and save does not call it: it builds a complete Xray configuration
 * with validationJson, using freedom outbounds in place of real servers, and hands it to the test
 * within a turn of the files runner. Basic and advanced routes differ only in how that
 * configuration is built.
 */
#include "service/connect/routing/custom/custom_routing_service.h"

#include "core/db/routing_profile_dao.h"
#include "core/db/transaction.h"
#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "core/ffi/app_host_api.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/connect/compiler/xray_validation.h"
#include "service/connect/fake_dns.h"
#include "service/connect/routing/custom/advanced_routing_profile.h"
#include "service/connect/routing/custom/custom_routing_editor_exception.h"
#include "service/connect/routing/custom/json_path_label.h"
#include "service/connect/routing/custom/routing_profile_state.h"
#include "service/connect/routing/custom/routing_profile_state_db.h"
#include "service/connect/routing/routing_dns.h"
#include "service/connect/routing/routing_dns_forwarding.h"
#include "service/connect/runtime_inbounds.h"
#include "service/connect/runtime_outbounds.h"
#include "service/connect/text_tools.h"
#include "service/connect/xray_fragment.h"

namespace tovik {

namespace {

constexpr std::size_t kMaximumNameLength = 32;

std::vector<std::string> entryTags(std::int64_t count) {
  std::vector<std::string> tags;
  // A count of 2 gives app-entry-0 and app-entry-1. Advanced templates may not define tags with
  // this prefix, so the names cannot collide with theirs.
  for (std::int64_t i = 0; i < count; ++i) tags.push_back("app-entry-" + std::to_string(i));
  return tags;
}

// Freedom needs no server address, so the routing can be tested without choosing a server.
std::vector<Json> placeholders(const std::vector<std::string>& tags) {
  std::vector<Json> out;
  for (const std::string& tag : tags) out.push_back(Json{{"tag", tag}, {"protocol", "freedom"}});
  return out;
}

std::string basicValidationJson(const RoutingProfileState& profile) {
  const XrayJson stored = profile.xrayJson();
  std::vector<XrayRoutingRule> profileRules;
  if (stored.routing && stored.routing->rules) profileRules = *stored.routing->rules;

  XrayJson xray;
  XrayDns dns = RoutingDns::compile(profile.fakeDns(), profile.dns(), {profileRules});
  // The pools are derived from dns and must be taken before the next line moves it away.
  xray.fakedns = FakeDns::poolsFor(dns);
  xray.dns = std::move(dns);

  const std::vector<std::string> tags = entryTags(profile.entryCount());
  const std::optional<Json> fragment = profile.fragmentOutbound();
  std::vector<Json> others;
  if (fragment) others.push_back(*fragment);
  const RoutingDnsForwarding forwarding = RoutingDnsForwarding::compile(profile.dns().nonAddressPolicy);

  std::vector<Json> outbounds = XrayFragment::connectEntries(placeholders(tags), others);
  // The fragment outbound was shown to connectEntries through others, but has to be added to the
  // list itself as well.
  if (fragment) outbounds.push_back(*fragment);
  outbounds.push_back(createFreedomOutbound("direct").toJson());
  outbounds.push_back(createBlackholeOutbound().toJson());
  outbounds.insert(outbounds.end(), forwarding.outbounds.begin(), forwarding.outbounds.end());
  xray.outbounds = std::move(outbounds);

  xray.inbounds = std::vector<XrayInbound>{createSocksInbound("1080", profile.fakeDns(), profile.sniffing())};

  // front needs at least one tag, so entryCount must be 1 or more.
  const RoutingSelectionCompilation selection = profile.selection().compile(tags, tags.front());
  // Xray takes the first matching rule, so the forwarding rules precede the profile's and cannot
  // be shadowed by them.
  std::vector<XrayRoutingRule> rules = forwarding.rules;
  rules.insert(rules.end(), profileRules.begin(), profileRules.end());
  XrayRouting routing;
  routing.rules = std::move(rules);
  routing.balancers = std::vector<XrayBalancer>{selection.balancer};
  xray.routing = std::move(routing);
  xray.observatory = selection.observatory;
  return XrayValidation::normal(xray);
}

}  // namespace

// Returns the stored row to update, or nothing when the route is new. The order of the checks
// decides which reason is reported if several apply. Both arguments are taken by value because the
// coroutine still needs them after the database read suspends it.
QCoro::Task<std::optional<RoutingProfileData>> CustomRoutingService::checkSave(
    std::shared_ptr<const RoutingConfiguration> configuration, std::optional<RoutingProfileData> original) {
  const std::string name = connect_text::trimmed(configuration->name());
  const std::size_t length = routing_path::codePoints(name);
  if (length < 1 || length > kMaximumNameLength) throw CustomRoutingEditorException("name");

  const std::vector<RoutingProfileData> rows = co_await RoutingProfileDao(db_).allRows();
  const std::optional<std::int64_t> id = configuration->id();
  const QString folded = connect_text::toQString(name).toLower();
  for (const RoutingProfileData& row : rows) {
    // The route's own row is left out, otherwise saving it under an unchanged name would count as
    // a duplicate.
    if (id && row.id == *id) continue;
    // Trimmed and lower-cased on both sides, so "Home" and " home " collide.
    if (row.name.trimmed().toLower() == folded) throw CustomRoutingEditorException("duplicate");
  }

  std::optional<RoutingProfileData> found;
  if (id) {
    for (const RoutingProfileData& row : rows) {
      if (row.id == *id) found = row;
    }
  }
  // Compares the whole row with the one the caller started from. A row deleted meanwhile leaves
  // found empty, which also differs, so "missing" below is reached only when no original was
  // passed.
  if (original && found != original) throw CustomRoutingEditorException("changed");
  // The limit concerns new routes only; an existing one can still be saved when the table is full.
  if (!id && rows.size() >= static_cast<std::size_t>(RoutingProfileDao::maximumProfiles)) {
    throw CustomRoutingEditorException("limit");
  }
  if (id && !found) throw CustomRoutingEditorException("missing");
  if (found && found->advanced != configuration->advanced()) {
    throw FormatError("Custom routing mode cannot be changed");
  }
  co_return found;
}

QCoro::Task<std::int64_t> CustomRoutingService::save(std::shared_ptr<const RoutingConfiguration> configuration,
                                                     std::optional<RoutingProfileData> original) {
  std::shared_ptr<const RoutingConfiguration> trimmed =
      configuration->copyConfiguration(connect_text::trimmed(configuration->name()));
  // The check runs again on a service bound to tx, so that it and the write see the same
  // transaction. A coroutine lambda reads its captures from the closure, which must live until the
  // task finishes.
  auto body = [trimmed, original](Transaction& tx) -> QCoro::Task<std::int64_t> {
    CustomRoutingService inner(tx);
    const std::optional<RoutingProfileData> found = co_await inner.checkSave(trimmed, original);
    RoutingProfileDao dao(tx);
    if (!found) {
      const std::int64_t id = co_await dao.insertRow(RoutingProfileStateDb::insertCompanion(*trimmed));
      co_return id;
    }
    co_await dao.updateRow(RoutingProfileStateDb::updateData(*trimmed, *found));
    const std::int64_t id = found->id;
    co_return id;
  };
  co_return co_await db_.transaction(std::move(body));
}

QCoro::Task<void> CustomRoutingService::validate(std::shared_ptr<const RoutingConfiguration> configuration,
                                                 TestXray testXray, FilesRunner withFiles) {
  // Callers may pass their own test and files runner; an empty one is replaced by the app host or
  // the geodata service.
  if (!testXray) {
    testXray = [](std::string text) -> QCoro::Task<std::string> {
      co_return co_await AppHostApi::instance().testXray(std::move(text));
    };
  }
  if (!withFiles) {
    withFiles = [](std::function<QCoro::Task<void>()> body) -> QCoro::Task<void> {
      auto run = [body](const FilesTurn&) -> QCoro::Task<void> { co_await body(); };
      co_await GeoDataService::instance().withFiles(std::move(run));
    };
  }
  // The test is awaited inside the body given to withFiles, so the runner's turn spans the whole
  // test and not just its start.
  auto body = [configuration, testXray]() -> QCoro::Task<void> {
    const std::string answer = co_await testXray(validationJson(*configuration));
    // An empty answer means the configuration was accepted; other text travels on as the failure's
    // detail.
    if (!answer.empty()) throw AppFailure(FailureCategory::configuration, "xrayValidation", answer);
  };
  co_await withFiles(std::move(body));
}

std::string CustomRoutingService::validationJson(const RoutingConfiguration& configuration) {
  if (configuration.advanced()) {
    // advanced() must agree with the actual class: a reference dynamic_cast throws std::bad_cast
    // on a mismatch. fillSlots runs without the LAN proxy here, so a catch-all rule would list
    // tunIn alone.
    const auto& advanced = dynamic_cast<const AdvancedRoutingProfile&>(configuration);
    const std::vector<Json> entries = placeholders(entryTags(advanced.entryCount()));
    return XrayValidation::raw(advanced.fillSlots(entries));
  }
  return basicValidationJson(dynamic_cast<const RoutingProfileState&>(configuration));
}

}  // namespace tovik
