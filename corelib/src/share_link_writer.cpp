/*
 * Turns one outbound JSON object into a one-line share link, choosing the link form by its
 * protocol text. Most writers reduce the settings to a single server with one credentials object,
 * then assemble scheme, credentials, host and port, query and tag fragment. Their transport and
 * security parameters come from appendStreamParams, whereas the hysteria and WireGuard writers
 * fill the query themselves. No state is kept between calls, and an outbound whose server, user or
 * peer is missing or ambiguous ends in a CoreError.
 */
#include "base64.h"
#include "core_error.h"
#include "link_uri.h"
#include "share_link.h"
#include "stream_link_codec.h"

namespace tovik::corelib {

namespace {

// What a writer needs to reach one server. The user object is a copy, taken from the settings, the
// list entry or a user inside it, so each writer looks up its own credential names in it.
struct Server {
  std::string address;
  int port = 0;
  Json user;  // the one user or server entry holding the credentials
};

// Accepts a JSON integer or a text of digits and returns it only within 1 to 65535. Callers pass a
// null value for a missing port, which matches neither branch and reaches the throw.
int portOf(const Json& value) {
  if (value.is_number_integer()) {
    long long port = value.get<long long>();
    if (port >= 1 && port <= 65535) return static_cast<int>(port);
  }
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    // The length limit must come before std::stoi, which throws its own exception on a number too
    // big for int. "443" gives 443, "99999" converts but fails the range check, and "+443" is
    // refused for its sign.
    if (!text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos) {
      int port = std::stoi(text);
      if (port >= 1 && port <= 65535) return port;
    }
  }
  throw CoreError("outbound has no valid server port");
}

std::string addressOf(const Json& object) {
  std::string address = stringMember(object, "address");
  if (address.empty()) throw CoreError("outbound has no server address");
  return address;
}

// Returns a reference into the outbound, so the outbound has to outlive every use of the result.
const Json& settingsOf(const Json& outbound) {
  auto it = outbound.find("settings");
  if (it == outbound.end() || !it->is_object()) throw CoreError("outbound has no settings object");
  return *it;
}

// One server with at most one user, from either the list form ("vnext"/"servers") or the
// flat form where the server's members sit directly in "settings".
Server singleServer(const Json& settings, const char* listKey, const char* usersKey, bool userRequired) {
  Server server;
  auto list = settings.find(listKey);
  // An absent or null list selects the flat form. The settings object then doubles as the user
  // entry, and neither usersKey nor userRequired plays a part.
  if (list == settings.end() || list->is_null()) {
    server.address = addressOf(settings);
    server.port = portOf(settings.value("port", Json()));
    server.user = settings;
    return server;
  }
  // An empty list is refused here as well, since exactly one object entry is required.
  if (!list->is_array() || list->size() != 1 || !(*list)[0].is_object()) {
    throw CoreError("an outbound with several servers cannot be written as one share link");
  }
  const Json& entry = (*list)[0];
  server.address = addressOf(entry);
  server.port = portOf(entry.value("port", Json()));
  // A null usersKey says that the credentials sit beside the address in the server entry, as the
  // trojan and shadowsocks writers expect.
  if (usersKey == nullptr) {
    server.user = entry;
    return server;
  }
  auto users = entry.find(usersKey);
  // Absent, null and empty user lists all mean "no user". When that is allowed, an empty object is
  // handed back, so later credential lookups simply find nothing.
  if (users == entry.end() || users->is_null() || (users->is_array() && users->empty())) {
    if (userRequired) throw CoreError("outbound has no user");
    server.user = Json::object();
    return server;
  }
  if (!users->is_array() || users->size() != 1 || !(*users)[0].is_object()) {
    throw CoreError("an outbound with several users cannot be written as one share link");
  }
  server.user = (*users)[0];
  return server;
}

std::string authority(const Server& server) { return linkHost(server.address) + ":" + std::to_string(server.port); }

// An outbound without a tag gets no "#" at all, rather than an empty fragment.
std::string fragment(const Json& outbound) {
  std::string tag = stringMember(outbound, "tag");
  return tag.empty() ? std::string() : "#" + percentEncode(tag);
}

// Tells whether the stream is bare TCP without security, in which case a link may leave out its
// stream parameters. A streamSettings value that is neither null nor an object raises CoreError
// through appendStreamParams.
bool isPlainStream(const Json& outbound) {
  auto it = outbound.find("streamSettings");
  if (it == outbound.end() || it->is_null()) return true;
  std::string network = stringMember(*it, "network", "tcp");
  std::string security = stringMember(*it, "security", "none");
  if (security.empty()) security = "none";
  if ((network != "tcp" && network != "raw") || security != "none") return false;
  // A trial run into a scratch list finds extras that the two names don't reveal. Bare TCP yields
  // type and security, two pairs; an HTTP header adds at least headerType, making three or more,
  // so the stream is not plain.
  QueryPairs pairs;
  appendStreamParams(*it, pairs);
  return pairs.size() == 2;  // only type and security
}

const Json& streamOf(const Json& outbound) {
  // The static null gives the function something lasting to refer to when streamSettings is
  // absent. appendStreamParams turns that null into a lone type=tcp.
  static const Json kNull;
  auto it = outbound.find("streamSettings");
  return it == outbound.end() ? kNull : *it;
}

std::string writeVless(const Json& outbound) {
  Server server = singleServer(settingsOf(outbound), "vnext", "users", true);
  std::string id = stringMember(server.user, "id");
  if (id.empty()) throw CoreError("outbound has no user id");
  QueryPairs query;
  std::string encryption = stringMember(server.user, "encryption", "none");
  // Encryption is written even when the user entry has none, and an empty text counts as "none";
  // flow appears only when it is set.
  query.emplace_back("encryption", encryption.empty() ? "none" : encryption);
  if (std::string flow = stringMember(server.user, "flow"); !flow.empty()) query.emplace_back("flow", flow);
  appendStreamParams(streamOf(outbound), query);
  return "vless://" + percentEncode(id) + "@" + authority(server) + buildQuery(query) + fragment(outbound);
}

std::string writeVmess(const Json& outbound) {
  Server server = singleServer(settingsOf(outbound), "vnext", "users", true);
  std::string id = stringMember(server.user, "id");
  if (id.empty()) throw CoreError("outbound has no user id");
  QueryPairs query;
  std::string security = stringMember(server.user, "security", "auto");
  // The user's cipher goes out under "encryption" because appendStreamParams uses the name
  // "security" for the transport security in the same query.
  query.emplace_back("encryption", security.empty() ? "auto" : security);
  appendStreamParams(streamOf(outbound), query);
  return "vmess://" + percentEncode(id) + "@" + authority(server) + buildQuery(query) + fragment(outbound);
}

std::string writeTrojan(const Json& outbound) {
  // With no users key, the password is read from the server entry itself, or from the settings in
  // the flat form.
  Server server = singleServer(settingsOf(outbound), "servers", nullptr, true);
  std::string password = stringMember(server.user, "password");
  if (password.empty()) throw CoreError("outbound has no password");
  QueryPairs query;
  appendStreamParams(streamOf(outbound), query);
  return "trojan://" + percentEncode(password) + "@" + authority(server) + buildQuery(query) + fragment(outbound);
}

// Builds the user info in one of two ways, chosen by a prefix test on the method: "2022-..." keeps
// method and password as two escaped parts around a colon, while a method such as "aes-256-gcm" is
// joined with its password and encoded as one Base64 piece.
std::string writeShadowsocks(const Json& outbound) {
  Server server = singleServer(settingsOf(outbound), "servers", nullptr, true);
  std::string method = stringMember(server.user, "method");
  std::string password = stringMember(server.user, "password");
  if (method.empty()) throw CoreError("outbound has no shadowsocks method");
  // 2022 methods carry Base64 keys, which SIP002 writes escaped rather than re-encoded.
  std::string userInfo = method.rfind("2022-", 0) == 0 ? percentEncode(method) + ":" + percentEncode(password)
                                                       : encodeBase64Url(method + ":" + password, false);
  QueryPairs query;
  // A plain stream leaves the query list empty, so simple servers get a link without transport
  // parameters.
  if (!isPlainStream(outbound)) appendStreamParams(streamOf(outbound), query);
  return "ss://" + userInfo + "@" + authority(server) + buildQuery(query) + fragment(outbound);
}

// Serves both protocols, whose credentials are optional. They differ in how the user info is
// encoded, and only http can switch to the https scheme.
std::string writeSocksOrHttp(const Json& outbound, const std::string& protocol) {
  const Json& settings = settingsOf(outbound);
  Server server = singleServer(settings, "servers", "users", false);
  std::string user = stringMember(server.user, "user");
  std::string pass = stringMember(server.user, "pass");
  std::string userInfo;
  // One of the two being set is enough, and the colon is then written too, so a user without a
  // password still gives "user:" before encoding.
  if (!user.empty() || !pass.empty()) {
    userInfo = (protocol == "socks" ? encodeBase64Url(user + ":" + pass, false)
                                    : percentEncode(user) + ":" + percentEncode(pass)) +
               "@";
  }
  const Json& stream = streamOf(outbound);
  std::string scheme = protocol;
  QueryPairs query;
  // TLS over plain TCP is expressed by the https scheme alone, so no type or security parameters
  // are added. Any other stream that isn't plain takes the general parameters below.
  if (protocol == "http" && stringMember(stream, "security") == "tls" &&
      (stringMember(stream, "network", "tcp") == "tcp" || stringMember(stream, "network") == "raw")) {
    scheme = "https";
    // The contains test must come first, because indexing a const Json with a missing key is not
    // allowed. A server name equal to the address is left out as redundant.
    std::string sni = stream.contains("tlsSettings") ? stringMember(stream["tlsSettings"], "serverName") : "";
    if (!sni.empty() && sni != server.address) query.emplace_back("sni", sni);
  } else if (!isPlainStream(outbound)) {
    appendStreamParams(stream, query);
  }
  return scheme + "://" + userInfo + authority(server) + buildQuery(query) + fragment(outbound);
}

std::string writeHysteria(const Json& outbound) {
  const Json& settings = settingsOf(outbound);
  // A missing version is accepted; a present one has to equal 2.
  if (settings.contains("version") && settings["version"] != 2)
    throw CoreError("only hysteria version 2 has a share link");
  // The user member stays null because the auth text is taken from hysteriaSettings in the stream,
  // not from the settings object.
  Server server{addressOf(settings), portOf(settings.value("port", Json())), Json()};
  const Json& stream = streamOf(outbound);
  std::string auth;
  if (stream.is_object() && stream.contains("hysteriaSettings"))
    auth = stringMember(stream["hysteriaSettings"], "auth");
  QueryPairs query;
  if (stream.is_object() && stream.contains("tlsSettings") && stream["tlsSettings"].is_object()) {
    const Json& tls = stream["tlsSettings"];
    if (std::string sni = stringMember(tls, "serverName"); !sni.empty()) query.emplace_back("sni", sni);
    // "h3" is what hysteria2 always speaks, so only another protocol name is written.
    if (tls.contains("alpn") && tls["alpn"].is_array() && tls["alpn"].size() == 1 && tls["alpn"][0].is_string() &&
        tls["alpn"][0] != "h3") {
      query.emplace_back("alpn", tls["alpn"][0].get<std::string>());
    }
    if (std::string pin = stringMember(tls, "pinnedPeerCertSha256"); !pin.empty()) query.emplace_back("pinSHA256", pin);
  }
  if (stream.is_object() && stream.contains("finalmask") && stream["finalmask"].is_object()) {
    const Json& mask = stream["finalmask"];
    if (mask.contains("udp") && mask["udp"].is_array()) {
      for (const auto& item : mask["udp"]) {
        // Mask entries of other types are skipped. A salamander entry adds both obfs and
        // obfs-password, the latter even when its password is empty.
        if (stringMember(item, "type") != "salamander") continue;
        query.emplace_back("obfs", "salamander");
        query.emplace_back("obfs-password",
                           item.contains("settings") ? stringMember(item["settings"], "password") : "");
      }
    }
  }
  std::string userInfo = auth.empty() ? std::string() : percentEncode(auth) + "@";
  return "hysteria2://" + userInfo + authority(server) + buildQuery(query) + fragment(outbound);
}

std::string joinStrings(const Json& list) {
  std::string out;
  if (!list.is_array()) throw CoreError("WireGuard address lists must be lists of text");
  for (const auto& item : list) {
    if (!item.is_string()) throw CoreError("WireGuard address lists must be lists of text");
    if (!out.empty()) out += ',';
    out += item.get<std::string>();
  }
  return out;
}

std::string writeWireGuard(const Json& outbound) {
  const Json& settings = settingsOf(outbound);
  std::string secret = normalizeWireGuardKey(stringMember(settings, "secretKey"));
  auto peers = settings.find("peers");
  if (peers == settings.end() || !peers->is_array() || peers->size() != 1 || !(*peers)[0].is_object()) {
    throw CoreError("only a WireGuard outbound with exactly one peer can be written as a share link");
  }
  const Json& peer = (*peers)[0];
  std::string endpoint = stringMember(peer, "endpoint");
  const std::string endpointLink = "wg://" + endpoint;
  const LinkUri parsed(endpointLink);
  // User info or a path would mean that the endpoint held more than a host and port, so both are
  // refused along with a missing host or port.
  if (parsed.host.empty() || !parsed.port || parsed.userInfo || !parsed.path.empty()) {
    throw CoreError("WireGuard peer has no valid endpoint");
  }
  QueryPairs query;
  query.emplace_back("publickey", normalizeWireGuardKey(stringMember(peer, "publicKey")));
  if (std::string psk = stringMember(peer, "preSharedKey"); !psk.empty()) {
    query.emplace_back("presharedkey", normalizeWireGuardKey(psk));
  }
  if (settings.contains("address")) query.emplace_back("address", joinStrings(settings["address"]));
  if (peer.contains("allowedIPs")) query.emplace_back("allowedips", joinStrings(peer["allowedIPs"]));
  if (peer.contains("keepAlive") && peer["keepAlive"].is_number_integer()) {
    query.emplace_back("keepalive", std::to_string(peer["keepAlive"].get<long long>()));
  }
  if (settings.contains("mtu") && settings["mtu"].is_number_integer()) {
    query.emplace_back("mtu", std::to_string(settings["mtu"].get<long long>()));
  }
  // Only a three-item list is written, as decimal numbers: [1, 2, 3] becomes "1,2,3". A
  // non-integer item raises an error.
  if (settings.contains("reserved") && settings["reserved"].is_array() && settings["reserved"].size() == 3) {
    std::string text;
    for (const auto& b : settings["reserved"]) {
      if (!b.is_number_integer()) throw CoreError("WireGuard reserved must contain exactly three bytes");
      text += (text.empty() ? "" : ",") + std::to_string(b.get<long long>());
    }
    query.emplace_back("reserved", text);
  }
  // The secret key takes the user-info place, and the host and port come from the parsed endpoint
  // instead of the settings.
  return "wireguard://" + percentEncode(secret) + "@" + linkHost(parsed.host) + ":" + std::to_string(*parsed.port) +
         buildQuery(query) + fragment(outbound);
}

}  // namespace

std::string writeShareLink(const Json& outbound) {
  if (!outbound.is_object()) throw CoreError("outbound must be an object");
  const std::string protocol = stringMember(outbound, "protocol");
  if (protocol == "vless") return writeVless(outbound);
  if (protocol == "vmess") return writeVmess(outbound);
  if (protocol == "trojan") return writeTrojan(outbound);
  if (protocol == "shadowsocks") return writeShadowsocks(outbound);
  if (protocol == "socks" || protocol == "http") return writeSocksOrHttp(outbound, protocol);
  if (protocol == "hysteria") return writeHysteria(outbound);
  if (protocol == "wireguard") return writeWireGuard(outbound);
  throw CoreError("protocol \"" + protocol + "\" has no share-link form");
}

}  // namespace tovik::corelib
