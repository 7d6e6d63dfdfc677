/*
 * Turns a user's policy document into canonical text and derives the settings for each platform
 * from it. fromJson merges the input over defaultDocument, checks and normalises it, and stores
 * compact JSON; the getters parse that text again on each call. Checks that depend on the platform
 * wait until later: validateDns tests the tunnel DNS, toTun builds the start settings after
 * calling it, and toWindowsPolicy does the same for the packaged Windows mode. A policy can
 * therefore exist and be stored while its exclusions or interface name would still be refused by
 * those methods.
 */
#include "service/advanced/platform_policy/platform_policy.h"

#include <algorithm>
#include <set>

#include "service/connect/ip_literal.h"
#include "service/connect/text_tools.h"

namespace tovik {
namespace {

constexpr const char* kDefaultDnsServerName = "dns.google";
constexpr int kMaxWindowsExclusions = 64;

[[noreturn]] void fail(const std::string& message) { throw FormatError(message); }

// Merges input over defaults, recursing into nested objects, so the defaults act as the schema: an
// unknown key fails at any depth, a missing key takes its default, and a present key must have the
// default's type. An explicit null counts as present and fails. A default that is neither object,
// array, boolean, string nor integer matches no branch and would make every document fail, the
// empty one included.
Json readPolicyObject(const Json& defaults, const Json& input) {
  for (const auto& item : input.items()) {
    if (!defaults.contains(item.key())) fail("Unknown platform policy field");
  }
  Json result = Json::object();
  for (const auto& [key, fallback] : defaults.items()) {
    const auto found = input.find(key);
    const Json& value = found != input.end() ? *found : fallback;
    bool accepted = false;
    if (fallback.is_object()) {
      if (value.is_object()) {
        result[key] = readPolicyObject(fallback, value);
        continue;
      }
    } else if (fallback.is_array()) {
      // Arrays are lists of strings only, which lets textList and the later loops read entries
      // without testing their type.
      accepted =
          value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& e) { return e.is_string(); });
    } else if (fallback.is_boolean()) {
      accepted = value.is_boolean();
    } else if (fallback.is_string()) {
      accepted = value.is_string();
    } else if (fallback.is_number_integer()) {
      accepted = value.is_number_integer();
    }
    // A non-object given for a nested section also ends here. The message carries just the
    // innermost key, so a bad lanProxy port is reported as "port".
    if (!accepted) fail("Invalid platform policy field: " + key);
    result[key] = value;
  }
  return result;
}

std::vector<std::string> textList(const Json& list) {
  std::vector<std::string> values;
  for (const Json& entry : list) values.push_back(entry.get<std::string>());
  return values;
}

bool containsAny(std::string_view text, std::string_view characters) {
  return text.find_first_of(characters) != std::string_view::npos;
}

// Brackets, zone suffixes and white space are refused before parsing, so the result does not
// depend on how the parser treats them. The field travels with the exception to tell the caller
// which input failed.
void checkAddress(const std::string& value, bool ipv6, const std::string& label, TunnelDnsField field) {
  const bool refused = containsAny(value, "[]%") || connect_text::containsWhiteSpace(value);
  const bool parses = !refused && (ipv6 ? IpLiteral::parseIpv6(value) : IpLiteral::parseIpv4(value)).has_value();
  if (!parses) {
    throw TunnelDnsValidationException(label + " must be an " + (ipv6 ? "IPv6" : "IPv4") + " address: " + value, field);
  }
}

// An exclusion entry split into its address and prefix, or none when its shape is wrong.
struct Cidr {
  IpLiteral address;
  // Number of leading bits that count; parseCidr keeps it between 0 and the address's bit length.
  int prefix = 0;
};

std::optional<Cidr> parseCidr(const std::string& entry, bool allowLeadingZero) {
  if (std::count(entry.begin(), entry.end(), '/') != 1) return std::nullopt;
  const auto slash = entry.find('/');
  const std::string address = entry.substr(0, slash);
  const std::string prefix = entry.substr(slash + 1);
  if (containsAny(address, "[]%") || connect_text::containsWhiteSpace(address)) return std::nullopt;
  const auto literal = IpLiteral::parse(address);
  if (!literal || prefix.empty() || prefix.size() > 3) return std::nullopt;
  if (!std::all_of(prefix.begin(), prefix.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  // Without leading zeros both "08" and plain "0" are refused, so a Windows exclusion cannot cover
  // a whole address family.
  if (!allowLeadingZero && prefix.front() == '0') return std::nullopt;
  const int bits = std::stoi(prefix);
  if (bits > literal->bitLength()) return std::nullopt;
  return Cidr{*literal, bits};
}

IpLiteral masked(const IpLiteral& address, int prefix) {
  IpLiteral result = address;
  for (int i = 0; i < address.byteLength(); ++i) {
    const int keep = std::clamp(prefix - i * 8, 0, 8);
    const auto mask = static_cast<std::uint8_t>(keep == 0 ? 0 : 0xFF << (8 - keep));
    result.bytes[i] = static_cast<std::uint8_t>(address.bytes[i] & mask);
  }
  return result;
}

bool isNetwork(const Cidr& cidr) { return masked(cidr.address, cidr.prefix).bytes == cidr.address.bytes; }

std::vector<std::string> appleExcludedRoutes(const Json& entries, bool ipv6Enabled) {
  std::vector<std::string> routes;
  for (const Json& value : entries) {
    const std::string entry = value.get<std::string>();
    const auto cidr = parseCidr(entry, true);
    if (!cidr) fail("Invalid Apple VPN exclusion CIDR: " + entry);
    if (!isNetwork(*cidr)) {
      fail("Apple VPN exclusion must be a network: " + entry + ". Use /32 or /128 for a single address.");
    }
    // Skipped only after both checks, so a malformed IPv6 entry fails even while IPv6 is off.
    // Windows refuses such entries instead of dropping them.
    if (cidr->address.ipv6 && !ipv6Enabled) continue;
    routes.push_back(entry.substr(0, entry.find('/')) + "/" + std::to_string(cidr->prefix));
  }
  return routes;
}

void validateWindowsExclusions(const Json& entries, const std::string& dnsIpv4, const std::string& dnsIpv6,
                               bool ipv6Enabled) {
  if (entries.size() > static_cast<std::size_t>(kMaxWindowsExclusions)) {
    fail("Windows VPN allows at most 64 exclusions");
  }
  // An address that does not parse leaves its optional empty and disables the overlap test below,
  // so validateDns has to run first, as toWindowsPolicy does.
  const auto tunnelDns4 = IpLiteral::parseIpv4(dnsIpv4);
  const auto tunnelDns6 = IpLiteral::parseIpv6(dnsIpv6);
  std::set<std::pair<std::array<std::uint8_t, 16>, int>> seen;
  for (const Json& value : entries) {
    const std::string entry = value.get<std::string>();
    const auto cidr = parseCidr(entry, false);
    if (!cidr) fail("Invalid Windows VPN exclusion CIDR");
    if (cidr->address.ipv6 && !ipv6Enabled) fail("IPv6 exclusions require IPv6 to be enabled");
    if (!isNetwork(*cidr)) fail("Windows VPN exclusion must be a network");
    // Adding 1000 keeps the families apart when their bytes are equal: a /8 is stored as 8 for
    // IPv4 and as 1008 for IPv6.
    if (!seen.insert({cidr->address.bytes, cidr->prefix + (cidr->address.ipv6 ? 1000 : 0)}).second) {
      fail("Duplicate Windows VPN exclusion");
    }
    const auto& dns = cidr->address.ipv6 ? tunnelDns6 : tunnelDns4;
    if (dns && masked(*dns, cidr->prefix).bytes == cidr->address.bytes) {
      fail("Windows VPN exclusion contains tunnel DNS");
    }
  }
}

}  // namespace

std::string_view tunnelDnsFieldName(TunnelDnsField field) {
  switch (field) {
    case TunnelDnsField::ipv4: return "ipv4";
    case TunnelDnsField::ipv6: return "ipv6";
    case TunnelDnsField::serverName: return "serverName";
  }
  // Reached only by a value outside the enumerators; gives an empty name.
  return {};
}

// Serves as both fallback values and schema for readPolicyObject. Adding a key here makes it
// accepted, and documents stored without it pick up the default; removing or renaming one makes
// documents that still carry it fail.
Json PlatformPolicy::defaultDocument() {
  Json document = Json::object();
  document["ipv6Enabled"] = true;
  document["dialing"] = ServerDialingSettings{}.toJson();
  document["dnsIpv4Address"] = "8.8.8.8";
  document["dnsIpv6Address"] = "2001:4860:4860::8888";
  document["dnsServerName"] = kDefaultDnsServerName;
  document["xrayOutboundInterfaceName"] = "";
  document["lanProxy"] = Json{{"enabled", false}, {"port", 11024}};

  Json android = Json::object();
  android["appScope"] = "all";
  android["includedAppPackageNames"] = Json::array();
  android["excludedAppPackageNames"] = Json::array();
  document["android"] = std::move(android);

  Json apple = Json::object();
  apple["captureAllTraffic"] = false;
  apple["hideVpnIcon"] = false;
  apple["excludedCidrs"] = Json::array();
  apple["allowLocalNetwork"] = true;
  apple["bypassCellularServices"] = true;
  apple["bypassApplePushNotifications"] = true;
  apple["allowDeviceCommunication"] = true;
  apple["dnsOverTls"] = false;
  apple["alwaysOn"] = false;
  apple["onDemandEnabled"] = false;
  apple["connectWifiSsids"] = Json::array();
  apple["disconnectWifiSsids"] = Json::array();
  apple["cellularAction"] = "connect";
  apple["ethernetAction"] = "connect";
  document["apple"] = std::move(apple);

  Json windows = Json::object();
  windows["alwaysOn"] = false;
  windows["allowLocalNetwork"] = true;
  windows["excludedCidrs"] = Json::array();
  document["windows"] = std::move(windows);

  Json log = Json::object();
  log["enabled"] = false;
  log["level"] = "warning";
  log["recordDns"] = true;
  log["maskIp"] = true;
  document["log"] = std::move(log);
  return document;
}

PlatformPolicy::PlatformPolicy() : PlatformPolicy(fromJson(Json::object())) {}

// Works in order: merge and type check first, then value rules, which can then index keys and take
// string references without further tests. Exclusion entries and the interface name are not judged
// here, since whether they matter depends on the platform.
PlatformPolicy PlatformPolicy::fromJson(const Json& input) {
  if (!input.is_object()) throw FormatError("policy must be an object");
  Json document = readPolicyObject(defaultDocument(), input);

  // The round trip applies the dialing type's own reading rules and stores what that type writes
  // back.
  document["dialing"] = ServerDialingSettings::fromJson(document["dialing"]).toJson();
  for (const char* key : {"dnsIpv4Address", "dnsIpv6Address", "dnsServerName"}) {
    // Trimming here turns a blank server name into an empty one, which is what validateDns tests
    // for.
    document[key] = connect_text::trimmed(document[key].get_ref<const std::string&>());
  }

  Json& android = document["android"];
  const auto& scope = android["appScope"].get_ref<const std::string&>();
  if (scope != "all" && scope != "included" && scope != "excluded") fail("Invalid Android app scope");
  for (const char* key : {"includedAppPackageNames", "excludedAppPackageNames"}) {
    // Both lists are checked whatever the scope, so switching the scope later cannot bring in a
    // bad name.
    for (const Json& name : android[key]) {
      const auto& text = name.get_ref<const std::string&>();
      if (text.empty() || text.find('\0') != std::string::npos || connect_text::containsWhiteSpace(text)) {
        fail("Invalid Android app package name");
      }
    }
  }

  Json& apple = document["apple"];
  for (const char* key : {"cellularAction", "ethernetAction"}) {
    const auto& action = apple[key].get_ref<const std::string&>();
    if (action != "connect" && action != "disconnect") fail("Invalid Apple network action");
  }
  for (const char* key : {"connectWifiSsids", "disconnectWifiSsids"}) {
    Json kept = Json::array();
    for (const Json& name : apple[key]) {
      // Trimming only decides whether a name is blank. Kept names retain their outer spaces, so "
      // Home" and "Home" are different networks in the conflict test below.
      if (!connect_text::trimmed(name.get_ref<const std::string&>()).empty()) kept.push_back(name);
    }
    apple[key] = std::move(kept);
  }
  for (const Json& name : apple["connectWifiSsids"]) {
    const Json& other = apple["disconnectWifiSsids"];
    if (std::find(other.begin(), other.end(), name) != other.end()) fail("A Wi-Fi name cannot have both actions");
  }

  const auto& level = document["log"]["level"].get_ref<const std::string&>();
  if (level != "error" && level != "warning" && level != "info" && level != "debug") fail("Invalid Xray log level");

  const Json& port = document["lanProxy"]["port"];
  // An unsigned value is compared as unsigned, because one above the int64 range would change its
  // value in a signed read. Parsed input gives unsigned numbers, while the built-in default is a
  // signed literal, so both branches are used.
  const bool inRange = port.is_number_unsigned()
                           ? port.get<std::uint64_t>() >= 1024 && port.get<std::uint64_t>() <= 65535
                           : port.get<std::int64_t>() >= 1024 && port.get<std::int64_t>() <= 65535;
  if (!inRange) fail("Proxy port must be between 1024 and 65535");

  return PlatformPolicy(writeJsonCompact(document));
}

Json PlatformPolicy::toJson() const { return parseJson(text_); }

// Each getter parses the whole text again; code that needs several values does better to call
// toJson once, as toTun does.
bool PlatformPolicy::ipv6Enabled() const { return toJson()["ipv6Enabled"].get<bool>(); }
ServerDialingSettings PlatformPolicy::dialing() const { return ServerDialingSettings::fromJson(toJson()["dialing"]); }
std::string PlatformPolicy::dnsIpv4Address() const { return toJson()["dnsIpv4Address"].get<std::string>(); }
std::string PlatformPolicy::dnsIpv6Address() const { return toJson()["dnsIpv6Address"].get<std::string>(); }
std::string PlatformPolicy::dnsServerName() const { return toJson()["dnsServerName"].get<std::string>(); }
std::string PlatformPolicy::xrayOutboundInterfaceName() const {
  return toJson()["xrayOutboundInterfaceName"].get<std::string>();
}
bool PlatformPolicy::lanProxyEnabled() const { return toJson()["lanProxy"]["enabled"].get<bool>(); }
// fromJson has limited the port to 1024 through 65535, so it fits an int.
int PlatformPolicy::lanProxyPort() const { return toJson()["lanProxy"]["port"].get<int>(); }
bool PlatformPolicy::logEnabled() const { return toJson()["log"]["enabled"].get<bool>(); }
std::string PlatformPolicy::logLevel() const { return toJson()["log"]["level"].get<std::string>(); }
bool PlatformPolicy::recordDns() const { return toJson()["log"]["recordDns"].get<bool>(); }
std::string PlatformPolicy::maskAddress() const { return toJson()["log"]["maskIp"].get<bool>() ? "full" : ""; }

// The IPv4 address is checked in each case, the IPv6 one when IPv6 is on or for packaged Windows,
// where it must be valid even with IPv6 off. An omitted mode never equals msix, so the packaged
// rule applies only when the caller names it.
void PlatformPolicy::validateDns(ConnectionPlatform platform, std::optional<WindowsMode> mode) const {
  const Json document = toJson();
  checkAddress(document["dnsIpv4Address"].get<std::string>(), false, "Tunnel DNS IPv4", TunnelDnsField::ipv4);
  const bool packagedWindows = platform == ConnectionPlatform::windows && mode == WindowsMode::msix;
  if (document["ipv6Enabled"].get<bool>() || packagedWindows) {
    checkAddress(document["dnsIpv6Address"].get<std::string>(), true, "Tunnel DNS IPv6", TunnelDnsField::ipv6);
  }
  const bool apple = platform == ConnectionPlatform::ios || platform == ConnectionPlatform::macos;
  if (apple && document["apple"]["dnsOverTls"].get<bool>() && document["dnsServerName"].get<std::string>().empty()) {
    throw TunnelDnsValidationException("DNS over TLS requires a server name", TunnelDnsField::serverName);
  }
}

// Fills the common fields, then those of one platform; fields not assigned keep TunJson's own
// defaults. validateDns runs first, so no addresses are copied from a policy it refuses.
TunJson PlatformPolicy::toTun(ConnectionPlatform platform) const {
  validateDns(platform);
  const Json document = toJson();
  const bool ipv6 = document["ipv6Enabled"].get<bool>();
  TunJson tun;
  tun.tunIPv4 = "198.18.0.1";
  if (ipv6) tun.tunIPv6 = "fc00::1";
  tun.tunDnsIPv4 = document["dnsIpv4Address"].get<std::string>();
  if (ipv6) tun.tunDnsIPv6 = document["dnsIpv6Address"].get<std::string>();
  tun.dnsServerName = document["dnsServerName"].get<std::string>();
  tun.enableIPv6 = ipv6;

  switch (platform) {
    case ConnectionPlatform::windows:
    case ConnectionPlatform::linux: {
      const auto name = document["xrayOutboundInterfaceName"].get<std::string>();
      // Blank names and names with an embedded NUL are refused; an accepted name is passed on as
      // stored, without trimming.
      if (connect_text::trimmed(name).empty() || name.find('\0') != std::string::npos) {
        fail("Network interface is required");
      }
      tun.autoOutboundsInterface = name;
      break;
    }
    case ConnectionPlatform::android: {
      const Json& android = document["android"];
      const auto scope = android["appScope"].get<std::string>();
      const auto included = textList(android["includedAppPackageNames"]);
      // An empty selection is refused only here, so such a policy can be saved but cannot start a
      // tunnel.
      if (scope == "included" && included.empty()) fail("Select at least one app before connecting");
      // Scope "all" becomes "disallow" with an empty list, so no app is left out. A list belonging
      // to the scope not chosen stays in the document but is not sent.
      tun.perAppVPNMode = scope == "included" ? "allow" : "disallow";
      tun.allowAppList = scope == "included" ? included : std::vector<std::string>{};
      tun.disallowAppList =
          scope == "excluded" ? textList(android["excludedAppPackageNames"]) : std::vector<std::string>{};
      break;
    }
    case ConnectionPlatform::ios:
    case ConnectionPlatform::macos: {
      const Json& apple = document["apple"];
      const bool ios = platform == ConnectionPlatform::ios;
      const bool alwaysOn = apple["alwaysOn"].get<bool>();
      // alwaysOn implies on-demand, whatever onDemandEnabled says, and replaces the detailed rules
      // with a single connect rule.
      const bool onDemand = alwaysOn || apple["onDemandEnabled"].get<bool>();
      std::vector<OnDemandRule> rules;
      if (alwaysOn) {
        rules.push_back({"connect", "any", std::nullopt});
      } else if (onDemand) {
        // Order matters, since Apple's on-demand matching takes the first rule that fits: named
        // Wi-Fi networks, then cellular or Ethernet, then a catch-all that ignores the rest. On
        // iOS with "Home" to disconnect and default actions, the list is disconnect Wi-Fi Home,
        // connect cellular, ignore any.
        for (const auto& [mode, key] :
             {std::pair{"disconnect", "disconnectWifiSsids"}, {"connect", "connectWifiSsids"}}) {
          const auto ssids = textList(apple[key]);
          // An empty list adds no rule, because a Wi-Fi rule without names would match every Wi-Fi
          // network.
          if (!ssids.empty()) rules.push_back({mode, "wifi", ssids});
        }
        rules.push_back({apple[ios ? "cellularAction" : "ethernetAction"].get<std::string>(),
                         ios ? "cellular" : "ethernet", std::nullopt});
        rules.push_back({"ignore", "any", std::nullopt});
      }
      const bool captureAll = apple["captureAllTraffic"].get<bool>();
      tun.includeAllNetworks = captureAll;
      if (ios && !captureAll) tun.hideVpnIcon = apple["hideVpnIcon"].get<bool>();
      // With all traffic captured, the exclusions are neither sent nor validated here.
      if (!captureAll) tun.excludedRoutes = appleExcludedRoutes(apple["excludedCidrs"], ipv6);
      // Allowing local access means keeping it out of the tunnel, so the "allow" settings map to
      // "exclude" fields without negation.
      tun.excludeLocalNetworks = apple["allowLocalNetwork"].get<bool>();
      tun.excludeCellularServices = apple["bypassCellularServices"].get<bool>();
      tun.excludeAPNs = apple["bypassApplePushNotifications"].get<bool>();
      tun.excludeDeviceCommunication = apple["allowDeviceCommunication"].get<bool>();
      tun.enableDot = apple["dnsOverTls"].get<bool>();
      tun.onDemandEnabled = onDemand;
      tun.onDemandRules = std::move(rules);
      break;
    }
  }
  return tun;
}

// Validates DNS in packaged mode before the exclusions, whose overlap test needs parsed DNS
// addresses. Entries are then copied as written, since validation changes none of them.
WindowsVpnPolicy PlatformPolicy::toWindowsPolicy() const {
  validateDns(ConnectionPlatform::windows, WindowsMode::msix);
  const Json document = toJson();
  const Json& windows = document["windows"];
  validateWindowsExclusions(windows["excludedCidrs"], document["dnsIpv4Address"].get<std::string>(),
                            document["dnsIpv6Address"].get<std::string>(), document["ipv6Enabled"].get<bool>());
  WindowsVpnPolicy policy;
  policy.alwaysOn = windows["alwaysOn"].get<bool>();
  policy.allowLocalNetwork = windows["allowLocalNetwork"].get<bool>();
  policy.excludedCidrs = textList(windows["excludedCidrs"]);
  return policy;
}

}  // namespace tovik
