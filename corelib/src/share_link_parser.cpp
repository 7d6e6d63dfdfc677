/*
 * Turns one share link into an Xray outbound, written as JSON through a JsonWriter.
 * writeOutboundJson trims the link, reads its scheme and hands it to the parser for that scheme;
 * parseShareLink and appendOutboundJson are wrappers around it. The two older Base64 forms are
 * first brought into the shape of the URI form and then take the same path as new links. The
 * parsers work on views into the link and the LinkUri, so both must live until the last value is
 * written. Errors are thrown as CoreError, sometimes after part of the outbound has gone to the
 * writer.
 */
#include "base64.h"
#include "core_error.h"
#include "flat_json_object.h"
#include "link_uri.h"
#include "plain_text.h"
#include "shadowsocks_methods.h"
#include "share_link.h"
#include "json_writer.h"
#include "stream_link_codec.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

namespace tovik::corelib {

namespace {

// Changes ASCII letters only and ignores the locale; bytes of multi-byte characters pass through
// unchanged.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string trim(std::string_view text) { return std::string(trimAsciiSpace(text)); }

// Bytes a server address may not hold: control characters, the blank, DEL and a few delimiters.
constexpr std::array<bool, 256> makeHostBlocklist() {
  // Indexed by the byte as an unsigned value. Entries from 0x80 up stay false, so host names in
  // non-ASCII letters are let through.
  std::array<bool, 256> blocked{};
  for (int c = 0; c <= 0x20; ++c) blocked[c] = true;
  for (unsigned char c : {'\x7F', '<', '>', '/', '@', '"', '\\'}) blocked[c] = true;
  return blocked;
}
constexpr std::array<bool, 256> kBlockedInHost = makeHostBlocklist();

// 253 bytes is the longest a DNS name can be in text form. An IPv6 literal arrives here without
// its brackets.
bool validHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    if (kBlockedInHost[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

// Has to run before startServer and the other places that read *uri.port, since they do not check
// that a port is there.
void requireServer(const LinkUri& uri) {
  if (!validHost(uri.host)) throw CoreError("link has no valid server address");
  if (!uri.port) throw CoreError("link has no server port");
}

// The user part as one decoded text, alive as long as uri. A link without a user part and one
// whose user part is empty fail with different messages; what names the missing item in both.
std::string_view userInfoText(LinkUri& uri, const char* what) {
  if (!uri.userInfo) throw CoreError(std::string("link has no ") + what);
  const std::string_view decoded = uri.decodeText(*uri.userInfo, what);
  if (decoded.empty()) throw CoreError(std::string("link has no valid ") + what);
  return decoded;
}

// Opens the outbound object with its protocol and tag.
void startOutbound(JsonWriter& w, const char* protocol, const LinkUri& uri) {
  w.beginObject();
  w.member("protocol", protocol);
  if (uri.fragment && !trimAsciiSpace(*uri.fragment).empty()) w.member("tag", *uri.fragment);
}

// Opens "settings": {"<list>": [{"address": ..., "port": ...; the caller adds the rest of the
// entry and closes it with endServer.
void startServer(JsonWriter& w, const char* list, const LinkUri& uri) {
  w.key("settings");
  w.beginObject();
  w.key(list);
  w.beginArray();
  w.beginObject();
  w.member("address", uri.host);
  w.member("port", *uri.port);
}

// Closes, from the inside out, the entry, the list and the settings that startServer left open.
void endServer(JsonWriter& w) {
  w.endObject();
  w.endArray();
  w.endObject();
}

// The mere presence of either key is enough, even with an empty value. Shadowsocks, socks and http
// links get stream settings only then, while vless, vmess and trojan links always do.
bool hasStreamParams(const LinkUri& uri) { return uri.param("type") || uri.param("security"); }

void parseVless(LinkUri& uri, JsonWriter& w) {
  requireServer(uri);
  const std::string_view id = userInfoText(uri, "user id");
  std::string_view encryption = uri.paramOr("encryption", "none");
  // "encryption=" with nothing after it means the same as no key at all.
  if (encryption.empty()) encryption = "none";
  startOutbound(w, "vless", uri);
  startServer(w, "vnext", uri);
  w.key("users");
  w.beginArray();
  w.beginObject();
  w.member("id", id);
  w.member("encryption", encryption);
  // An empty flow is left out instead of being written as an empty string.
  if (auto flow = uri.param("flow"); flow && !flow->empty()) w.member("flow", *flow);
  w.endObject();
  w.endArray();
  endServer(w);
  w.key("streamSettings");
  writeStreamSettings(w, uri);
  w.endObject();
}

// The cipher sits under "encryption" in the query but becomes the user's "security" in the
// outbound. parseLegacyVmess ends here too, so its hand-filled LinkUri must meet the same
// requirements as a parsed one.
void parseVmess(LinkUri& uri, JsonWriter& w) {
  requireServer(uri);
  const std::string_view id = userInfoText(uri, "user id");
  std::string_view security = uri.paramOr("encryption", "auto");
  if (security.empty()) security = "auto";
  startOutbound(w, "vmess", uri);
  startServer(w, "vnext", uri);
  w.key("users");
  w.beginArray();
  w.beginObject();
  w.member("id", id);
  w.member("security", security);
  w.endObject();
  w.endArray();
  endServer(w);
  w.key("streamSettings");
  writeStreamSettings(w, uri);
  w.endObject();
}

// The password belongs to the server entry itself, so unlike vless and vmess there is no "users"
// list.
void parseTrojan(LinkUri& uri, JsonWriter& w) {
  requireServer(uri);
  const std::string_view password = userInfoText(uri, "password");
  startOutbound(w, "trojan", uri);
  startServer(w, "servers", uri);
  w.member("password", password);
  endServer(w);
  w.key("streamSettings");
  writeStreamSettings(w, uri, "tls");
  w.endObject();
}

// Either "method:password" (escaped or not) or its Base64; views that live as long as uri.
std::pair<std::string_view, std::string_view> splitCredentials(LinkUri& uri, std::string_view rawUserInfo,
                                                               const char* what) {
  // A colon is not in the Base64 alphabet, so its absence shows that the text is still encoded:
  // "bm9uZTpwdw==" becomes "none:pw". A user name alone, without a colon, therefore fails unless
  // it happens to be such Base64.
  std::string_view text = uri.decodeText(rawUserInfo, what);
  if (text.find(':') == std::string_view::npos) {
    auto fromBase64 = decodeBase64(text);
    if (!fromBase64 || !isValidUtf8(*fromBase64) || fromBase64->find(':') == std::string::npos) {
      throw CoreError(std::string("link has invalid ") + what);
    }
    // fromBase64 ends with this block, so the text is copied into uri before views of it are
    // returned.
    text = uri.keep(*fromBase64);
  }
  // Only the first colon separates: "a:b:c" gives "a" and "b:c", so a password may contain colons.
  std::size_t colon = text.find(':');
  return {text.substr(0, colon), text.substr(colon + 1)};
}

void parseShadowsocks(std::string_view link, JsonWriter& w) {
  // The older form hides "method:password@host:port" in Base64 before the fragment.
  std::string_view body = link.substr(5);
  // The fragment is cut off before looking for "@", because a display name may contain one and
  // says nothing about the form.
  std::string_view beforeFragment = body.substr(0, body.find('#'));
  // Declared out here because link, and through it uri, may point into this text until the
  // function returns.
  std::string rebuilt;
  if (beforeFragment.find('@') == std::string_view::npos) {
    std::string_view encoded = beforeFragment.substr(0, beforeFragment.find('?'));
    auto decoded = decodeBase64(percentDecodeLenient(encoded));
    if (!decoded || !isValidUtf8(*decoded)) throw CoreError("invalid shadowsocks link");
    // The last "@" is the separator, since a password may hold one and a host may not:
    // "none:p@w@host:8388" splits into "none:p@w" and "host:8388".
    std::size_t at = decoded->rfind('@');
    if (at == std::string::npos) throw CoreError("invalid shadowsocks link");
    std::string credentials = decoded->substr(0, at);
    std::size_t colon = credentials.find(':');
    if (colon == std::string::npos) throw CoreError("invalid shadowsocks link");
    rebuilt = "ss://" + percentEncode(credentials.substr(0, colon)) + ":" +
              percentEncode(credentials.substr(colon + 1)) + "@" + decoded->substr(at + 1) +
              std::string(body.substr(encoded.size()));
    link = rebuilt;
  }
  LinkUri uri(link);
  requireServer(uri);
  if (!uri.userInfo) throw CoreError("shadowsocks link has no method and password");
  const auto [rawMethod, password] = splitCredentials(uri, *uri.userInfo, "shadowsocks method and password");
  // The list of methods is in lower case, and the lowered name is also what goes into the
  // outbound.
  const std::string method = lower(rawMethod);
  if (!isShadowsocksMethod(method)) {
    throw CoreError("unsupported shadowsocks method \"" + method + "\"");
  }
  // Refused because the outbound written below has no place for a plugin; dropping it silently
  // would give a server entry that does not match the link.
  if (auto plugin = uri.param("plugin"); plugin && !plugin->empty()) {
    throw CoreError("shadowsocks plugins are not supported");
  }
  startOutbound(w, "shadowsocks", uri);
  startServer(w, "servers", uri);
  w.member("method", method);
  w.member("password", password);
  endServer(w);
  if (hasStreamParams(uri)) {
    w.key("streamSettings");
    writeStreamSettings(w, uri);
  }
  w.endObject();
}

// protocol names the outbound and is "http" for both http and https links; only uri.scheme still
// tells them apart below.
void parseSocksOrHttp(LinkUri& uri, const char* protocol, JsonWriter& w) {
  requireServer(uri);
  if (!uri.path.empty() && uri.path != "/") throw CoreError(std::string(protocol) + " link must not have a path");
  std::optional<std::pair<std::string_view, std::string_view>> credentials;
  if (uri.userInfo && !uri.userInfo->empty())
    credentials = splitCredentials(uri, *uri.userInfo, "user name and password");
  startOutbound(w, protocol, uri);
  startServer(w, "servers", uri);
  if (credentials) {
    w.key("users");
    w.beginArray();
    w.beginObject();
    w.member("user", credentials->first);
    w.member("pass", credentials->second);
    w.endObject();
    w.endArray();
  }
  endServer(w);
  // An https link fixes the transport to TCP with TLS, so its "type" and "security" parameters are
  // not consulted. The certificate name is "sni" if given, else the host.
  if (uri.scheme == "https") {
    w.key("streamSettings");
    w.beginObject();
    w.member("network", "tcp");
    w.member("security", "tls");
    w.key("tlsSettings");
    w.beginObject();
    w.member("serverName", uri.paramOr("sni", uri.host));
    w.endObject();
    w.endObject();
  } else if (hasStreamParams(uri)) {
    w.key("streamSettings");
    writeStreamSettings(w, uri);
  }
  w.endObject();
}

// Writes protocol "hysteria" with version 2 in both the settings and the stream settings. The
// server's address stands directly in "settings" without a list, so startServer is not used. All
// checks come before the first write.
void parseHysteria2(LinkUri& uri, JsonWriter& w) {
  requireServer(uri);
  std::string_view auth;
  // The whole user part is the password, so "user:pass" stays one text and is not split at the
  // colon. It may also be missing.
  if (uri.userInfo) auth = uri.decodeText(*uri.userInfo, "password");
  const std::string_view obfs = uri.paramOr("obfs");
  std::string_view obfsPassword;
  const bool obfuscated = !obfs.empty() && obfs != "none";
  if (obfuscated) {
    if (obfs != "salamander") throw CoreError("unsupported hysteria2 obfuscation \"" + std::string(obfs) + "\"");
    obfsPassword = uri.paramOr("obfs-password");
    if (obfsPassword.empty()) throw CoreError("hysteria2 salamander obfuscation needs a password");
  }
  startOutbound(w, "hysteria", uri);
  w.key("settings");
  w.beginObject();
  w.member("version", 2);
  w.member("address", uri.host);
  w.member("port", *uri.port);
  w.endObject();
  w.key("streamSettings");
  w.beginObject();
  w.member("network", "hysteria");
  w.key("hysteriaSettings");
  w.beginObject();
  w.member("version", 2);
  if (!auth.empty()) w.member("auth", auth);
  w.endObject();
  w.member("security", "tls");
  w.key("tlsSettings");
  w.beginObject();
  if (auto sni = uri.param("sni"); sni && !sni->empty()) w.member("serverName", *sni);
  const std::string_view alpn = uri.paramOr("alpn", "h3");
  w.key("alpn");
  w.beginArray();
  w.string(alpn.empty() ? "h3" : alpn);
  w.endArray();
  if (auto pin = uri.param("pinSHA256"); pin && !pin->empty()) w.member("pinnedPeerCertSha256", *pin);
  w.endObject();
  if (obfuscated) {
    w.key("finalmask");
    w.beginObject();
    w.key("udp");
    w.beginArray();
    w.beginObject();
    w.member("type", "salamander");
    w.key("settings");
    w.beginObject();
    w.member("password", obfsPassword);
    w.endObject();
    w.endObject();
    w.endArray();
    w.endObject();
  }
  w.endObject();
  w.endObject();
}

// "address/prefix" entries; without a prefix a full-length one is added when required.
Json wireGuardAddresses(const std::string& text, bool requirePrefix) {
  Json out = Json::array();
  std::size_t start = 0;
  // The bound is <= so that the piece after a last comma is looked at too. Empty text or a
  // trailing comma thus gives an empty entry, which inet_pton refuses. The last round sets start
  // to size + 1 and ends the loop.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string entry = trim(std::string_view(text).substr(start, comma - start));
    start = comma + 1;
    std::string address = entry.substr(0, entry.find('/'));
    std::string prefix = entry.find('/') == std::string::npos ? std::string() : entry.substr(entry.find('/') + 1);
    unsigned char buffer[16];
    int bits = 0;
    // The address family sets the largest prefix: "/64" is fine for IPv6 and refused for IPv4.
    if (inet_pton(AF_INET, address.c_str(), buffer) == 1)
      bits = 32;
    else if (inet_pton(AF_INET6, address.c_str(), buffer) == 1)
      bits = 128;
    else
      throw CoreError("invalid WireGuard address or allowed IP \"" + entry + "\"");
    if (entry.find('/') != std::string::npos) {
      // The length and digit checks come first, so that stoi gets one to three digits and can
      // neither throw nor overflow.
      if (prefix.empty() || prefix.size() > 3 || !std::all_of(prefix.begin(), prefix.end(), ::isdigit) ||
          std::stoi(prefix) > bits) {
        throw CoreError("invalid WireGuard address or allowed IP \"" + entry + "\"");
      }
    } else if (requirePrefix) {
      // A bare address stands for that single host: "::1" becomes "::1/128", and an IPv4 address
      // gets "/32".
      entry += "/" + std::to_string(bits);
    }
    out.push_back(entry);
  }
  return out;
}

// Digits only, so signs and blanks are refused, and at most six of them, which keeps stoi in
// range. With a maximum of 65535, "70000" passes the length check and fails the range check.
int boundedInteger(const std::string& text, int min, int max, const char* what) {
  if (text.empty() || text.size() > 6 || !std::all_of(text.begin(), text.end(), ::isdigit)) {
    throw CoreError(std::string("invalid WireGuard ") + what);
  }
  int value = std::stoi(text);
  if (value < min || value > max) throw CoreError(std::string("invalid WireGuard ") + what);
  return value;
}

// Rare enough to be built as a document first.
Json parseWireGuard(LinkUri& uri) {
  requireServer(uri);
  if (!uri.path.empty() && uri.path != "/") throw CoreError("WireGuard link must not have a path");
  Json settings{{"secretKey", normalizeWireGuardKey(std::string(userInfoText(uri, "private key")))}};
  std::string address(uri.paramOr("address", uri.paramOr("ip")));
  if (address.empty()) throw CoreError("WireGuard link has no interface address");
  settings["address"] = wireGuardAddresses(address, false);
  // A missing key needs no check of its own: it comes through as empty text, which
  // normalizeWireGuardKey refuses for not being 32 bytes. The pre-shared key is optional and is
  // therefore tested for emptiness first.
  Json peer{{"publicKey", normalizeWireGuardKey(std::string(uri.paramOr("publickey", uri.paramOr("publicKey"))))}};
  std::string psk(uri.paramOr("presharedkey", uri.paramOr("preSharedKey")));
  if (!psk.empty()) peer["preSharedKey"] = normalizeWireGuardKey(psk);
  // uri.host has lost the brackets of an IPv6 literal; linkHost puts them back, so that the port
  // stays distinguishable, as in "[::1]:51820".
  peer["endpoint"] = linkHost(uri.host) + ":" + std::to_string(*uri.port);
  // Without the parameter the peer takes all IPv4 and IPv6 traffic.
  std::string allowed(uri.paramOr("allowedips", uri.paramOr("allowedIPs", "0.0.0.0/0,::/0")));
  peer["allowedIPs"] = wireGuardAddresses(allowed, true);
  // A key that is present but empty is an error for keepalive and mtu, since boundedInteger
  // refuses empty text, whereas an empty "reserved" is ignored.
  if (auto keepAlive = uri.param("keepalive"))
    peer["keepAlive"] = boundedInteger(std::string(*keepAlive), 0, 65535, "keepalive");
  settings["peers"] = Json::array({peer});
  if (auto mtu = uri.param("mtu")) settings["mtu"] = boundedInteger(std::string(*mtu), 1, 65535, "MTU");
  if (auto reserved = uri.param("reserved"); reserved && !reserved->empty()) {
    Json bytes = Json::array();
    // A comma cannot occur in Base64, so it decides the form: "1,2,3" and "AQID" both give the
    // bytes 1, 2 and 3.
    if (reserved->find(',') != std::string::npos) {
      std::size_t start = 0;
      while (start <= reserved->size()) {
        std::size_t comma = reserved->find(',', start);
        if (comma == std::string::npos) comma = reserved->size();
        bytes.push_back(boundedInteger(trim(reserved->substr(start, comma - start)), 0, 255, "reserved bytes"));
        start = comma + 1;
      }
    } else {
      auto decoded = decodeBase64(*reserved);
      if (!decoded) throw CoreError("invalid WireGuard reserved bytes");
      // The cast keeps bytes from 0x80 up positive; where char is signed, 0xFF would otherwise be
      // written as -1.
      for (char c : *decoded) bytes.push_back(static_cast<unsigned char>(c));
    }
    if (bytes.size() != 3) throw CoreError("WireGuard reserved must contain exactly three bytes");
    settings["reserved"] = bytes;
  }
  Json outbound{{"protocol", "wireguard"}};
  // The same rule as in startOutbound: a blank fragment gives no tag, any other is kept untrimmed.
  if (uri.fragment && !trimAsciiSpace(*uri.fragment).empty()) outbound["tag"] = std::string(*uri.fragment);
  outbound["settings"] = settings;
  return outbound;
}

// "vmess://" + Base64 of a JSON object: mapped onto the query parameters of the URI form.
void parseLegacyVmess(std::string_view link, JsonWriter& w) {
  const auto decoded = decodeBase64(trimAsciiSpace(link.substr(8)), true);
  if (!decoded || !isValidUtf8(*decoded)) throw CoreError("invalid legacy vmess link: not Base64 of UTF-8");
  LinkUri uri;
  // The usual flat object is read by the small reader; anything else by the general parser.
  FlatJsonObject flat;
  std::string unescaped;
  std::optional<Json> fields;
  // When the small reader gives up, fields is filled, and that is what makes field below switch to
  // the parsed document.
  if (!flat.read(*decoded, unescaped)) {
    fields = parseInputJson(*decoded, "invalid legacy vmess link");
    if (!fields->is_object()) throw CoreError("invalid legacy vmess link: not a JSON object");
  }
  // Views that live as long as uri (into decoded, unescaped or uri's own text).
  auto field = [&](const char* key) -> std::string_view {
    if (!fields) {
      const auto value = flat.find(key);
      if (!value) return {};
      return value->kind == FlatJsonObject::Kind::text ? trimAsciiSpace(value->text) : value->text;
    }
    auto it = fields->find(key);
    // null counts as a missing field. Numbers are turned into text, so a port written as 443 or as
    // "443" reads the same; the copies in uri are needed because the converted strings are
    // temporaries.
    if (it == fields->end() || it->is_null()) return {};
    if (it->is_string()) return uri.keep(trim(it->get<std::string>()));
    if (it->is_number_integer()) return uri.keep(std::to_string(it->get<long long>()));
    if (it->is_number()) return uri.keep(std::to_string(it->get<double>()));
    throw CoreError(std::string("invalid legacy vmess link: field ") + key + " has the wrong type");
  };
  uri.scheme = "vmess";
  uri.host = field("add");
  const std::string_view port = field("port");
  // At most five digits, so value stays below 100000 and cannot overflow. An unusable port leaves
  // uri.port unset, and the check after the id reports it.
  if (!port.empty() && port.size() <= 5 && std::all_of(port.begin(), port.end(), ::isdigit)) {
    int value = 0;
    for (const char c : port) value = value * 10 + (c - '0');
    if (value >= 1 && value <= 65535) uri.port = value;
  }
  const std::string_view id = field("id");
  if (uri.host.empty() || !uri.port || id.empty()) throw CoreError("legacy vmess link requires add, port and id");
  const std::string_view aid = field("aid");
  // Only a missing, empty or zero alterId is accepted.
  if (!aid.empty() && aid != "0") throw CoreError("legacy vmess alterId is not supported");
  // parseVmess will percent-decode the user part, so the plain id is escaped here; otherwise a "%"
  // in it would be read as an escape.
  uri.userInfo = uri.keep(percentEncode(id));
  const std::string_view net = field("net");
  const std::string_view type = field("type");
  const std::string_view path = field("path");
  // The names cross over: "net" is the transport, which the URI form calls "type", while the old
  // "type" is a header type or a mode depending on the transport.
  uri.addParam("type", net.empty() ? "tcp" : net);
  // For grpc the old "path" holds the service name, for kcp the seed. Any grpc type other than
  // "multi" becomes "gun".
  if (net == "grpc") {
    uri.addParam("serviceName", path);
    uri.addParam("mode", type == "multi" ? "multi" : "gun");
    uri.addParam("authority", field("host"));
  } else if (net == "kcp") {
    uri.addParam("seed", path);
    uri.addParam("headerType", type);
  } else if (net == "xhttp" || net == "splithttp") {
    uri.addParam("mode", type == "none" ? "" : type);
    uri.addParam("path", path);
    uri.addParam("host", field("host"));
  } else {
    uri.addParam("headerType", type);
    uri.addParam("path", path);
    uri.addParam("host", field("host"));
  }
  const std::string_view tls = field("tls");
  uri.addParam("security", tls.empty() ? "none" : tls);
  for (const char* key : {"sni", "alpn", "fp", "pcs", "vcn"}) uri.addParam(key, field(key));
  // An empty value is fine here, because parseVmess turns it into "auto".
  uri.addParam("encryption", field("scy"));
  const std::string_view name = field("ps");
  // Set without escaping, since the fragment of a LinkUri is held in decoded form.
  if (!name.empty()) uri.fragment = name;
  parseVmess(uri, w);
}

}  // namespace

// Tests against the outbounds that are not proxies, so an unknown protocol name counts as a proxy.
// pingTargetOf uses this to choose the outbound it measures.
bool isProxyProtocol(const std::string& protocol) {
  return protocol != "freedom" && protocol != "blackhole" && protocol != "dns" && protocol != "loopback" &&
         !protocol.empty();
}

// Decoding and encoding again gives every key the same spelling, and the length is checked on the
// decoded bytes, not on the text.
std::string normalizeWireGuardKey(const std::string& text) {
  auto bytes = decodeBase64(trim(text));
  if (!bytes || bytes->size() != 32) throw CoreError("WireGuard requires valid 32-byte keys");
  return encodeBase64(*bytes, true);
}

// Goes through the written text, so that the document and the text form cannot differ.
Json parseShareLink(std::string_view link) {
  std::string text;
  appendOutboundJson(link, text);
  return Json::parse(text);
}

// Writes into a buffer of its own and appends only after success, which is how out stays untouched
// when a parser throws halfway. The flush has to come before the buffer is viewed.
void appendOutboundJson(std::string_view link, std::string& out) {
  TextBuffer text;
  JsonWriter w(text);
  writeOutboundJson(link, w);
  w.flush();
  out.append(text.view());
}

void writeOutboundJson(std::string_view link, JsonWriter& w, bool checkedUtf8) {
  const std::string_view text = trimAsciiSpace(link);
  if (!checkedUtf8 && !isValidUtf8(text)) throw CoreError("link is not UTF-8 text");
  std::size_t schemeEnd = text.find("://");
  if (schemeEnd == std::string::npos) throw CoreError("not a share link");
  // The scheme lowered in place: every known scheme is short, and a longer one (left empty here,
  // so that it matches none) is only named in the error.
  char lowered[16];
  const std::string_view raw = text.substr(0, schemeEnd);
  const std::size_t kept = raw.size() <= sizeof lowered ? raw.size() : 0;
  for (std::size_t i = 0; i < kept; ++i) {
    const char c = raw[i];
    lowered[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view scheme(lowered, kept);
  // Base64 has no "@", so a vmess link without one is the older form. This and the ss case are
  // settled before the LinkUri is built, because a Base64 body does not have the parts a LinkUri
  // expects.
  if (scheme == "vmess" && text.find('@') == std::string::npos) return parseLegacyVmess(text, w);
  if (scheme == "ss") return parseShadowsocks(text, w);
  // The text is known to be UTF-8 by now, either from the check above or from the caller, so it is
  // not scanned a second time.
  LinkUri uri(text, true);
  if (scheme == "vless") return parseVless(uri, w);
  if (scheme == "vmess") return parseVmess(uri, w);
  if (scheme == "trojan") return parseTrojan(uri, w);
  if (scheme == "socks" || scheme == "socks5" || scheme == "socks5h") return parseSocksOrHttp(uri, "socks", w);
  if (scheme == "http" || scheme == "https") return parseSocksOrHttp(uri, "http", w);
  if (scheme == "hysteria2" || scheme == "hy2") return parseHysteria2(uri, w);
  // The document is complete before anything is written, so a faulty WireGuard link leaves the
  // writer as it was.
  if (scheme == "wireguard" || scheme == "wg") return w.raw(compactJson(parseWireGuard(uri)));
  throw CoreError("unsupported link scheme \"" + lower(raw) + "\"");
}

}  // namespace tovik::corelib
