/*
 * Runs a connection's start-up as one long coroutine, `prepare`, in which later steps build on
 * values settled earlier. A selection ends up as either a provider profile or a list of servers,
 * and that result decides whether custom routing, the LAN proxy and smart routing apply. Inbounds
 * are gathered before ports are requested, because the two runtime ports and the local API port
 * must not collide with them. Compilation follows, then the wait for routing data, and last a
 * second read of the rows, so changes made during the waits are noticed. The helpers at the top
 * read loosely typed JSON without throwing on a wrong type, which lets the inbound check treat odd
 * values as absent.
 */
#include "service/connect/coordinator/connection_preparation.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <algorithm>

#include "core/db/core_config_dao.h"
#include "core/db/routing_profile_dao.h"
#include "core/db/subscription_dao.h"
#include "core/errors/errors.h"
#include "core/ffi/app_host_api.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/advanced/xray/geodata/rules/geo_data_index.h"
#include "service/connect/compiler/connection_compiler.h"
#include "service/connect/coordinator/geo_data_references.h"
#include "service/connect/resolver/connection_resolution_exception.h"
#include "service/connect/resolver/server_row_stream.h"
#include "service/connect/routing/custom/routing_profile_state_db.h"
#include "service/connect/routing/region_catalog.h"

namespace tovik {

namespace {

// Compared with the row's type in step 1: a match makes the row a profile with its own
// configuration, which bypasses the resolver.
const QString kProviderType = QStringLiteral("Remnawave");
constexpr int kPortAttempts = 5;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// For " h2 " begin is 1 and end is 2, so two characters are kept. Text made of whitespace alone
// gives an empty string.
std::string trim(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  const auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// Gives none for a non-object, a missing key or a non-string value. Comparing that none with a
// literal yields false, so callers can test the result directly.
std::optional<std::string> lowerText(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return lower(it->get<std::string>());
}

// A list value, or a text split at commas; none for anything else.
std::optional<std::vector<std::string>> textList(const Json& value) {
  std::vector<std::string> out;
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = text.find(',', start);
      // Pieces are trimmed and empty ones kept: "tcp, udp" gives {"tcp", "udp"}, while an empty
      // string gives one empty element, not an empty list.
      out.push_back(trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return out;
  }
  if (!value.is_array()) return std::nullopt;
  // Items that aren't strings are kept as their JSON text, so the number 1 becomes "1" and the
  // list keeps its length.
  for (const Json& item : value) out.push_back(item.is_string() ? item.get<std::string>() : item.dump());
  return out;
}

Json readJsonFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw FileSystemError("Cannot read " + path.toStdString());
  const QByteArray bytes = file.readAll();
  try {
    // The view points into `bytes`, which stays alive until parsing returns.
    return parseJsonObject(std::string_view(bytes.constData(), std::size_t(bytes.size())), kInvalidGeoDataIndex);
  } catch (const FormatError&) {
    // The routing-data store's message for a damaged index, never the decoder's.
    throw FormatError(kInvalidGeoDataIndex);
  }
}

// The id is left out because the caller finds both rows by the same id; a change in any of these
// four fields counts as a different row.
bool sameRow(const CoreConfigData& a, const CoreConfigData& b) {
  return a.type == b.type && a.subId == b.subId && a.data == b.data && a.name == b.name;
}

}  // namespace

// `database` is kept by reference, here and in the default resolver's lambda, so it must outlive
// this object. Dependencies that were supplied are moved in; the defaults are built just for the
// empty ones.
ConnectionPreparation::ConnectionPreparation(SqlExecutor& database, FilesTurn filesTurn, Dependencies dependencies)
    : db_(database),
      resolver_(dependencies.resolver ? std::move(*dependencies.resolver) : ConnectionResolver([&database] {
        return ServerRowStream::ofWatch(CoreConfigDao(database).watchServers());
      })),
      requirements_(dependencies.requirements ? std::move(dependencies.requirements)
                                              : std::make_shared<ConnectionPlatformRequirements>()),
      localApi_(dependencies.localApi ? std::move(*dependencies.localApi) : LocalApiAccess::current()),
      requireDependencies_(std::move(dependencies.requireDependencies)),
      freePorts_(std::move(dependencies.freePorts)) {
  if (!requireDependencies_) {
    // The coroutine reads `turn` from the closure stored in `requireDependencies_`, so this object
    // must stay alive until the task has finished.
    requireDependencies_ = [turn = std::move(filesTurn)](std::vector<QString> files) -> QCoro::Task<void> {
      co_await GeoDataService::instance().requireDependencies(std::move(files), turn);
    };
  }
  if (!freePorts_) {
    freePorts_ = [](std::optional<std::vector<int>> excluded) -> QCoro::Task<std::vector<int>> {
      co_return co_await AppHostApi::instance().getFreePorts(2, std::move(excluded));
    };
  }
  // A directory passed in takes precedence, and the host API is then not asked for it.
  runDirectory_ =
      dependencies.runDirectory ? *dependencies.runDirectory : AppHostApi::instance().vpnConstants().runDir();
  datDirectory_ =
      dependencies.datDirectory ? *dependencies.datDirectory : AppHostApi::instance().vpnConstants().datDir();
}

// Both parameters are taken by value so that the coroutine owns them across its suspensions,
// whatever the caller does with its own copies.
QCoro::Task<std::vector<int>> ConnectionPreparation::allocateRuntimePorts(Json inbounds,
                                                                          std::vector<int> excludedPorts) {
  for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
    std::optional<std::vector<int>> excluded;
    // An empty list is passed on as none, not as an empty vector.
    if (!excludedPorts.empty()) excluded = excludedPorts;
    const std::vector<int> ports = co_await freePorts_(std::move(excluded));
    // A wrong number of ports ends the search at once; further attempts are made just for clashes.
    // The check also guards the two index accesses below.
    if (ports.size() != 2) throw FormatError("Runtime ports are unavailable");
    bool clash = false;
    if (inbounds.is_array()) {
      for (const Json& inbound : inbounds) {
        if (!inbound.is_object() || !inbound.contains("port")) continue;
        // A "port" may cover more than one number, so the test is left to the compiler's own
        // reading of it. One hit on either port discards the pair.
        if (ConnectionCompiler::portIncludes(inbound["port"], ports[0]) ||
            ConnectionCompiler::portIncludes(inbound["port"], ports[1])) {
          clash = true;
          break;
        }
      }
    }
    if (!clash) co_return ports;
  }
  throw FormatError("Runtime ports are unavailable");
}

// Works by elimination: each early `return false` marks an inbound that is not taken to occupy the
// API's TCP port on IPv4 loopback. What passes the protocol and transport tests is judged by its
// listen address.
bool ConnectionPreparation::inboundConflictsWithHttpApi(const Json& inbound, int port) {
  if (!inbound.is_object()) return false;
  if (inbound.value("tag", Json()) == Json("tunIn")) return false;
  if (!inbound.contains("port") || !ConnectionCompiler::portIncludes(inbound["port"], port)) return false;
  const std::string protocol = lowerText(inbound, "protocol").value_or("");
  // WireGuard runs over UDP and a tun inbound reads from a network device, so neither takes a TCP
  // port.
  if (protocol == "tun" || protocol == "wireguard") return false;

  const Json stream = inbound.value("streamSettings", Json());
  std::optional<std::string> network;
  // "method" wins over "network" whenever the key exists. If its value isn't a string, the
  // transport stays unknown and none of the transport exemptions below applies.
  if (stream.is_object())
    network = stream.contains("method") ? lowerText(stream, "method") : lowerText(stream, "network");
  // These transports run over UDP, and a UDP socket can share a port number with a TCP listener.
  if (network == "kcp" || network == "mkcp" || network == "hysteria") return false;

  if (stream.is_object() && lowerText(stream, "security") == "tls") {
    std::optional<std::vector<std::string>> alpn;
    const Json tls = stream.value("tlsSettings", Json());
    if (tls.is_object() && tls.contains("alpn")) alpn = textList(tls["alpn"]);
    // The list has to be exactly ["h3"], as HTTP/3 runs over QUIC and therefore UDP. With ["h3",
    // "h2"] the inbound still counts as a possible TCP listener.
    if ((network == "xhttp" || network == "splithttp") && alpn && *alpn == std::vector<std::string>{"h3"}) return false;
    // Here the default is the reverse: without an explicit "h2" in the ALPN list, a missing list
    // included, the inbound is taken not to use TCP.
    if (network == "masque" && (!alpn || std::find(alpn->begin(), alpn->end(), "h2") == alpn->end())) return false;
  }

  const Json settings = inbound.value("settings", Json());
  if (settings.is_object() && (protocol == "tunnel" || protocol == "dokodemo-door" || protocol == "shadowsocks")) {
    std::optional<std::vector<std::string>> networks;
    // "network" takes precedence, and "allowedNetwork" is consulted just when that key is absent
    // and the protocol isn't shadowsocks.
    if (settings.contains("network")) {
      networks = textList(settings["network"]);
    } else if (protocol != "shadowsocks" && settings.contains("allowedNetwork")) {
      networks = textList(settings["allowedNetwork"]);
    }
    // An empty array means no restriction for shadowsocks, so the check goes on. For the tunnel
    // protocols it contains no "tcp" and rules the conflict out. "udp" returns false below, while
    // "tcp,udp" continues to the address test.
    if (networks && (protocol != "shadowsocks" || !networks->empty())) {
      const bool tcp =
          std::any_of(networks->begin(), networks->end(), [](const std::string& n) { return lower(n) == "tcp"; });
      if (!tcp) return false;
    }
  }

  // Without a listen address the inbound is treated as bound to all interfaces, loopback included.
  if (!inbound.contains("listen")) return true;
  const Json& listenValue = inbound["listen"];
  if (!listenValue.is_string()) return false;
  std::string listen = listenValue.get<std::string>();
  // Turns the bracketed form "[::1]" into "::1", which QHostAddress can parse.
  if (listen.size() >= 2 && listen.front() == '[' && listen.back() == ']') listen = listen.substr(1, listen.size() - 2);
  listen = trim(listen);
  if (listen.empty() || listen == "localhost") return true;
  QHostAddress address;
  // Text that isn't an IP address, such as a socket path or another host name, counts as no
  // conflict.
  if (!address.setAddress(QString::fromStdString(listen))) return false;
  if (address.protocol() == QAbstractSocket::IPv6Protocol) {
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    bool allZero = true;
    for (int i = 0; i < 16; ++i) allZero = allZero && bytes[i] == 0;
    // "::" normally accepts IPv4 connections too, so it collides with the IPv4 loopback port
    // unless `v6only` is exactly true.
    if (allZero) {
      const Json sockopt = stream.is_object() ? stream.value("sockopt", Json()) : Json();
      const bool v6only = sockopt.is_object() && sockopt.value("v6only", Json()) == Json(true);
      return !v6only;
    }
    bool mapped = bytes[10] == 0xff && bytes[11] == 0xff;
    for (int i = 0; i < 10; ++i) mapped = mapped && bytes[i] == 0;
    if (!mapped) return false;
    const quint32 v4 = (quint32(bytes[12]) << 24) | (quint32(bytes[13]) << 16) | (quint32(bytes[14]) << 8) | bytes[15];
    address = QHostAddress(v4);
  }
  const quint32 v4 = address.toIPv4Address();
  return v4 == 0 || v4 == 0x7f000001u;
}

// Any failed step throws, and no runtime is returned. `reportNodes` is called without a check, so
// it must hold a callable; it may run twice, the second time with the full set. `cancelled` is
// passed to the resolver alone.
QCoro::Task<ConnectionRuntime> ConnectionPreparation::prepare(ConnectionConfiguration configuration,
                                                              std::optional<CancellationSignal> cancelled,
                                                              NodeReport reportNodes, Drafts drafts) {
  const ConnectionPlatform platform = requirements_->platform();
  CoreConfigDao rows(db_);
  // A working copy: the fallback in step 5 may replace its selection, and then copies it back into
  // `configuration`.
  ConnectionSettings settings = configuration.connection;
  const bool expert = settings.expert;

  // 1. The selection as the database knows it now.
  std::optional<std::string> sourceName;
  std::optional<QString> selectionMode;
  std::optional<CoreConfigData> providerRow;
  std::optional<ResolvedProfile> profile;
  if (!expert && settings.selection.kind == SelectionKind::server && settings.selection.id) {
    const std::int64_t id = *settings.selection.id;
    // Two lookups tell a row that is gone from one that exists but isn't active in the
    // subscription's mode, and each case has its own error. Both errors leave `prepare` directly,
    // since the fallback in step 5 handles failures of the resolver alone.
    const std::optional<CoreConfigData> row = co_await rows.searchRow(id);
    if (!row) throw ConnectionResolutionException(ConnectionResolutionFailure::selectionUnavailable);
    const std::optional<CoreConfigData> active = co_await rows.searchActiveServerRow(id);
    if (!active) throw FormatError("The selected configuration is incompatible with the subscription mode");
    sourceName = row->name.toStdString();
    if (row->type == kProviderType) {
      // Setting `profile` here makes steps 4 and 5 skip the custom route and the resolver.
      profile = ResolvedProfile::fromRow(*active);
      providerRow = *active;
      // Reported ahead of the waits below, so the row is already known to be in use before step 7
      // sends the complete set.
      reportNodes(QSet<std::int64_t>{profile->id()});
    }
  } else if (!expert && settings.selection.kind == SelectionKind::source && settings.selection.id.value_or(0) >= 1) {
    const std::optional<SubscriptionData> sub = co_await SubscriptionDao(db_).searchRow(*settings.selection.id);
    if (!sub) throw FormatError("The selected subscription is unavailable");
    sourceName = sub->name.toStdString();
    // Remembered so that step 5 can tell whether the mode was switched while the resolver worked.
    selectionMode = sub->mode;
  }

  // 2. The outbound interface, settled and required.
  PlatformPolicy policy = configuration.policy;
  const std::string chosenInterface = policy.xrayOutboundInterfaceName();
  const std::string interfaceName = co_await requirements_->resolveOutboundInterface(chosenInterface);
  if (interfaceName != chosenInterface) {
    // Changes the local `policy` alone; `configuration.policy` keeps the interface the user chose,
    // and that is what the runtime receives at the end.
    Json policyJson = policy.toJson();
    policyJson["xrayOutboundInterfaceName"] = interfaceName;
    policy = PlatformPolicy::fromJson(policyJson);
  }
  co_await requirements_->ensureOutboundInterface(interfaceName);

  // 3. Tunnel settings.
  const TunJson tun = policy.toTun(platform);

  // 4. Raw or custom input.
  std::optional<std::string> rawText;
  std::optional<std::string> rawName;
  std::shared_ptr<const RoutingConfiguration> custom = drafts.custom;
  if (expert) {
    std::optional<CoreConfigData> rawRow;
    // Looked up even when a raw draft exists, because the runtime's name comes from this row.
    if (settings.rawId) rawRow = co_await rows.searchRow(*settings.rawId);
    const bool isRaw = rawRow && rawRow->type == QStringLiteral("raw");
    if (isRaw) rawName = rawRow->name.toStdString();
    if (drafts.raw) {
      // A draft is plain text already, whereas the stored row below holds Base64.
      rawText = drafts.raw;
    } else {
      if (!isRaw) throw FormatError("Raw configuration is unavailable");
      if (!rawRow->data || rawRow->data->isEmpty()) throw FormatError("Raw configuration is empty");
      rawText = QByteArray::fromBase64(rawRow->data->toLatin1()).toStdString();
    }
  } else if (!profile && settings.trafficMode == TrafficMode::custom && !drafts.custom) {
    std::optional<RoutingProfileData> routeRow;
    // A missing id and a missing row both leave `routeRow` empty and end in the same error.
    if (settings.customId) routeRow = co_await RoutingProfileDao(db_).searchRow(*settings.customId);
    if (!routeRow) throw FormatError("Custom route is unavailable");
    custom = RoutingProfileStateDb::readConfiguration(*routeRow);
  }

  // 5. Resolution, with the fallback to the automatic selection.
  std::vector<ResolvedServer> servers;
  std::optional<std::string> issue;
  std::optional<RuntimeSelectionFallback> selectionFallback;
  if (!profile) {
    ResolvedConnectionTarget target;
    // The exception is stored and dealt with after the try block because C++ doesn't allow
    // co_await inside a catch handler, and the checks below need database reads.
    std::optional<ConnectionResolutionException> failure;
    try {
      target = co_await resolver_.resolveTarget(settings, custom.get(), cancelled);
    } catch (const ConnectionResolutionException& e) {
      failure = e;
    }
    if (failure) {
      const SelectionKind kind = settings.selection.kind;
      if (kind == SelectionKind::server && settings.selection.id) {
        // Reads the row again so that a server dropped from the active mode gets its own error
        // instead of a silent switch to the automatic selection.
        const auto still = co_await rows.searchActiveOutboundRow(*settings.selection.id);
        if (!still) throw FormatError("The selected configuration is unavailable in the subscription mode");
      } else if (kind == SelectionKind::source && settings.selection.id.value_or(0) > 0) {
        const auto sub = co_await SubscriptionDao(db_).searchRow(*settings.selection.id);
        if (!sub || sub->mode != selectionMode) throw FormatError("The selected subscription mode changed");
      }
      // Just an unavailable server or source is replaced by the automatic selection; any other
      // resolver failure is rethrown.
      const bool fallback = (kind == SelectionKind::server || kind == SelectionKind::source) &&
                            failure->failure() == ConnectionResolutionFailure::selectionUnavailable;
      if (!fallback) throw *failure;
      // Copied before `settings` is rebuilt, since the original selection is needed for the
      // fallback record.
      const ServerSelection replaced = settings.selection;
      Json settingsJson = settings.toJson();
      settingsJson["selection"] = ServerSelection::automatic().toJson();
      settings = ConnectionSettings::fromJson(settingsJson);
      if (kind == SelectionKind::source) {
        // After a failed source the retry may again produce a provider profile. After a failed
        // server, `resolve` fills the server list alone and the profile stays empty.
        target = co_await resolver_.resolveTarget(settings, custom.get(), cancelled);
      } else {
        target = ResolvedConnectionTarget{};
        target.servers = co_await resolver_.resolve(settings, custom.get(), cancelled);
      }
      // Keeps the returned runtime in line with the selection that was really compiled.
      configuration.connection = settings;
      selectionFallback = RuntimeSelectionFallback{replaced, "selectionUnavailable", sourceName};
      issue = "selectionReset";
    }
    servers = std::move(target.servers);
    profile = std::move(target.profile);
    providerRow = std::move(target.profileRow);
  }

  // 6. Unsaved drafts stand in for their rows.
  for (ResolvedServer& server : servers) {
    // Replaced in place, so the order of the servers is kept.
    const auto draft = drafts.servers.find(server.id());
    if (draft != drafts.servers.end()) server = draft->second;
  }

  // 7. Every row the connection uses, so that a refresh keeps them.
  const bool smart = !profile && !expert && settings.trafficMode == TrafficMode::smart;
  // Stays none outside smart mode, which switches off step 8 and keeps a leftover exit id from
  // being reported.
  const std::optional<std::int64_t> finalExitId = smart ? settings.smart.finalExitId() : std::nullopt;
  QSet<std::int64_t> used;
  for (const ResolvedServer& server : servers) used.insert(server.id());
  if (profile) used.insert(profile->id());
  if (finalExitId) used.insert(*finalExitId);
  reportNodes(used);

  // 8. The smart final exit.
  std::optional<ResolvedServer> finalExit;
  if (finalExitId) {
    // The stored row must be active even when a draft supplies the content, as step 19 looks it up
    // again.
    const std::optional<CoreConfigData> exitRow = co_await rows.searchActiveOutboundRow(*finalExitId);
    if (!exitRow) throw FormatError("Final exit is unavailable");
    const auto draft = drafts.servers.find(*finalExitId);
    if (draft != drafts.servers.end()) {
      finalExit = draft->second;
    } else {
      finalExit = ResolvedServer::fromRow(*exitRow);
    }
  }

  // 9. The region catalogue, only when smart routing sends regions direct.
  RegionCatalog regions;
  if (smart && !settings.smart.directRegions().empty()) {
    const Json asset = RegionCatalog::loadAsset();
    // The index files are needed just in this case, so without direct regions a missing or damaged
    // index doesn't stop the connection here.
    const Json geosite = readJsonFile(datDirectory_ + QStringLiteral("/geosite.json"));
    const Json geoip = readJsonFile(datDirectory_ + QStringLiteral("/geoip.json"));
    // The geoip codes go before the geosite codes. Both arguments come from the same function, so
    // the compiler wouldn't notice a swap.
    regions =
        RegionCatalog::fromJson(asset, RegionCatalog::codesFromIndex(geoip), RegionCatalog::codesFromIndex(geosite));
  }

  // 10, 11. The raw object and the inbounds the ports must stay clear of.
  std::optional<Json> raw;
  if (rawText) raw = ConnectionCompiler::parseRawJson(*rawText);
  Json inbounds = Json::array();
  // One source supplies the inbounds, in the order provider profile, raw text, custom route.
  // Without any of them the array stays empty.
  if (profile) {
    const Json config = profile->config();
    if (config.contains("inbounds")) inbounds = config["inbounds"];
  } else if (raw && raw->contains("inbounds") && !(*raw)["inbounds"].is_null()) {
    inbounds = (*raw)["inbounds"];
  } else if (custom) {
    const Json routeJson = custom->toJson();
    if (routeJson.contains("inbounds")) inbounds = routeJson["inbounds"];
  }
  // An explicit null counts as no inbounds; an empty array also passes the check below.
  if (inbounds.is_null()) inbounds = Json::array();
  if (!inbounds.is_array() ||
      !std::all_of(inbounds.begin(), inbounds.end(), [](const Json& i) { return i.is_object(); })) {
    throw FormatError("inbounds must be an object array");
  }

  // 12. The local API keeps its port; the LAN proxy may not take it.
  const int apiPort = co_await localApi_.reservedPort();
  // A listening API is enabled by definition, so the stored setting is read just when it isn't
  // listening.
  bool apiEnabled = localApi_.listening();
  if (!apiEnabled) {
    try {
      apiEnabled = co_await localApi_.loadEnabled();
    } catch (...) {
      // An unreadable setting counts as disabled. That skips the inbound check, but the API port
      // is still excluded from the runtime ports.
      apiEnabled = false;
    }
  }
  if (apiEnabled) {
    for (const Json& inbound : inbounds) {
      if (inboundConflictsWithHttpApi(inbound, apiPort)) {
        throw FormatError("Configuration inbound conflicts with the HTTP API port");
      }
    }
  }
  // Off for provider and raw configurations, whatever the policy says; the clash test, the
  // excluded ports and the compile options all follow this value.
  const bool lanProxy = !profile && !expert && policy.lanProxyEnabled();
  // Tested even when the API is disabled, because its port stays reserved.
  if (lanProxy && policy.lanProxyPort() == apiPort)
    throw FormatError("LAN proxy port conflicts with the HTTP API port");

  // 13, 14. Ports.
  std::vector<int> excluded{apiPort};
  // With an API port of 9000 and a LAN proxy port of 9001, the request excludes {9000, 9001}.
  if (lanProxy) excluded.push_back(policy.lanProxyPort());
  const std::vector<int> ports = co_await allocateRuntimePorts(inbounds, excluded);

  // 15. A provider configuration brings its own routing.
  if (profile) custom.reset();

  // 16, 17. Compile.
  RuntimeOptions::Fields fields;
  fields.platform = platform;
  fields.sessionDirectory = runDirectory_.toStdString();
  // The order is fixed: index 0 is SOCKS, index 1 metrics. The start request below must use the
  // same assignment, or it would name other ports than the compiled configuration.
  fields.socksPort = ports[0];
  fields.metricsPort = ports[1];
  fields.ipv6 = policy.ipv6Enabled();
  fields.dialing = policy.dialing();
  fields.tunDnsIpv4Address = policy.dnsIpv4Address();
  fields.tunDnsIpv6Address = policy.dnsIpv6Address();
  fields.interfaceName = interfaceName;
  fields.logEnabled = policy.logEnabled();
  fields.logLevel = policy.logLevel();
  fields.maskAddress = policy.maskAddress();
  fields.dnsLog = policy.recordDns();
  fields.lanProxyEnabled = lanProxy;
  fields.lanProxyPort = policy.lanProxyPort();
  const RuntimeOptions options(fields);
  const CompiledConnection compiled =
      ConnectionCompiler::compile(custom.get(), servers, options, raw, regions, settings, finalExit, profile);

  // 18. Routing data the configuration refers to must be installed.
  std::vector<QString> files;
  // Read from the compiled result, not from the settings, so references that came in through raw,
  // custom or provider input are covered as well.
  for (const auto& [file, kind] : geoDataReferences(parseJson(compiled.configuration))) {
    files.push_back(QString::fromStdString(file));
  }
  // This may suspend for a while, which is why the rows are compared after it and not before.
  co_await requireDependencies_(std::move(files));

  // 19, 20. Nothing the connection uses may have changed while we waited.
  std::vector<ResolvedServer> usedServers = servers;
  // The final exit is held apart from `servers`, so it has to be added for the same check.
  if (finalExit) usedServers.push_back(*finalExit);
  for (const ResolvedServer& server : usedServers) {
    const std::optional<CoreConfigData> now = co_await rows.searchActiveOutboundRow(server.id());
    if (!now || now->type != QStringLiteral("outbound"))
      throw FormatError("A selected server changed during preparation");
    // A draft may differ from its stored row, so for drafts it's enough that the row is still an
    // active outbound.
    if (drafts.servers.count(server.id())) continue;
    bool same = false;
    try {
      // Compares the outbound JSON, not the whole row. A row that no longer parses counts as
      // changed.
      same = ResolvedServer::fromRow(*now).outboundJson() == server.outboundJson();
    } catch (const FormatError&) {
      same = false;
    }
    if (!same) throw FormatError("A selected server changed during preparation");
  }
  // Set in step 1 or by the resolver. Here the row's fields are compared directly, so a mere
  // rename also stops the start.
  if (providerRow) {
    const std::optional<CoreConfigData> now = co_await rows.searchActiveServerRow(providerRow->id);
    if (!now || !sameRow(*now, *providerRow)) {
      throw FormatError("A selected provider configuration changed during preparation");
    }
  }

  // 21. The start request.
  Json invoke = Json::object();
  invoke["apiVersion"] = 3;
  invoke["method"] = "runXray";
  invoke["payload"] = Json{{"xrayJson", compiled.configuration}};
  StartVpnRequest request;
  request.tun = tun;
  // The request carries the ports as text, in the same order as in the compile options.
  request.socksPort = std::to_string(ports[0]);
  request.metricsPort = std::to_string(ports[1]);
  request.coreInvokeText = invoke.dump();
  request.runDirectory = runDirectory_.toStdString();
  // The runtime keeps the user's own interface choice (a blank one follows the default route).
  co_return ConnectionRuntime::create(compiled, configuration, issue, platform, rawName, request, selectionFallback);
}

}  // namespace tovik
