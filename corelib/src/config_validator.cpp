/*
 * Checks a JSON configuration for an Xray core and reports the first fault as text that begins
 * with the path of the offending value, such as "outbounds[0].settings.port: is required". The
 * validator first proves the shape of the top-level sections, then gathers the tags, then walks
 * the sections; later steps index into values on the strength of the earlier ones. A fault is
 * thrown as CoreError from deep inside the walk and turned into the returned text at the entry
 * points, where an empty text means that no fault was found. Null counts as absent nearly
 * everywhere, and keys the walk does not know are passed over.
 */
#include "config_validator.h"

#include "base64.h"
#include "core_error.h"
#include "shadowsocks_methods.h"

#include <arpa/inet.h>

#include <algorithm>
#include <set>
#include <vector>

namespace tovik::corelib {

namespace {

using Names = std::vector<std::string_view>;

// A name added here is accepted at once, but its settings are looked at only if checkInbound has a
// branch for it; "wireguard", "tun" and "masque" get just the common checks.
const Names kInboundProtocols = {"dokodemo-door", "tunnel",      "http",      "socks",    "vless", "vmess",
                                 "trojan",        "shadowsocks", "wireguard", "hysteria", "tun",   "masque"};
// Each of these has a branch in checkOutbound. A new name also counts there as a proxy that needs
// settings, unless it is added to the exceptions.
const Names kOutboundProtocols = {"freedom", "blackhole", "dns",       "vless",    "vmess",    "trojan", "shadowsocks",
                                  "socks",   "http",      "wireguard", "hysteria", "loopback", "masque"};
const Names kNetworks = {"raw", "tcp",   "kcp",       "mkcp",        "ws",       "websocket", "grpc",
                         "gun", "xhttp", "splithttp", "httpupgrade", "hysteria", "masque",    "xdrive"};
// Kept apart from the unknown names so that checkStream can say that the transport was dropped
// instead of calling it a mistake.
const Names kRemovedNetworks = {"h2", "http", "quic", "domainsocket"};
const Names kStrategies = {"AsIs",    "UseIP",     "UseIPv4",   "UseIPv6",     "UseIPv4v6",  "UseIPv6v4",
                           "ForceIP", "ForceIPv4", "ForceIPv6", "ForceIPv4v6", "ForceIPv6v4"};
// The keys that make a rule select something. checkRule asks for at least one, so a new kind of
// condition must be listed here or rules using it alone are refused.
const Names kRuleConditions = {"domain",     "domains",  "ip",       "port",    "sourcePort", "localPort",
                               "network",    "source",   "sourceIP", "localIP", "user",       "vlessRoute",
                               "inboundTag", "protocol", "attrs",    "process", "localOS"};

bool contains(const Names& names, std::string_view value) {
  return std::find(names.begin(), names.end(), value) != names.end();
}

// Builds the list for error messages: tcp and udp come out as "tcp", "udp" with the quotes
// included.
std::string quoted(const Names& names) {
  std::string out;
  for (auto n : names) out += (out.empty() ? "\"" : ", \"") + std::string(n) + "\"";
  return out;
}

// The buffer has the 16 bytes an IPv6 address needs. inet_pton takes the full dotted form only, so
// short forms such as 127.1 fail.
bool isIp(const std::string& text) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, text.c_str(), buffer) == 1 || inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

bool isCidr(const std::string& text) {
  std::size_t slash = text.find('/');
  std::string address = text.substr(0, slash);
  unsigned char buffer[16];
  int bits = inet_pton(AF_INET, address.c_str(), buffer) == 1    ? 32
             : inet_pton(AF_INET6, address.c_str(), buffer) == 1 ? 128
                                                                 : 0;
  if (bits == 0) return false;
  if (slash == std::string::npos) return true;
  std::string prefix = text.substr(slash + 1);
  // At most three digits, so the conversion below cannot overflow.
  if (prefix.empty() || prefix.size() > 3 || prefix.find_first_not_of("0123456789") != std::string::npos) return false;
  return std::stoi(prefix) <= bits;
}

// Looks at the length and the characters, not at the single labels. Bytes from 0x80 up are let
// through so that names written in UTF-8 are accepted; a colon is not, so a port must be split off
// first.
bool isHostName(const std::string& text) {
  if (text.empty() || text.size() > 253) return false;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || c == '-' || c == '.' || c == '_' || u >= 0x80)) return false;
  }
  return true;
}

bool isUuid(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The places of the dashes in the 8-4-4-4-12 form.
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// One use per configuration: the tag sets fill up during run and are not cleared, so a second run
// on the same object would report duplicates.
class Validator {
 public:
  explicit Validator(const Json& root) : root_(root) {}

  void run() {
    if (!root_.is_object()) fail("config", "the configuration must be a JSON object");
    // Proves the shape of the sections before anything indexes into them. The fake DNS keys are
    // missing from both lists because they may be an object or a list; checkFakeDns sorts that
    // out.
    for (const char* key : {"log", "api", "dns", "routing", "policy", "transport", "stats", "reverse", "metrics",
                            "observatory", "burstObservatory"}) {
      if (root_.contains(key) && !root_[key].is_null() && !root_[key].is_object()) fail(key, "must be an object");
    }
    for (const char* key : {"inbounds", "outbounds"}) {
      if (root_.contains(key) && !root_[key].is_null() && !root_[key].is_array()) fail(key, "must be a list");
    }
    // Must come before the walk: an outbound may chain through one that stands later in the list,
    // and rules point to outbounds and balancers. It also proves that each inbound and outbound is
    // an object.
    collectTags();
    if (has(root_, "log")) checkLog(root_["log"]);
    if (has(root_, "inbounds")) {
      for (std::size_t i = 0; i < root_["inbounds"].size(); ++i) checkInbound(root_["inbounds"][i], at("inbounds", i));
    }
    if (has(root_, "outbounds")) {
      for (std::size_t i = 0; i < root_["outbounds"].size(); ++i) {
        checkOutbound(root_["outbounds"][i], at("outbounds", i));
      }
    }
    if (has(root_, "routing")) checkRouting(root_["routing"]);
    if (has(root_, "dns")) checkDns(root_["dns"]);
    if (has(root_, "observatory")) checkObservatory(root_["observatory"], "observatory");
    if (has(root_, "burstObservatory")) checkObservatory(root_["burstObservatory"], "burstObservatory");
    // Both spellings of the key are accepted, and each one present is checked.
    for (const char* key : {"fakedns", "fakeDns"}) {
      if (has(root_, key)) checkFakeDns(root_[key], key);
    }
  }

 private:
  // The way a fault leaves the walk. The message starts with the path, so it is not empty and
  // cannot be mistaken for success.
  [[noreturn]] static void fail(const std::string& path, const std::string& message) {
    throw CoreError(path + ": " + message);
  }
  static std::string at(const std::string& path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }
  static std::string dot(const std::string& path, const std::string& key) { return path + "." + key; }
  // The test to make before indexing by key, as the values are const and cannot gain a missing
  // member. It is false for null and for an owner that is no object, so optional fields of such an
  // owner are skipped.
  static bool has(const Json& object, const char* key) {
    return object.is_object() && object.contains(key) && !object[key].is_null();
  }

  // Hands the checked value back by reference so that the check can stand inside an expression;
  // nothing is copied.
  static const Json& object(const Json& value, const std::string& path) {
    if (!value.is_object()) fail(path, "must be an object");
    return value;
  }
  static const Json& list(const Json& value, const std::string& path) {
    if (!value.is_array()) fail(path, "must be a list");
    return value;
  }
  // Reads a text field. An absent optional one gives an empty text, so callers cannot tell absent
  // from empty; a required one must be present and not empty.
  static std::string text(const Json& owner, const char* key, const std::string& path, bool required) {
    if (!has(owner, key)) {
      if (required) fail(dot(path, key), "is required");
      return {};
    }
    if (!owner[key].is_string()) fail(dot(path, key), "must be text");
    std::string value = owner[key].get<std::string>();
    if (required && value.empty()) fail(dot(path, key), "must not be empty");
    return value;
  }
  // Passes when the key is absent. An empty text that is present must itself be in the list, which
  // is why the "flow" list below starts with "".
  static void oneOf(const Json& owner, const char* key, const std::string& path, const Names& allowed) {
    if (!has(owner, key)) return;
    std::string value = text(owner, key, path, false);
    if (!contains(allowed, value)) fail(dot(path, key), "must be one of " + quoted(allowed));
  }
  static void boolean(const Json& owner, const char* key, const std::string& path) {
    if (has(owner, key) && !owner[key].is_boolean()) fail(dot(path, key), "must be true or false");
  }
  // The key must be present, so callers test with has first. A number written with a decimal point
  // passes if it is whole: 2.0 is read as 2, 2.5 is refused.
  static long long integer(const Json& owner, const char* key, const std::string& path, long long min, long long max) {
    const Json& v = owner[key];
    if (!v.is_number_integer() &&
        !(v.is_number_float() && v.get<double>() == static_cast<long long>(v.get<double>()))) {
      fail(dot(path, key), "must be a whole number");
    }
    long long value = v.is_number_integer() ? v.get<long long>() : static_cast<long long>(v.get<double>());
    if (value < min || value > max) {
      fail(dot(path, key), "must be between " + std::to_string(min) + " and " + std::to_string(max));
    }
    return value;
  }
  // A single text stands for a list of one, and an absent key gives an empty list. Callers that
  // need entries must check for emptiness themselves.
  static std::vector<std::string> stringList(const Json& owner, const char* key, const std::string& path) {
    std::vector<std::string> out;
    if (!has(owner, key)) return out;
    const Json& v = owner[key];
    if (v.is_string()) {
      out.push_back(v.get<std::string>());
      return out;
    }
    if (!v.is_array()) fail(dot(path, key), "must be text or a list of text");
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_string()) fail(at(dot(path, key), i), "must be text");
      out.push_back(v[i].get<std::string>());
    }
    return out;
  }

  // A server port: 1 to 65535 as a number or as the text of one.
  static void serverPort(const Json& owner, const char* key, const std::string& path) {
    if (!has(owner, key)) fail(dot(path, key), "is required");
    const Json& v = owner[key];
    if (v.is_string()) {
      std::string s = v.get<std::string>();
      // Five digits at most, so std::stoi below cannot overflow; the range check then refuses
      // values such as 70000.
      if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) {
        fail(dot(path, key), "must be a port number");
      }
      if (std::stoi(s) < 1 || std::stoi(s) > 65535) fail(dot(path, key), "port must be between 1 and 65535");
      return;
    }
    if (!v.is_number_integer()) fail(dot(path, key), "must be a port number");
    if (v.get<long long>() < 1 || v.get<long long>() > 65535) fail(dot(path, key), "port must be between 1 and 65535");
  }

  // A port list: a number, or text of numbers and ranges separated by commas.
  static void portList(const Json& owner, const char* key, const std::string& path, int min) {
    // An absent key passes; whether a port is needed is for the caller to decide. min is 1 for
    // listeners and 0 for the ports in routing rules.
    if (!has(owner, key)) return;
    const Json& v = owner[key];
    const std::string where = dot(path, key);
    auto check = [&](long long p) {
      if (p < min || p > 65535) fail(where, "port must be between " + std::to_string(min) + " and 65535");
    };
    if (v.is_number_integer()) return check(v.get<long long>());
    if (!v.is_string()) fail(where, "must be a port number or text of ports and ranges");
    std::string s = v.get<std::string>();
    // The value is named by an environment variable, so there are no digits to check at this
    // point.
    if (s.rfind("env:", 0) == 0) return;
    std::size_t start = 0;
    if (s.empty()) fail(where, "must not be empty");
    // Runs once more when start equals the size, so a trailing comma gives an empty part and is
    // refused: "80," fails where "80" passes.
    while (start <= s.size()) {
      std::size_t comma = s.find(',', start);
      if (comma == std::string::npos) comma = s.size();
      std::string part = s.substr(start, comma - start);
      // Spaces around a part are dropped, as in "80, 443". A part made of spaces alone becomes
      // empty: find_last_not_of returns npos, and npos + 1 wraps to 0.
      part.erase(0, part.find_first_not_of(' '));
      part.erase(part.find_last_not_of(' ') + 1);
      start = comma + 1;
      std::size_t dash = part.find('-');
      std::string low = part.substr(0, dash);
      std::string high = dash == std::string::npos ? low : part.substr(dash + 1);
      // "1000-2000" is tested as 1000 and 2000, a single port as itself twice. In "1-2-3" the high
      // end is "2-3", whose dash fails the digit test, and an open range such as "80-" fails as
      // empty.
      for (const std::string& n : {low, high}) {
        if (n.empty() || n.size() > 5 || n.find_first_not_of("0123456789") != std::string::npos) {
          fail(where, "\"" + part + "\" is not a port or port range");
        }
        check(std::stoll(n));
      }
      if (std::stoll(low) > std::stoll(high)) fail(where, "\"" + part + "\" is an empty port range");
    }
  }

  // Fills the three tag sets and refuses duplicates. Inbounds, outbounds and balancers are counted
  // separately, so an inbound and an outbound may share a tag.
  void collectTags() {
    auto collect = [&](const char* key, std::set<std::string>& tags) {
      if (!has(root_, key)) return;
      const Json& items = root_[key];
      for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string path = at(key, i);
        object(items[i], path);
        std::string tag = text(items[i], "tag", path, false);
        if (tag.empty()) continue;
        // insert reports whether the tag was new, so the lookup and the recording are one step.
        if (!tags.insert(tag).second) fail(dot(path, "tag"), "duplicate tag \"" + tag + "\"");
      }
    };
    collect("inbounds", inboundTags_);
    collect("outbounds", outboundTags_);
    // Balancers must have a tag, since rules can reach them by nothing else. The checks for a list
    // of objects made here are relied on by checkRouting, which does not repeat them.
    if (has(root_, "routing") && has(root_["routing"], "balancers")) {
      const Json& balancers = list(root_["routing"]["balancers"], "routing.balancers");
      for (std::size_t i = 0; i < balancers.size(); ++i) {
        const std::string path = at("routing.balancers", i);
        object(balancers[i], path);
        std::string tag = text(balancers[i], "tag", path, true);
        if (!balancerTags_.insert(tag).second) fail(dot(path, "tag"), "duplicate balancer tag \"" + tag + "\"");
      }
    }
  }

  // Needs the complete set of outbound tags, so it must not be called before collectTags has
  // finished.
  void outboundReference(const std::string& tag, const std::string& path) {
    if (outboundTags_.count(tag) == 0) fail(path, "no outbound has the tag \"" + tag + "\"");
  }

  static void checkLog(const Json& log) {
    oneOf(log, "loglevel", "log", {"debug", "info", "warning", "error", "none"});
    text(log, "access", "log", false);
    text(log, "error", "log", false);
    boolean(log, "dnsLog", "log");
  }

  void checkInbound(const Json& inbound, const std::string& path) {
    std::string protocol = text(inbound, "protocol", path, true);
    if (!contains(kInboundProtocols, protocol))
      fail(dot(path, "protocol"), "unknown inbound protocol \"" + protocol + "\"");
    std::string listen = text(inbound, "listen", path, false);
    // A path or an "@" name stands for a Unix socket; anything else in this field has to be an IP
    // address, as host names are not accepted for listening.
    bool unixSocket = !listen.empty() && (listen.front() == '/' || listen.front() == '@');
    if (!listen.empty() && !unixSocket && !isIp(listen)) {
      fail(dot(path, "listen"), "must be an IP address or a Unix socket path");
    }
    // A Unix socket and a tun device have no port to listen on; the others must name one.
    if (protocol != "tun" && !unixSocket && !has(inbound, "port")) fail(dot(path, "port"), "is required");
    portList(inbound, "port", path, 1);
    const std::string sp = dot(path, "settings");
    // Absent settings are replaced by an empty object, so the branches below report the missing
    // field by its own path. The two sides of the choice differ in kind, so this is a copy.
    const Json settings = has(inbound, "settings") ? object(inbound["settings"], sp) : Json::object();
    if (protocol == "vless") {
      // Absent and empty are both refused: the user has to write "none" to say that no decryption
      // is meant.
      if (text(settings, "decryption", sp, false).empty()) fail(dot(sp, "decryption"), "is required (\"none\")");
      checkClients(settings, sp, "id");
    } else if (protocol == "vmess") {
      checkClients(settings, sp, "id");
    } else if (protocol == "trojan") {
      checkClients(settings, sp, "password");
    } else if (protocol == "shadowsocks") {
      // The form with a list of clients has a password per client; the plain form needs a method
      // and one password in the settings themselves.
      if (has(settings, "clients")) {
        checkClients(settings, sp, "password");
      } else {
        checkShadowsocksMethod(settings, sp);
        text(settings, "password", sp, true);
      }
    } else if (protocol == "socks") {
      oneOf(settings, "auth", sp, {"noauth", "password"});
      // Password authentication without accounts would let nobody in, so it is refused. list also
      // rejects accounts that are not a list before empty is asked.
      if (text(settings, "auth", sp, false) == "password") {
        if (!has(settings, "accounts") || list(settings["accounts"], dot(sp, "accounts")).empty()) {
          fail(dot(sp, "accounts"), "password authentication needs at least one account");
        }
      }
      checkAccounts(settings, sp);
    } else if (protocol == "http") {
      checkAccounts(settings, sp);
    } else if (protocol == "dokodemo-door" || protocol == "tunnel") {
      if (has(settings, "port")) serverPort(settings, "port", sp);
      // The value is compared as a whole, so both orders of the pair are listed, and "tcp, udp"
      // with a space is refused.
      oneOf(settings, "network", sp, {"tcp", "udp", "tcp,udp", "udp,tcp"});
    } else if (protocol == "hysteria") {
      if (has(settings, "version") && integer(settings, "version", sp, 2, 2) != 2) fail(sp, "version must be 2");
    }
    if (has(inbound, "streamSettings")) checkStream(inbound["streamSettings"], dot(path, "streamSettings"), false);
    if (has(inbound, "sniffing")) {
      const std::string np = dot(path, "sniffing");
      object(inbound["sniffing"], np);
      boolean(inbound["sniffing"], "enabled", np);
      for (const auto& d : stringList(inbound["sniffing"], "destOverride", np)) {
        if (!contains({"http", "tls", "quic", "fakedns", "fakedns+others"}, d)) {
          fail(dot(np, "destOverride"), "unknown protocol \"" + d + "\"");
        }
      }
    }
  }

  // credential names the field that identifies a client: "id" for VLESS and VMess, "password" for
  // Trojan and Shadowsocks. An absent list passes, while an entry without the credential does not.
  static void checkClients(const Json& settings, const std::string& path, const char* credential) {
    if (!has(settings, "clients")) return;
    const Json& clients = list(settings["clients"], dot(path, "clients"));
    for (std::size_t i = 0; i < clients.size(); ++i) {
      const std::string cp = at(dot(path, "clients"), i);
      object(clients[i], cp);
      text(clients[i], credential, cp, true);
    }
  }

  static void checkAccounts(const Json& settings, const std::string& path) {
    if (!has(settings, "accounts")) return;
    const Json& accounts = list(settings["accounts"], dot(path, "accounts"));
    for (std::size_t i = 0; i < accounts.size(); ++i) {
      const std::string ap = at(dot(path, "accounts"), i);
      object(accounts[i], ap);
      text(accounts[i], "user", ap, false);
      text(accounts[i], "pass", ap, false);
    }
  }

  static void checkShadowsocksMethod(const Json& owner, const std::string& path) {
    std::string method = text(owner, "method", path, true);
    // The lookup uses a lower-case copy, the message keeps the user's spelling.
    std::string lowered = method;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), ::tolower);
    if (!isShadowsocksMethod(lowered)) fail(dot(path, "method"), "unknown shadowsocks method \"" + method + "\"");
  }

  // Servers of an outbound, in the list form (listKey) or flat in the settings.
  template <typename CheckServer>
  static void servers(const Json& settings, const std::string& path, const char* listKey, CheckServer check) {
    // In the flat form the settings are themselves the one server, so the same check runs on them
    // under their own path. In the list form the index is added, which gives paths such as
    // "outbounds[0].settings.vnext[1].port". An empty list is refused, because the outbound would
    // have nowhere to connect.
    if (!has(settings, listKey)) {
      check(settings, path);
      return;
    }
    const Json& items = list(settings[listKey], dot(path, listKey));
    if (items.empty()) fail(dot(path, listKey), "needs at least one server");
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::string ip = at(dot(path, listKey), i);
      object(items[i], ip);
      check(items[i], ip);
    }
  }

  // Shared by the proxy outbounds, in list and flat form; an IP address is tried first because
  // IPv6 addresses contain colons, which isHostName refuses.
  static void address(const Json& owner, const std::string& path) {
    std::string value = text(owner, "address", path, true);
    if (!isIp(value) && !isHostName(value)) fail(dot(path, "address"), "\"" + value + "\" is not a valid address");
  }

  // Users of a vnext server, or the user fields of the flat form.
  static void vnextUsers(const Json& server, const std::string& path, bool vless) {
    auto checkUser = [&](const Json& user, const std::string& up) {
      std::string id = text(user, "id", up, true);
      // An id need not be a UUID: free text of up to 30 bytes is accepted too. A mistyped UUID of
      // 36 characters is longer than that and is therefore caught.
      if (!isUuid(id) && id.size() > 30) fail(dot(up, "id"), "must be a UUID or at most 30 bytes of text");
      if (vless) {
        if (text(user, "encryption", up, false).empty()) fail(dot(up, "encryption"), "is required (\"none\")");
        oneOf(user, "flow", up, {"", "xtls-rprx-vision", "xtls-rprx-vision-udp443"});
      } else {
        oneOf(user, "security", up, {"auto", "aes-128-gcm", "chacha20-poly1305", "none", "zero"});
      }
    };
    if (!has(server, "users")) {
      // Tests for the mere presence of the key, unlike has. With "id": null the user check runs
      // and names the id as required, instead of asking for a users list that the flat form does
      // not have.
      if (server.contains("id")) return checkUser(server, path);
      fail(dot(path, "users"), "is required");
    }
    const Json& users = list(server["users"], dot(path, "users"));
    if (users.empty()) fail(dot(path, "users"), "needs at least one user");
    for (std::size_t i = 0; i < users.size(); ++i) {
      const std::string up = at(dot(path, "users"), i);
      object(users[i], up);
      checkUser(users[i], up);
    }
  }

  static void wireGuardKey(const Json& owner, const char* key, const std::string& path, bool required) {
    std::string value = text(owner, key, path, required);
    if (value.empty()) return;
    // A key is 64 hexadecimal digits or the Base64 of 32 bytes. The first form needs its own test
    // because it is valid Base64 too, but decodes to 64 / 4 * 3 = 48 bytes.
    bool hex = value.size() == 64 && value.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    auto decoded = decodeBase64(value);
    if (!hex && (!decoded || decoded->size() != 32)) fail(dot(path, key), "must be a 32-byte key");
  }

  // Checks the common fields, then the settings by protocol, then the fields that refer to other
  // outbounds. The two passes over streamSettings depend on their order: checkStream proves the
  // shape that the later look at sockopt uses.
  void checkOutbound(const Json& outbound, const std::string& path) {
    std::string protocol = text(outbound, "protocol", path, true);
    if (!contains(kOutboundProtocols, protocol))
      fail(dot(path, "protocol"), "unknown outbound protocol \"" + protocol + "\"");
    std::string through = text(outbound, "sendThrough", path, false);
    // Besides an address, two keywords are allowed in this field.
    if (!through.empty() && !isIp(through) && through != "origin" && through != "srcip") {
      fail(dot(path, "sendThrough"), "must be an IP address");
    }
    oneOf(outbound, "targetStrategy", path, kStrategies);
    const std::string sp = dot(path, "settings");
    const Json settings = has(outbound, "settings") ? object(outbound["settings"], sp) : Json::object();
    // The four protocols that are not proxies work without settings; for the rest a missing block
    // is reported here as a whole, before single fields are.
    const bool proxy = protocol != "freedom" && protocol != "blackhole" && protocol != "dns" && protocol != "loopback";
    if (proxy && !has(outbound, "settings")) fail(sp, "is required");
    if (protocol == "vless" || protocol == "vmess") {
      const bool vless = protocol == "vless";
      servers(settings, sp, "vnext", [&](const Json& server, const std::string& p) {
        address(server, p);
        serverPort(server, "port", p);
        vnextUsers(server, p, vless);
      });
    } else if (protocol == "trojan") {
      servers(settings, sp, "servers", [&](const Json& server, const std::string& p) {
        address(server, p);
        serverPort(server, "port", p);
        text(server, "password", p, true);
      });
    } else if (protocol == "shadowsocks") {
      servers(settings, sp, "servers", [&](const Json& server, const std::string& p) {
        address(server, p);
        serverPort(server, "port", p);
        checkShadowsocksMethod(server, p);
        std::string method = text(server, "method", p, true);
        // The password may be absent or empty just for the two methods that do not encrypt. The
        // method was proven present and known in the line before last.
        text(server, "password", p, method != "none" && method != "plain");
        boolean(server, "uot", p);
      });
    } else if (protocol == "socks" || protocol == "http") {
      servers(settings, sp, "servers", [&](const Json& server, const std::string& p) {
        address(server, p);
        serverPort(server, "port", p);
        text(server, "user", p, false);
        text(server, "pass", p, false);
        if (has(server, "users")) {
          const Json& users = list(server["users"], dot(p, "users"));
          for (std::size_t i = 0; i < users.size(); ++i) {
            object(users[i], at(dot(p, "users"), i));
            text(users[i], "user", at(dot(p, "users"), i), false);
            text(users[i], "pass", at(dot(p, "users"), i), false);
          }
        }
      });
    } else if (protocol == "wireguard") {
      wireGuardKey(settings, "secretKey", sp, true);
      // Proves that peers is a list with entries, so the loop below can index it without further
      // tests.
      if (!has(settings, "peers") || list(settings["peers"], dot(sp, "peers")).empty()) {
        fail(dot(sp, "peers"), "needs at least one peer");
      }
      for (std::size_t i = 0; i < settings["peers"].size(); ++i) {
        const std::string pp = at(dot(sp, "peers"), i);
        const Json& peer = object(settings["peers"][i], pp);
        wireGuardKey(peer, "publicKey", pp, true);
        wireGuardKey(peer, "preSharedKey", pp, false);
        std::string endpoint = text(peer, "endpoint", pp, true);
        // The last colon splits off the port, so the colons of "[::1]:51820" do no harm and the
        // port is 51820. A colon at position 0 means that the host is missing.
        std::size_t colon = endpoint.rfind(':');
        std::string port = colon == std::string::npos ? "" : endpoint.substr(colon + 1);
        // The conditions run from left to right: std::stoi is reached only after the text is known
        // to be one to five digits, since it would throw on others.
        if (colon == 0 || port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) < 1 ||
            std::stoi(port) > 65535) {
          fail(dot(pp, "endpoint"), "must be host:port");
        }
        for (const auto& ip : stringList(peer, "allowedIPs", pp)) {
          if (!isCidr(ip)) fail(dot(pp, "allowedIPs"), "\"" + ip + "\" is not an IP network");
        }
        if (has(peer, "keepAlive")) integer(peer, "keepAlive", pp, 0, 65535);
      }
      for (const auto& ip : stringList(settings, "address", sp)) {
        if (!isCidr(ip)) fail(dot(sp, "address"), "\"" + ip + "\" is not an IP address");
      }
      if (has(settings, "mtu")) integer(settings, "mtu", sp, 0, 65535);
      if (has(settings, "reserved")) {
        const Json& reserved = list(settings["reserved"], dot(sp, "reserved"));
        // Either left empty or exactly three entries; each is then checked as a byte below.
        if (!reserved.empty() && reserved.size() != 3) fail(dot(sp, "reserved"), "must hold three bytes");
        for (std::size_t i = 0; i < reserved.size(); ++i) {
          if (!reserved[i].is_number_integer() || reserved[i].get<long long>() < 0 ||
              reserved[i].get<long long>() > 255) {
            fail(at(dot(sp, "reserved"), i), "must be a byte (0 to 255)");
          }
        }
      }
    } else if (protocol == "hysteria") {
      // integer needs the key to be present, so its absence is reported first, with the one
      // accepted value in the message.
      if (!has(settings, "version")) fail(dot(sp, "version"), "is required (2)");
      integer(settings, "version", sp, 2, 2);
      address(settings, sp);
      serverPort(settings, "port", sp);
    } else if (protocol == "masque") {
      address(settings, sp);
      serverPort(settings, "port", sp);
    } else if (protocol == "loopback") {
      text(settings, "inboundTag", sp, true);
    } else if (protocol == "freedom") {
      oneOf(settings, "domainStrategy", sp, kStrategies);
      oneOf(settings, "targetStrategy", sp, kStrategies);
    } else if (protocol == "blackhole") {
      if (has(settings, "response")) {
        object(settings["response"], dot(sp, "response"));
        oneOf(settings["response"], "type", dot(sp, "response"), {"none", "http"});
      }
    } else if (protocol == "dns") {
      oneOf(settings, "rewriteNetwork", sp, {"tcp", "udp"});
      if (has(settings, "rewritePort")) serverPort(settings, "rewritePort", sp);
    }
    if (has(outbound, "streamSettings")) checkStream(outbound["streamSettings"], dot(path, "streamSettings"), true);
    if (has(outbound, "proxySettings")) {
      const std::string pp = dot(path, "proxySettings");
      object(outbound["proxySettings"], pp);
      std::string tag = text(outbound["proxySettings"], "tag", pp, true);
      // The tag must belong to an existing outbound and not to this one. An outbound without a tag
      // cannot match here, because the tag read above is required and so not empty.
      outboundReference(tag, dot(pp, "tag"));
      if (tag == text(outbound, "tag", path, false)) fail(dot(pp, "tag"), "an outbound cannot chain through itself");
    }
    if (has(outbound, "streamSettings") && has(outbound["streamSettings"], "sockopt")) {
      const std::string op = dot(dot(path, "streamSettings"), "sockopt");
      // Done here and not in checkStream, which also serves inbounds and is not told the tag of
      // the owner.
      std::string dialer = text(outbound["streamSettings"]["sockopt"], "dialerProxy", op, false);
      if (!dialer.empty()) {
        outboundReference(dialer, dot(op, "dialerProxy"));
        if (dialer == text(outbound, "tag", path, false))
          fail(dot(op, "dialerProxy"), "an outbound cannot dial through itself");
      }
    }
    if (has(outbound, "mux")) {
      const std::string mp = dot(path, "mux");
      object(outbound["mux"], mp);
      boolean(outbound["mux"], "enabled", mp);
      if (has(outbound["mux"], "concurrency")) integer(outbound["mux"], "concurrency", mp, -1, 1024);
    }
  }

  // Shared by inbounds and outbounds; client is true for outbounds and turns on the checks of the
  // keys a REALITY client must have.
  void checkStream(const Json& stream, const std::string& path, bool client) {
    object(stream, path);
    std::string network = text(stream, "network", path, false);
    // Tested before the list of known transports; otherwise a dropped name such as "quic" would be
    // reported as unknown.
    if (contains(kRemovedNetworks, network))
      fail(dot(path, "network"), "the transport \"" + network + "\" is no longer supported");
    if (!network.empty() && !contains(kNetworks, network))
      fail(dot(path, "network"), "unknown transport \"" + network + "\"");
    std::string security = text(stream, "security", path, false);
    if (!security.empty() && !contains({"none", "tls", "reality"}, security)) {
      fail(dot(path, "security"), "unknown security \"" + security + "\"");
    }
    // Proves the shape of each settings block in one place, even of blocks that the chosen
    // transport does not use, so the checks below can read their fields directly.
    for (const char* key :
         {"tlsSettings", "realitySettings", "tcpSettings", "rawSettings", "wsSettings", "grpcSettings", "xhttpSettings",
          "splithttpSettings", "httpupgradeSettings", "kcpSettings", "hysteriaSettings", "sockopt", "finalmask"}) {
      if (has(stream, key)) object(stream[key], dot(path, key));
    }
    if (security == "tls" && has(stream, "tlsSettings")) {
      const std::string tp = dot(path, "tlsSettings");
      text(stream["tlsSettings"], "serverName", tp, false);
      text(stream["tlsSettings"], "fingerprint", tp, false);
      stringList(stream["tlsSettings"], "alpn", tp);
    }
    if (security == "reality") {
      // Without a network the default is "tcp", so a REALITY stream that names none passes this
      // test.
      const std::string network0 = network.empty() ? "tcp" : network;
      if (!contains({"raw", "tcp", "xhttp", "splithttp", "grpc", "gun"}, network0)) {
        fail(dot(path, "security"), "REALITY works only with the raw, XHTTP and gRPC transports");
      }
      if (!has(stream, "realitySettings")) fail(dot(path, "realitySettings"), "is required for REALITY");
      const Json& reality = stream["realitySettings"];
      const std::string rp = dot(path, "realitySettings");
      if (client) {
        // The key may stand under either of two names; one of them must be filled.
        if (text(reality, "publicKey", rp, false).empty() && text(reality, "password", rp, false).empty()) {
          fail(dot(rp, "publicKey"), "is required");
        }
        std::string shortId = text(reality, "shortId", rp, false);
        // The digits stand for bytes in pairs, so their number must be even, and 16 of them make 8
        // bytes. An absent or empty id passes, with size 0.
        if (shortId.size() > 16 || shortId.size() % 2 != 0 ||
            shortId.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
          fail(dot(rp, "shortId"), "must be up to 16 hexadecimal digits, an even number of them");
        }
      }
    }
    if (has(stream, "xhttpSettings")) {
      oneOf(stream["xhttpSettings"], "mode", dot(path, "xhttpSettings"),
            {"auto", "packet-up", "stream-up", "stream-one"});
    }
    if (has(stream, "grpcSettings")) {
      text(stream["grpcSettings"], "serviceName", dot(path, "grpcSettings"), false);
      boolean(stream["grpcSettings"], "multiMode", dot(path, "grpcSettings"));
    }
    for (const char* key : {"wsSettings", "httpupgradeSettings"}) {
      if (has(stream, key)) {
        text(stream[key], "path", dot(path, key), false);
        text(stream[key], "host", dot(path, key), false);
      }
    }
    if (has(stream, "sockopt")) {
      const std::string op = dot(path, "sockopt");
      oneOf(stream["sockopt"], "domainStrategy", op, kStrategies);
      // The largest value is 2^32 - 1, the range of an unsigned 32-bit number; it is written as LL
      // because it does not fit a signed 32-bit int.
      if (has(stream["sockopt"], "mark")) integer(stream["sockopt"], "mark", op, 0, 4294967295LL);
      text(stream["sockopt"], "interface", op, false);
    }
  }

  void checkRouting(const Json& routing) {
    oneOf(routing, "domainStrategy", "routing", {"AsIs", "IPIfNonMatch", "IPOnDemand"});
    oneOf(routing, "domainMatcher", "routing", {"hybrid", "linear"});
    if (has(routing, "rules")) {
      const Json& rules = list(routing["rules"], "routing.rules");
      for (std::size_t i = 0; i < rules.size(); ++i)
        checkRule(object(rules[i], at("routing.rules", i)), at("routing.rules", i));
    }
    if (has(routing, "balancers")) {
      // Indexed without a test for a list of objects, which collectTags has already made.
      const Json& balancers = routing["balancers"];
      for (std::size_t i = 0; i < balancers.size(); ++i) {
        const std::string bp = at("routing.balancers", i);
        const Json& balancer = balancers[i];
        if (!has(balancer, "selector")) fail(dot(bp, "selector"), "is required");
        std::vector<std::string> selector = stringList(balancer, "selector", bp);
        if (selector.empty()) fail(dot(bp, "selector"), "must not be empty");
        std::string fallback = text(balancer, "fallbackTag", bp, false);
        // The fallback has to be an outbound; the tag of another balancer is not accepted.
        if (!fallback.empty()) outboundReference(fallback, dot(bp, "fallbackTag"));
        if (has(balancer, "strategy")) {
          object(balancer["strategy"], dot(bp, "strategy"));
          oneOf(balancer["strategy"], "type", dot(bp, "strategy"), {"random", "roundRobin", "leastPing", "leastLoad"});
        }
      }
    }
  }

  // A rule needs a target that exists and at least one condition; the conditions with a known form
  // are then checked one by one.
  void checkRule(const Json& rule, const std::string& path) {
    oneOf(rule, "type", path, {"field"});
    std::string outboundTag = text(rule, "outboundTag", path, false);
    std::string balancerTag = text(rule, "balancerTag", path, false);
    if (outboundTag.empty() && balancerTag.empty()) fail(path, "a rule needs an outboundTag or a balancerTag");
    // The outbound tag goes first. The balancer tag is looked up only when there is none.
    if (!outboundTag.empty()) {
      outboundReference(outboundTag, dot(path, "outboundTag"));
    } else if (balancerTags_.count(balancerTag) == 0) {
      fail(dot(path, "balancerTag"), "no balancer has the tag \"" + balancerTag + "\"");
    }
    bool condition = false;
    // Presence is enough at this point; the contents are judged below. The copy into std::string
    // gives has the terminated text it needs, which a string_view does not promise.
    for (auto key : kRuleConditions) condition = condition || has(rule, std::string(key).c_str());
    if (!condition) fail(path, "the rule has no condition");
    for (const char* key : {"domain", "domains"}) {
      for (const auto& d : stringList(rule, key, path)) {
        if (d.empty()) fail(dot(path, key), "empty domain");
      }
    }
    for (const char* key : {"ip", "source", "sourceIP", "localIP"}) checkIpList(rule, key, path);
    // Rules may name port 0, unlike listeners, so the minimum is 0.
    portList(rule, "port", path, 0);
    portList(rule, "sourcePort", path, 0);
    portList(rule, "localPort", path, 0);
    for (const auto& n : stringList(rule, "network", path)) {
      std::size_t start = 0;
      // Splits like portList: "tcp, udp" gives "tcp" and "udp", while a trailing comma or an empty
      // text gives an empty part, which is refused.
      while (start <= n.size()) {
        std::size_t comma = n.find(',', start);
        if (comma == std::string::npos) comma = n.size();
        std::string part = n.substr(start, comma - start);
        part.erase(0, part.find_first_not_of(' '));
        part.erase(part.find_last_not_of(' ') + 1);
        if (part != "tcp" && part != "udp") fail(dot(path, "network"), "must be \"tcp\", \"udp\" or both");
        start = comma + 1;
      }
    }
    for (const auto& p : stringList(rule, "protocol", path)) {
      if (!contains({"http", "tls", "quic", "bittorrent"}, p))
        fail(dot(path, "protocol"), "unknown protocol \"" + p + "\"");
    }
    stringList(rule, "inboundTag", path);
    stringList(rule, "user", path);
  }

  // Checks addresses and networks in rules and DNS servers. Entries that name a list are accepted
  // by their prefix; whether the list exists is not looked up.
  static void checkIpList(const Json& owner, const char* key, const std::string& path) {
    for (std::string ip : stringList(owner, key, path)) {
      // A leading "!" inverts the entry and is not part of the address. The loop variable is a
      // copy, so it can be shortened; "!" alone becomes empty and fails the network test.
      if (!ip.empty() && ip.front() == '!') ip.erase(0, 1);
      if (ip.rfind("geoip:", 0) == 0 || ip.rfind("ext:", 0) == 0 || ip.rfind("ext-ip:", 0) == 0) {
        // Catches "geoip:" with nothing behind the colon.
        if (ip.back() == ':') fail(dot(path, key), "\"" + ip + "\" names no list");
        continue;
      }
      if (!isCidr(ip)) fail(dot(path, key), "\"" + ip + "\" is not an IP address or network");
    }
  }

  // Accepts a keyword, an IP address, a host name, or a URL with one of the known schemes. The
  // simple forms are tried first, since an IPv6 address would otherwise be searched for a scheme
  // and a port.
  static void dnsAddress(const std::string& value, const std::string& path) {
    if (value == "localhost" || value == "fakedns" || isIp(value)) return;
    if (value.size() > 2 && value.front() == '[' && value.back() == ']' && isIp(value.substr(1, value.size() - 2)))
      return;
    std::size_t scheme = value.find("://");
    if (scheme == std::string::npos) {
      // Without a scheme no port can be given: "dns.example:53" contains a colon and is refused as
      // a host name.
      if (!isHostName(value)) fail(path, "\"" + value + "\" is not a DNS server address");
      return;
    }
    std::string kind = value.substr(0, scheme);
    if (!contains({"tcp", "tcp+local", "udp", "https", "https+local", "h2c", "quic", "quic+local"}, kind)) {
      fail(path, "unknown DNS server scheme \"" + kind + "\"");
    }
    std::string rest = value.substr(scheme + 3);
    std::string hostPort = rest.substr(0, rest.find('/'));
    std::string host = hostPort;
    if (!hostPort.empty() && hostPort.front() == '[') {
      std::size_t close = hostPort.find(']');
      if (close == std::string::npos) fail(path, "\"" + value + "\" has an invalid host");
      // From "[::1]:853" this takes "::1", and what follows the bracket is ":853". Only an IP
      // address may stand in brackets.
      host = hostPort.substr(1, close - 1);
      std::string after = hostPort.substr(close + 1);
      if (!after.empty() &&
          (after.front() != ':' || after.size() < 2 || after.find_first_not_of("0123456789", 1) != std::string::npos)) {
        fail(path, "\"" + value + "\" has an invalid port");
      }
      if (!isIp(host)) fail(path, "\"" + value + "\" has an invalid host");
      return;
    }
    if (std::size_t colon = hostPort.rfind(':'); colon != std::string::npos) {
      host = hostPort.substr(0, colon);
      std::string port = hostPort.substr(colon + 1);
      if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
          std::stoi(port) < 1 || std::stoi(port) > 65535) {
        fail(path, "\"" + value + "\" has an invalid port");
      }
    }
    if (!isIp(host) && !isHostName(host)) fail(path, "\"" + value + "\" has an invalid host");
  }

  static void checkDns(const Json& dns) {
    oneOf(dns, "queryStrategy", "dns", {"UseIP", "UseIPv4", "UseIPv6", "UseSystem"});
    std::string clientIp = text(dns, "clientIp", "dns", false);
    if (!clientIp.empty() && !isIp(clientIp)) fail("dns.clientIp", "must be an IP address");
    for (const char* key : {"disableCache", "disableFallback", "disableFallbackIfMatch", "enableParallelQuery",
                            "serveStale", "useSystemHosts"}) {
      boolean(dns, key, "dns");
    }
    if (has(dns, "hosts")) {
      const Json& hosts = object(dns["hosts"], "dns.hosts");
      for (const auto& [name, value] : hosts.items()) {
        // Here null is a fault and not an absent value: each host name present must map to a text
        // or a list of texts.
        if (!value.is_string() && !value.is_array()) fail("dns.hosts." + name, "must be text or a list of text");
        if (value.is_array()) {
          for (const auto& v : value) {
            if (!v.is_string()) fail("dns.hosts." + name, "must be text or a list of text");
          }
        }
      }
    }
    // Servers are optional. Checks that concern the whole section have to stay above this return,
    // or they would be skipped for a section without servers.
    if (!has(dns, "servers")) return;
    const Json& servers = list(dns["servers"], "dns.servers");
    for (std::size_t i = 0; i < servers.size(); ++i) {
      const std::string sp = at("dns.servers", i);
      const Json& server = servers[i];
      // A server may be a bare address or an object; the short form has nothing more to check.
      if (server.is_string()) {
        dnsAddress(server.get<std::string>(), sp);
        continue;
      }
      object(server, sp);
      dnsAddress(text(server, "address", sp, true), dot(sp, "address"));
      if (has(server, "port")) serverPort(server, "port", sp);
      for (const auto& d : stringList(server, "domains", sp)) {
        if (d.empty()) fail(dot(sp, "domains"), "empty domain");
      }
      for (const char* key : {"expectedIPs", "expectIPs", "unexpectedIPs"}) checkIpList(server, key, sp);
      oneOf(server, "queryStrategy", sp, {"UseIP", "UseIPv4", "UseIPv6", "UseSystem"});
      for (const char* key : {"skipFallback", "disableCache", "serveStale", "finalQuery"}) boolean(server, key, sp);
      if (has(server, "timeoutMs")) integer(server, "timeoutMs", sp, 0, 3600000);
      text(server, "tag", sp, false);
      std::string ip = text(server, "clientIp", sp, false);
      if (!ip.empty() && !isIp(ip)) fail(dot(sp, "clientIp"), "must be an IP address");
    }
  }

  // Serves both kinds of observatory. The values are checked for their type alone, so an interval
  // is accepted as any text.
  static void checkObservatory(const Json& observatory, const std::string& path) {
    stringList(observatory, "subjectSelector", path);
    text(observatory, "probeURL", path, false);
    text(observatory, "probeInterval", path, false);
    boolean(observatory, "enableConcurrency", path);
  }

  // Takes one pool or a list of them; the index appears in the path just for the list form. A
  // value that is neither fails as "must be an object".
  static void checkFakeDns(const Json& value, const std::string& path) {
    auto pool = [&](const Json& item, const std::string& p) {
      object(item, p);
      std::string ipPool = text(item, "ipPool", p, true);
      if (ipPool.find('/') == std::string::npos || !isCidr(ipPool)) fail(dot(p, "ipPool"), "must be an IP network");
      // The upper limit is 2^40 addresses. The LL is needed, since shifting an int that far is
      // undefined.
      if (has(item, "poolSize")) integer(item, "poolSize", p, 1, 1LL << 40);
    };
    if (value.is_array()) {
      for (std::size_t i = 0; i < value.size(); ++i) pool(value[i], at(path, i));
    } else {
      pool(value, path);
    }
  }

  // A reference, not a copy: the configuration must outlive the validator.
  const Json& root_;
  std::set<std::string> inboundTags_;
  std::set<std::string> outboundTags_;
  std::set<std::string> balancerTags_;
};

}  // namespace

// Gives an empty text for a configuration without a fault found, or else the message of the first
// one. Exceptions other than CoreError pass through to the caller.
std::string validateXrayConfig(const Json& config) {
  try {
    Validator(config).run();
    return {};
  } catch (const CoreError& error) {
    return error.what();
  }
}

// The same for unparsed text. A parsing error that arrives as CoreError is returned in the same
// way, so the caller handles a syntax fault and a wrong value alike.
std::string validateXrayConfigText(std::string_view text) {
  Json config;
  try {
    config = parseInputJson(text, "invalid configuration JSON");
  } catch (const CoreError& error) {
    return error.what();
  }
  return validateXrayConfig(config);
}

}  // namespace tovik::corelib
