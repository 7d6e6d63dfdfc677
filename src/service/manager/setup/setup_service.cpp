/*
 * Carries the first-run wizard from the privacy consent to the stored choices. Storage
 * preparation, routing data, interfaces and region codes each come from an injected function when
 * one is set and from the application's own service otherwise. finish() ties the parts together:
 * it repeats the local preparation, checks the choices against the lists that interfaces() and
 * regionCodes() return, patches the stored configuration and marks the first run last. The region
 * suggestion stands apart: it makes one web request and stores nothing.
 */
#include "service/manager/setup/setup_service.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QStringDecoder>
#include <QtGlobal>
#include <algorithm>
#include <memory>

#include "core/db/app_database.h"
#include "core/db/connection_config_dao.h"
#include "core/db/storage_preparation.h"
#include "core/network/http_get.h"
#include "core/preferences/preferences_key.h"
#include "core/tools/json.h"
#include "service/advanced/tunnel/outbound_interface_query.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/connect/routing/custom/editor/routing_geodata_index.h"
#include "service/connect/routing/region_catalog.h"
#include "service/manager/setup/setup_failure.h"

namespace tovik {

namespace {

// Limits each phase of the suggestion request by itself; the overall deadline is twice this, 10
// seconds.
constexpr auto kSuggestionTimeLimit = std::chrono::seconds(5);

}  // namespace

QUrl defaultSetupGeolocationUrl() { return QUrl(QStringLiteral("https://api.country.is/")); }

// Any system that is neither Windows nor macOS counts as Linux here.
ConnectionPlatform SetupService::runningPlatform() {
#if defined(Q_OS_WIN)
  return ConnectionPlatform::windows;
#elif defined(Q_OS_MACOS)
  return ConnectionPlatform::macos;
#else
  return ConnectionPlatform::linux;
#endif
}

SetupService::SetupService(PreferencesKey& preferences) : SetupService(preferences, Dependencies{}) {}

// The header declares platform_ before deps_, so the platform is read while the dependencies are
// still whole and only then are they moved into the member.
SetupService::SetupService(PreferencesKey& preferences, Dependencies dependencies)
    : preferences_(preferences),
      platform_(dependencies.platform.value_or(runningPlatform())),
      deps_(std::move(dependencies)) {}

bool SetupService::usesInterface() const {
  return platform_ == ConnectionPlatform::windows || platform_ == ConnectionPlatform::linux;
}

SqlExecutor& SetupService::database() const {
  return deps_.database ? *deps_.database : static_cast<SqlExecutor&>(AppDatabase::instance());
}

// Privacy is asked first and decides alone: without consent the step is welcome even if the first
// run was already marked done. With consent, a first run still open gives configuration, otherwise
// complete.
QCoro::Task<SetupStep> SetupService::currentStep() {
  const bool accepted = co_await preferences_.readPrivacyAccepted();
  if (!accepted) co_return SetupStep::welcome;
  const bool firstRun = co_await preferences_.readFirstRun();
  const SetupStep step = firstRun ? SetupStep::configuration : SetupStep::complete;
  co_return step;
}

QCoro::Task<void> SetupService::acceptPrivacy() { co_await preferences_.savePrivacyAccepted(); }

// Consent is checked before any storage is touched. The storage step has to come first because its
// answer, whether this is a fresh installation, is what the routing-data step receives.
QCoro::Task<void> SetupService::prepareLocal() {
  const bool accepted = co_await preferences_.readPrivacyAccepted();
  if (!accepted) throw SetupFailure(FailureCategory::permission, "privacy", {}, "privacy");
  bool fresh = false;
  if (deps_.prepareStorage) {
    fresh = co_await deps_.prepareStorage();
  } else {
    fresh = co_await StoragePreparation::ensureReady();
  }
  if (deps_.installRoutingData) {
    co_await deps_.installRoutingData(fresh);
  } else {
    co_await GeoDataService::instance().ensureInstalled(fresh);
  }
}

QCoro::Task<ConnectionConfiguration> SetupService::configuration() {
  const ConnectionConfigData row = co_await ConnectionConfigDao(database()).read();
  const std::string text = row.configurationJson.toStdString();
  ConnectionConfiguration configuration = ConnectionConfiguration::fromJson(parseJson(text));
  co_return configuration;
}

QCoro::Task<std::vector<std::string>> SetupService::regionCodes() {
  if (deps_.listRegionCodes) {
    std::vector<std::string> codes = co_await deps_.listRegionCodes();
    co_return codes;
  }
  const RoutingGeodataIndex index = co_await RoutingGeodataIndex::load(database());
  std::vector<std::string> codes = index.regionCatalog().regionCodes();
  co_return codes;
}

QCoro::Task<std::vector<OutboundInterfaceOption>> SetupService::interfaces() {
  if (!usesInterface()) co_return std::vector<OutboundInterfaceOption>{};
  if (deps_.listInterfaces) {
    std::vector<OutboundInterfaceOption> options = co_await deps_.listInterfaces();
    co_return options;
  }
  const OutboundInterfaceQuery query;
  std::vector<OutboundInterfaceOption> options = co_await query.queryXrayOutboundInterfaces();
  co_return options;
}

QCoro::Task<std::optional<std::string>> SetupService::suggestRegion() {
  // A client of its own that never goes through a proxy, whatever the system says; it goes
  // away with this call, taking any open connection with it. Nothing but the request is sent.
  auto manager = std::make_unique<QNetworkAccessManager>();
  manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  HttpGetRequest request;
  QUrl url = deps_.geolocationUrl;
  // Whatever path or query the configured address carries is replaced, so the request is always
  // for "/" with no query.
  url.setPath(QStringLiteral("/"));
  url.setQuery(QString());
  request.url = url;
  request.connectTimeout = kSuggestionTimeLimit;
  request.headerTimeout = kSuggestionTimeLimit;
  request.receiveTimeout = kSuggestionTimeLimit;
  request.maxBodyBytes = kMaxSuggestionBytes;
  // Connecting and answering, however slowly the answer's bytes arrive.
  request.deadline = std::chrono::steady_clock::now() + 2 * kSuggestionTimeLimit;
  std::optional<std::string> result;
  try {
    const HttpGetResult reply = co_await httpGet(*manager, request);
    if (reply.statusCode == 200 && !reply.bodyTooLarge && reply.body.size() <= kMaxSuggestionBytes) {
      QStringDecoder decoder(QStringDecoder::Utf8);
      // The QString type matters: decode() returns an object that does its work when converted, so
      // with auto the hasError() test below would run before any decoding.
      const QString text = decoder.decode(reply.body);
      if (!decoder.hasError()) {
        const Json json = parseJson(text.toStdString());
        if (json.is_object()) {
          const auto it = json.find("country");
          if (it != json.end() && it->is_string()) {
            // Upper case gives one spelling, so "de" becomes "DE". Whether such a region is
            // installed is not tested here; finish() tests the code it is given.
            result = QString::fromStdString(it->get<std::string>()).toUpper().toStdString();
          }
        }
      }
    }
  } catch (...) {
    result.reset();
  }
  co_return result;
}

// Preparation runs first because the later steps read the database, and it also repeats the
// consent check. On macOS the interface name is neither checked nor stored.
QCoro::Task<void> SetupService::finish(std::string interfaceName, std::optional<std::vector<std::string>> regions) {
  co_await prepareLocal();
  if (usesInterface()) {
    const std::vector<OutboundInterfaceOption> choices = co_await interfaces();
    const bool known = std::any_of(choices.begin(), choices.end(),
                                   [&](const OutboundInterfaceOption& o) { return o.name == interfaceName; });
    if (!known) throw SetupFailure(FailureCategory::input, "interface", {}, "interface");
  }
  // No value leaves the stored regions as they are, an empty list clears them, and a single code
  // must be among the installed ones. Two or more codes are refused before the installed list is
  // read.
  if (regions) {
    const auto regionFailure = [] {
      return SetupFailure(FailureCategory::input, "region", "Select one region from the installed routing data.",
                          "region");
    };
    if (regions->size() > 1) throw regionFailure();
    if (!regions->empty()) {
      const std::vector<std::string> codes = co_await regionCodes();
      if (std::find(codes.begin(), codes.end(), regions->front()) == codes.end()) throw regionFailure();
    }
  }
  const ConnectionConfiguration stored = co_await configuration();
  // The stored settings are turned into JSON and only the chosen keys are replaced, so the other
  // choices written there carry over. Both parts are then read back through fromJson() before the
  // commit.
  Json policy = stored.policy.toJson();
  if (usesInterface()) policy["xrayOutboundInterfaceName"] = interfaceName;
  Json settings = stored.connection.toJson();
  if (regions) {
    Json smart = stored.connection.smart.toJson();
    smart["directRegions"] = *regions;
    settings["smart"] = smart;
  }
  ConnectionConfiguration next;
  next.connection = ConnectionSettings::fromJson(settings);
  next.policy = PlatformPolicy::fromJson(policy);
  co_await ConnectionConfigDao(database()).commit(QString::fromStdString(next.encode()));
  // Marked only after the commit has succeeded. If the commit throws, currentStep() still answers
  // configuration and the wizard can be finished again.
  co_await preferences_.saveFirstRun();
}

}  // namespace tovik
