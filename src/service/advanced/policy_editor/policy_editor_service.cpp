/*
 * Loads the policy draft, checks it for the current platform and saves it through the connection
 * coordinator. save drives the rest: prepare turns the draft into a validated PlatformPolicy,
 * validateLanProxy looks for port conflicts, and the stored configuration must still equal the one
 * the draft was loaded from. effectiveRuntime then reduces the old and new policies to comparable
 * values; a difference while connected needs the user's consent before the coordinator applies
 * anything.
 */
#include "service/advanced/policy_editor/policy_editor_service.h"

#include <QByteArray>
#include <algorithm>

#include "core/db/routing_profile_dao.h"
#include "core/errors/errors.h"
#include "core/constants/platform.h"
#include "service/connect/compiler/connection_compiler.h"
#include "service/connect/coordinator/local_api_access.h"
#include "service/connect/coordinator/ordinary_plan_service.h"
#include "service/connect/runtime/connection_host_exception.h"
#include "service/connect/text_tools.h"

namespace tovik {

namespace {

// A platform word that names no known platform is treated as Linux.
ConnectionPlatform runningPlatform() {
  return connectionPlatformFromName(kPlatformWord).value_or(ConnectionPlatform::linux);
}

bool apple(ConnectionPlatform platform) {
  return platform == ConnectionPlatform::ios || platform == ConnectionPlatform::macos;
}

// macOS is not included: toTun handles it with iOS, where no interface name is read.
bool desktop(ConnectionPlatform platform) {
  return platform == ConnectionPlatform::windows || platform == ConnectionPlatform::linux;
}

// Exclusion lists are edited line by line: blank lines are not entries.
void trimExclusions(Json& policy, const char* section) {
  // A section or list of the wrong shape is left untouched, so that fromJson reports it.
  const auto part = policy.find(section);
  if (part == policy.end() || !part->is_object()) return;
  const auto list = part->find("excludedCidrs");
  if (list == part->end() || !list->is_array()) return;
  Json kept = Json::array();
  for (const Json& entry : *list) {
    // Entries that are not strings are kept for the same reason; dropping them would hide the
    // error.
    if (!entry.is_string()) {
      kept.push_back(entry);
      continue;
    }
    const std::string text = connect_text::trimmed(entry.get<std::string>());
    if (!text.empty()) kept.push_back(text);
  }
  *list = std::move(kept);
}

// Applies only to custom mode with an advanced routing row, which carries its own inbounds. A
// missing id or row ends the check without an error.
QCoro::Task<void> checkAdvancedRouteInbounds(SqlExecutor& db, const ConnectionSettings& connection, int port) {
  if (connection.trafficMode != TrafficMode::custom || !connection.customId) co_return;
  const std::optional<RoutingProfileData> row = co_await RoutingProfileDao(db).searchRow(*connection.customId);
  if (!row || !row->advanced) co_return;
  const QByteArray bytes = QByteArray::fromBase64(row->data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // With the abort flag, a decoding error yields an empty array, so empty output from non-empty
  // text means bad Base64.
  if (bytes.isEmpty() && !row->data.isEmpty()) throw FormatError("Invalid Custom routing configuration");
  const Json document =
      parseJsonObject(std::string_view(bytes.constData(), bytes.size()), "Invalid Custom routing configuration");
  const auto inbounds = document.find("inbounds");
  ConnectionCompiler::validateLanProxyInbounds(inbounds == document.end() ? Json::array() : *inbounds, port);
}

}  // namespace

PolicyEditorService::PolicyEditorService(SqlExecutor& database, ConnectionCoordinator& coordinator, Options options)
    : db_(database),
      coordinator_(coordinator),
      platform_(options.platform.value_or(runningPlatform())),
      mode_(options.windowsMode),
      reservedPort_(std::move(options.reservedPort)) {
  // validateLanProxy calls this without testing it, so it must hold a callable.
  if (!reservedPort_) reservedPort_ = LocalApiAccess::disabledDefault().reservedPort;
}

QCoro::Task<PolicyEditorDraft> PolicyEditorService::load() {
  co_await coordinator_.initialize();
  ConnectionConfiguration configuration = co_await coordinator_.configuration();
  co_return PolicyEditorDraft(std::move(configuration));
}

// Works on a copy, so blank exclusion lines disappear from the result but stay in the draft on
// screen. Trimming has to come before fromJson, which keeps blank entries that the CIDR checks
// then refuse.
PlatformPolicy PolicyEditorService::prepare(const PolicyEditorDraft& draft, bool requireInterface) const {
  Json document = draft.policy;
  if (msix()) trimExclusions(document, "windows");
  if (apple(platform_)) trimExclusions(document, "apple");
  PlatformPolicy policy = PlatformPolicy::fromJson(document);
  if (requireInterface && desktop(platform_) && connect_text::trimmed(policy.xrayOutboundInterfaceName()).empty()) {
    throw FormatError("Network interface is required");
  }
  std::optional<TunJson> appleTun;
  if (msix()) {
    // Called for its exceptions; the returned policy is not needed.
    policy.toWindowsPolicy();
  } else if (apple(platform_)) {
    appleTun = policy.toTun(platform_);
  } else {
    // Android stops at the DNS check and skips toTun, which would refuse an empty app selection;
    // save handles that case by disconnecting.
    policy.validateDns(platform_, mode_);
  }
  // The result is dropped, but an exception while building it surfaces before save reaches the
  // coordinator. Passing appleTun avoids a second toTun.
  effectiveRuntime(policy, platform_, mode_, appleTun);
  return policy;
}

// Projects a policy onto the values sameRuntime compares, so a setting left out here never
// triggers a reconnect question. A new setting that affects a running tunnel must be added.
Json PolicyEditorService::effectiveRuntime(const PlatformPolicy& policy, ConnectionPlatform platform, WindowsMode mode,
                                           const std::optional<TunJson>& appleTun, bool applyServerDialing) {
  const Json document = policy.toJson();
  const bool packaged = platform == ConnectionPlatform::windows && mode == WindowsMode::msix;
  Json out = Json::object();
  out["ipv6"] = policy.ipv6Enabled();
  if (applyServerDialing) out["dialing"] = policy.dialing().effective(policy.ipv6Enabled()).toJson();
  out["dnsIpv4Address"] = policy.dnsIpv4Address();
  if (policy.ipv6Enabled() || packaged) out["dnsIpv6Address"] = policy.dnsIpv6Address();
  out["log"] = document.at("log");
  if (platform == ConnectionPlatform::android) {
    const Json& android = document.at("android");
    const std::string scope = android.at("appScope").get<std::string>();
    std::vector<std::string> packages;
    if (scope == "included") packages = android.at("includedAppPackageNames").get<std::vector<std::string>>();
    if (scope == "excluded") packages = android.at("excludedAppPackageNames").get<std::vector<std::string>>();
    // Sorted so that reordering the same apps is no change. The packaged Windows exclusions below
    // keep their order, so moving one counts.
    std::sort(packages.begin(), packages.end());
    out["android"] = Json{{"scope", scope}, {"packages", packages}};
  } else if (apple(platform)) {
    Json tun = (appleTun ? *appleTun : policy.toTun(platform)).toJson();
    // The server name matters only with DNS over TLS; without it, an edited name is no difference.
    if (tun.value("enableDot", false) != true) tun.erase("dnsServerName");
    out["apple"] = std::move(tun);
  } else {
    out["interface"] = policy.xrayOutboundInterfaceName();
    if (packaged) out["windows"] = document.at("windows");
  }
  return out;
}

bool PolicyEditorService::sameRuntime(const PlatformPolicy& before, const PlatformPolicy& after,
                                      ConnectionPlatform platform, bool applyServerDialing, WindowsMode mode) {
  // No prebuilt Apple settings are passed, so each side derives its own; sharing one would hide
  // the differences.
  return effectiveRuntime(before, platform, mode, std::nullopt, applyServerDialing) ==
         effectiveRuntime(after, platform, mode, std::nullopt, applyServerDialing);
}

bool PolicyEditorService::emptyAndroidScope(const PlatformPolicy& policy) {
  const Json android = policy.toJson().at("android");
  return android.at("appScope") == "included" && android.at("includedAppPackageNames").empty();
}

// Expert connections, a disabled proxy and provider configurations skip the check. Otherwise the
// port must differ from the reserved one and pass the inbound check for advanced routing.
QCoro::Task<void> PolicyEditorService::validateLanProxy(const PolicyEditorDraft& draft, const PlatformPolicy& policy) {
  const ConnectionSettings& connection = draft.configuration.connection;
  if (connection.expert || !policy.lanProxyEnabled()) co_return;
  const bool provider =
      co_await OrdinaryPlanService::usesProviderConfiguration(db_, connection, coordinator_.view().runtime);
  if (provider) co_return;
  const int port = policy.lanProxyPort();
  if (port == co_await reservedPort_()) throw FormatError("Proxy port conflicts with the local HTTP API");
  co_await checkAdvancedRouteInbounds(db_, connection, port);
}

// Tells save whether dialing settings count as a runtime change. Custom mode qualifies only with
// an existing row that is not advanced; other modes qualify unless expert or provider-configured.
QCoro::Task<bool> PolicyEditorService::usesManagedServerDialing(const ConnectionSettings& connection) {
  if (connection.expert) co_return false;
  if (co_await OrdinaryPlanService::usesProviderConfiguration(db_, connection, coordinator_.view().runtime)) {
    co_return false;
  }
  if (connection.trafficMode != TrafficMode::custom) co_return true;
  if (!connection.customId) co_return false;
  const std::optional<RoutingProfileData> row = co_await RoutingProfileDao(db_).searchRow(*connection.customId);
  co_return row && !row->advanced;
}

// The draft is taken by value, so it lives in the coroutine frame and the references given to the
// awaited helpers stay valid across suspensions. Returns false only when the user declines, with
// nothing applied.
QCoro::Task<bool> PolicyEditorService::save(Confirm confirm, PolicyEditorDraft draft, bool requireInterface) {
  const PlatformPolicy policy = prepare(draft, requireInterface);
  co_await coordinator_.initialize();
  co_await validateLanProxy(draft, policy);
  co_await coordinator_.refresh();
  const ConnectionConfiguration stored = co_await coordinator_.configuration();
  const std::string expected = draft.configuration.encode();
  // Refuses to overwrite a configuration that changed since the draft was loaded. The same text
  // goes to apply, because confirm can suspend for a long time after this comparison.
  if (stored.encode() != expected) throw ConnectionHostException("configurationChanged");

  const bool applyServerDialing = co_await usesManagedServerDialing(draft.configuration.connection);
  const bool touches = !sameRuntime(draft.configuration.policy, policy, platform_, applyServerDialing, mode_);
  const bool emptyScope = platform_ == ConnectionPlatform::android && emptyAndroidScope(policy);
  bool allowReconnect = false;
  // In other phases nobody is asked and allowReconnect stays false.
  if (touches && coordinator_.view().phase == ConnectionPhase::connected) {
    allowReconnect = co_await confirm(emptyScope);
    if (!allowReconnect) co_return false;
  }
  ConnectionConfiguration next;
  next.connection = draft.configuration.connection;
  next.policy = policy;
  ConnectionApplyOptions options;
  options.affectsRuntime = touches;
  // A tunnel cannot be restarted with an empty app selection, since toTun refuses it, so this
  // change asks for a disconnect.
  options.disconnect = touches && emptyScope;
  options.expectedConfiguration = expected;
  options.allowReconnect = allowReconnect;
  co_await coordinator_.apply(std::move(next), std::move(options));
  co_return true;
}

}  // namespace tovik
