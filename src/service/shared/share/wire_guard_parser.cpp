/*
 * Reads WireGuard from a configuration text, a share link or outbound JSON and gives Xray outbound
 * JSON. The two text forms are first split into named fields, which then pass through the same
 * public checkers and are put together by peerJson, so both end in the same layout. Outbound JSON
 * runs through those checkers too, but is returned as an adjusted copy that keeps its other
 * members. An invalid field throws FormatError, and no partial outbound is returned.
 */
#include "service/shared/share/wire_guard_parser.h"

#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

#include "core/errors/errors.h"
#include "service/connect/ip_literal.h"
#include "service/shared/share/share_text.h"

namespace tovik {
namespace {

// parseLink looks for the word "WireGuard" in a message to decide whether to pass it on, so
// rewording these texts can change what is reported for a link.
constexpr const char* kKeyError = "WireGuard requires valid 32-byte keys";
constexpr const char* kEndpointError = "WireGuard requires a valid peer endpoint and port";
constexpr const char* kAddressError = "Invalid WireGuard address or allowed IP";
constexpr const char* kNumberError = "Invalid WireGuard numeric parameter";
constexpr const char* kReservedError = "WireGuard reserved must contain exactly three bytes";
constexpr const char* kLinkError = "Invalid WireGuard link";
constexpr const char* kOutboundError = "Invalid WireGuard outbound JSON";
// Stands in when a peer of a configuration text or link names no allowed IPs: every IPv4 and IPv6
// destination.
constexpr const char* kDefaultAllowedIps = "0.0.0.0/0,::/0";

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The expression is case-sensitive, so the caller has to lower the key first. "s4" matches and
// "s5" does not; "i" needs at least one digit after it.
bool isAmneziaKey(const std::string& lowerKey) {
  static const QRegularExpression pattern(QStringLiteral("^(jc|jmin|jmax|s[1-4]|h[1-4]|i\\d+)$"));
  return pattern.match(q(lowerKey)).hasMatch();
}

std::optional<long long> parseInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  long long value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow shows in ec, trailing characters in ptr: "25x" stops at the x and gives nothing.
  // from_chars also refuses leading white space and a "+".
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty parts are kept, so "a,,b" gives three parts and an empty text gives one. Stray separators
// thus reach the caller, who decides about them.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ",";
    out += parts[i];
  }
  return out;
}

bool isHexKey(const std::string& text) {
  // The cast is needed because isxdigit is undefined for a negative char.
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// A key in 64 hexadecimal digits or any Base64 form of 32 bytes, kept as written.
void checkOutboundKey(const Json& value) {
  if (!value.is_string()) throw FormatError(kOutboundError);
  const std::string text = value.get<std::string>();
  // The hexadecimal form has to be tried first: 64 such digits are also Base64 characters, but
  // would decode to 48 bytes and be refused. key is called for its exception, and its result is
  // dropped.
  if (!isHexKey(text)) WireGuardParser::key(text);
}

// A list of texts joined by ","; anything else is a shape failure.
std::string joinedTexts(const Json& value) {
  // Joining lets addresses check the list with the rules of the text forms. It splits at commas
  // again, so one item holding two entries counts as two.
  if (!value.is_array()) throw FormatError(kOutboundError);
  std::vector<std::string> parts;
  for (const Json& item : value) {
    if (!item.is_string()) throw FormatError(kOutboundError);
    parts.push_back(item.get<std::string>());
  }
  return join(parts);
}

// The fields of one section under their lower-case names. get tells a missing field from an empty
// one, which matters because defaults apply to missing fields only.
struct Section {
  std::map<std::string, std::string> values;
  std::optional<std::string> get(const std::string& name) const {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
};

Json peerJson(const std::string& publicKey, const std::optional<std::string>& preSharedKey, const std::string& endpoint,
              const std::vector<std::string>& allowedIps, const std::optional<long long>& keepAlive) {
  // Expects values that are already checked. Unset optional members are left out, not written as
  // null.
  Json peer = Json::object();
  peer["publicKey"] = publicKey;
  if (preSharedKey) peer["preSharedKey"] = *preSharedKey;
  peer["endpoint"] = endpoint;
  peer["allowedIPs"] = share_text::jsonStringList(allowedIps);
  if (keepAlive) peer["keepAlive"] = *keepAlive;
  return peer;
}

}  // namespace

bool WireGuardParser::isConfiguration(std::string_view text) {
  // A configuration has an "[Interface]" line; a long list of links without one is passed over
  // without making a copy of it for the expression.
  static constexpr std::string_view kSection = "[interface]";
  const auto isSection = [&text](std::size_t at) {
    // Keeps text[at + i] in range near the end of the text.
    if (text.size() - at < kSection.size()) return false;
    for (std::size_t i = 0; i < kSection.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(text[at + i])) != kSection[i]) return false;
    }
    return true;
  };
  std::size_t at = text.find('[');
  while (at != std::string_view::npos && !isSection(at)) at = text.find('[', at + 1);
  if (at == std::string_view::npos) return false;
  // The scan above accepts the word anywhere, while the expression wants it at the start of a line
  // with at most a comment behind it. "x [Interface]" passes the scan and fails here.
  static const QRegularExpression pattern(
      QStringLiteral("^\\s*\\[Interface\\]\\s*(?:[#;].*)?$"),
      QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
  return pattern.match(q(text)).hasMatch();
}

bool WireGuardParser::isLink(std::string_view text) {
  return share_text::startsWithIgnoringCase(text, "wireguard://") || share_text::startsWithIgnoringCase(text, "wg://");
}

// Any accepted Base64 form comes out in the standard one. An empty text cannot give 32 bytes,
// which is how callers report a missing key.
std::string WireGuardParser::key(std::string_view text) {
  const auto bytes = share_text::decodeBase64Flexible(text);
  if (!bytes || bytes->size() != 32) throw FormatError(kKeyError);
  return share_text::base64Standard(*bytes);
}

std::string WireGuardParser::endpoint(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) throw FormatError(kEndpointError);
  }
  if (text.empty() || share_text::hasWhiteSpace(text)) throw FormatError(kEndpointError);
  // The leading "//" makes QUrl read the text as an authority: "host:51820" gives a host and a
  // port. A missing port is -1 and fails the range test. User info, path, query and fragment are
  // refused because an endpoint is a host and port alone.
  const QUrl url(QStringLiteral("//") + q(text), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || url.port() < 1 || url.port() > 65535 || !url.userInfo().isEmpty() ||
      !url.path().isEmpty() || url.hasQuery() || url.hasFragment()) {
    throw FormatError(kEndpointError);
  }
  // Returned as written, not in QUrl's normalized form.
  return std::string(text);
}

// Checks a comma-separated list and returns its trimmed entries in order. One bad entry fails the
// whole list.
std::vector<std::string> WireGuardParser::addresses(std::string_view text, bool requirePrefix) {
  std::vector<std::string> entries;
  for (const std::string& raw : split(text, ',')) {
    std::string entry = share_text::trim(raw);
    const std::vector<std::string> parts = split(entry, '/');
    if (parts.size() > 2) throw FormatError(kAddressError);
    const auto address = IpLiteral::parse(parts[0]);
    if (!address) throw FormatError(kAddressError);
    if (parts.size() == 2) {
      const auto prefix = parseInteger(parts[1]);
      // The prefix may be as long as the address: on IPv4, /32 passes and /33 fails.
      if (!prefix || *prefix < 0 || *prefix > address->bitLength()) throw FormatError(kAddressError);
    } else if (requirePrefix) {
      // A bare address becomes a network of that one host, with the full prefix length of its
      // family.
      entry += address->ipv6 ? "/128" : "/32";
    }
    entries.push_back(entry);
  }
  return entries;
}

// Both bounds are included. Text that is no number and a number out of range give the same error.
long long WireGuardParser::integer(std::string_view text, long long min, long long max) {
  const auto value = parseInteger(text);
  if (!value || *value < min || *value > max) throw FormatError(kNumberError);
  return *value;
}

std::vector<int> WireGuardParser::reserved(std::string_view text) {
  std::vector<int> values;
  // The comma decides the form: "1,2,3" is read as numbers, and "AQID" is Base64 for the same
  // three bytes. A lone number has no comma and is therefore taken as Base64.
  if (text.find(',') != std::string_view::npos) {
    for (const std::string& part : split(text, ',')) {
      const auto value = parseInteger(share_text::trim(part));
      if (!value || *value < 0 || *value > 255) throw FormatError(kReservedError);
      values.push_back(static_cast<int>(*value));
    }
  } else {
    const auto bytes = share_text::decodeBase64Flexible(text);
    if (!bytes) throw FormatError(kReservedError);
    // The cast keeps a byte of 255 from becoming -1 where char is signed.
    for (const char c : *bytes) values.push_back(static_cast<unsigned char>(c));
  }
  if (values.size() != 3) throw FormatError(kReservedError);
  return values;
}

Json WireGuardParser::parseConfiguration(std::string_view text) {
  std::optional<Section> interface;
  std::vector<Section> peers;
  // The section that the next fields go into; null until the first header, so a field before any
  // section is refused.
  Section* open = nullptr;
  const QStringList lines = q(text).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
  for (const QString& rawLine : lines) {
    QString line = rawLine;
    // The line is cut at the first "#" or ";" wherever it stands, so no value can contain either.
    const qsizetype comment = line.indexOf(QRegularExpression(QStringLiteral("[#;]")));
    if (comment >= 0) line.truncate(comment);
    line = line.trimmed();
    if (line.isEmpty()) continue;
    if (line.startsWith(QLatin1Char('['))) {
      const QString header = line.toLower();
      if (header == QLatin1String("[interface]")) {
        if (interface) throw FormatError("Duplicate WireGuard Interface");
        interface.emplace();
        open = &*interface;
      } else if (header == QLatin1String("[peer]")) {
        if (!interface) throw FormatError("WireGuard Interface is required");
        peers.emplace_back();
        // Growing the vector can move the earlier sections and invalidate the old pointer, so open
        // is set again right after each growth.
        open = &peers.back();
      } else {
        throw FormatError("Unsupported WireGuard section");
      }
      continue;
    }
    // Only the first "=" splits the line, so the "=" padding at the end of a key stays in the
    // value. A position of -1 means no "=", and 0 an empty name.
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 1 || open == nullptr) throw FormatError("Invalid WireGuard configuration");
    const std::string name = line.left(equals).trimmed().toLower().toStdString();
    const std::string value = line.mid(equals + 1).trimmed().toStdString();
    // Tested before the lists of allowed fields, which would otherwise report these keys as merely
    // unsupported.
    if (isAmneziaKey(name)) throw FormatError("AmneziaWG is not supported");
    static const std::vector<std::string> interfaceKeys{"privatekey", "address", "mtu", "dns"};
    static const std::vector<std::string> peerKeys{"publickey", "presharedkey", "endpoint", "allowedips",
                                                   "persistentkeepalive"};
    // The address of the open section tells which list applies.
    const auto& allowed = open == &*interface ? interfaceKeys : peerKeys;
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      throw FormatError("Unsupported WireGuard configuration field");
    }
    // emplace does not overwrite, so a repeated field is caught here. Several addresses have to
    // share one line, separated by commas.
    if (!open->values.emplace(name, value).second) throw FormatError("Duplicate WireGuard configuration field");
  }
  // A [Peer] is accepted only after [Interface], so a text that passes this test also has the
  // interface that is dereferenced below.
  if (peers.empty()) throw FormatError("WireGuard Peer is required");

  Json settings = Json::object();
  // A missing field goes through the checker as empty text and so gets the ordinary key error.
  settings["secretKey"] = key(interface->get("privatekey").value_or(""));
  settings["address"] = share_text::jsonStringList(addresses(interface->get("address").value_or("")));
  if (const auto mtu = interface->get("mtu")) settings["mtu"] = integer(*mtu, 1, 65535);
  Json peerList = Json::array();
  for (const Section& peer : peers) {
    std::optional<std::string> preShared;
    if (const auto value = peer.get("presharedkey")) preShared = key(*value);
    std::optional<long long> keepAlive;
    if (const auto value = peer.get("persistentkeepalive")) keepAlive = integer(*value, 0, 65535);
    peerList.push_back(peerJson(key(peer.get("publickey").value_or("")), preShared,
                                endpoint(peer.get("endpoint").value_or("")),
                                addresses(peer.get("allowedips").value_or(kDefaultAllowedIps), true), keepAlive));
  }
  settings["peers"] = peerList;
  return Json{{"protocol", "wireguard"}, {"settings", settings}};
}

namespace {

Json parseLinkUnguarded(std::string_view link) {
  // QUrl only judges the link as a whole; the parts are cut from the raw text below and decoded
  // one by one.
  if (!WireGuardParser::isLink(link) || !QUrl(q(link), QUrl::StrictMode).isValid()) throw FormatError(kLinkError);
  const std::size_t schemeEnd = link.find("://") + 3;
  std::string_view rest = link.substr(schemeEnd);
  std::string_view fragment;
  // The fragment is cut off before the query, so a "?" behind the "#" belongs to the tag.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  std::string_view query;
  if (const std::size_t mark = rest.find('?'); mark != std::string_view::npos) {
    query = rest.substr(mark + 1);
    rest = rest.substr(0, mark);
  }
  // Whatever is left is the authority; a "/" means a path, which a WireGuard link never has.
  if (rest.empty() || rest.find('/') != std::string_view::npos) throw FormatError(kLinkError);

  std::map<std::string, std::string> params;
  if (!query.empty()) {
    for (const std::string& pair : split(query, '&')) {
      if (pair.empty()) continue;
      const std::size_t equals = pair.find('=');
      // The pair is split before it is decoded, so an encoded "=" or "&" stays inside its name or
      // value. Without "=" the whole pair is the name and the value is empty.
      const auto name = share_text::formDecode(pair.substr(0, equals));
      const auto value = share_text::formDecode(equals == std::string::npos ? "" : pair.substr(equals + 1));
      if (!name || !value) throw FormatError(kLinkError);
      const std::string lower = share_text::lowerAscii(*name);
      if (isAmneziaKey(lower)) throw FormatError("AmneziaWG is not supported");
      // Names are compared in lower case, so "MTU" and "mtu" in one link are duplicates.
      if (!params.emplace(lower, *value).second) throw FormatError("Duplicate WireGuard parameter");
    }
  }
  const auto param = [&params](const char* name) -> std::optional<std::string> {
    const auto it = params.find(name);
    if (it == params.end()) return std::nullopt;
    return it->second;
  };

  // The key stands before the last "@". It is percent-decoded because a "/" of Base64 has to be
  // written as "%2F"; a plain one was refused above as a path.
  const std::size_t at = rest.rfind('@');
  const auto userInfo =
      share_text::percentDecode(at == std::string_view::npos ? std::string_view() : rest.substr(0, at));
  if (!userInfo) throw FormatError(kLinkError);
  const std::string hostPort(at == std::string_view::npos ? rest : rest.substr(at + 1));

  Json settings = Json::object();
  settings["secretKey"] = WireGuardParser::key(*userInfo);
  // "ip" is read only when "address" is absent; an empty "address" does not fall back to it.
  settings["address"] =
      share_text::jsonStringList(WireGuardParser::addresses(param("address").value_or(param("ip").value_or(""))));
  std::optional<std::string> preShared;
  if (const auto value = param("presharedkey")) preShared = WireGuardParser::key(*value);
  std::optional<long long> keepAlive;
  if (const auto value = param("keepalive")) keepAlive = WireGuardParser::integer(*value, 0, 65535);
  Json peer =
      peerJson(WireGuardParser::key(param("publickey").value_or("")), preShared, WireGuardParser::endpoint(hostPort),
               WireGuardParser::addresses(param("allowedips").value_or(kDefaultAllowedIps), true), keepAlive);
  settings["peers"] = Json::array({peer});
  if (const auto mtu = param("mtu")) settings["mtu"] = WireGuardParser::integer(*mtu, 1, 65535);
  if (const auto value = param("reserved")) settings["reserved"] = WireGuardParser::reserved(*value);

  Json outbound = Json::object();
  outbound["protocol"] = "wireguard";
  if (!fragment.empty()) {
    const auto tag = share_text::percentDecode(fragment);
    if (!tag) throw FormatError(kLinkError);
    outbound["tag"] = *tag;
  }
  outbound["settings"] = settings;
  return outbound;
}

}  // namespace

Json WireGuardParser::parseLink(std::string_view link) {
  try {
    return parseLinkUnguarded(link);
  } catch (const FormatError& error) {
    const std::string& message = error.message();
    // Messages that name the protocol are passed on. Errors from helpers that do not know what
    // they were decoding are replaced by the general link error.
    if (message.find("WireGuard") != std::string::npos || message.rfind("AmneziaWG", 0) == 0) {
      throw FormatError(message);
    }
    throw FormatError(kLinkError);
  }
}

Json WireGuardParser::parseOutbound(const Json& outbound) {
  if (!outbound.is_object() || outbound.value("protocol", Json()) != "wireguard") throw FormatError(kOutboundError);
  const auto settingsIt = outbound.find("settings");
  if (settingsIt == outbound.end() || !settingsIt->is_object()) throw FormatError(kOutboundError);
  // The work is done on a copy, so the caller's document stays as it was and settings not examined
  // here are carried over.
  Json settings = *settingsIt;

  // A missing key becomes null, which the check refuses because it is not a string.
  checkOutboundKey(settings.contains("secretKey") ? settings["secretKey"] : Json());
  // The addresses are only checked and stay as written; the allowed IPs below are replaced by
  // their completed form.
  if (settings.contains("address")) addresses(joinedTexts(settings["address"]));

  const auto peersIt = settings.find("peers");
  if (peersIt == settings.end() || !peersIt->is_array() || peersIt->empty()) throw FormatError(kOutboundError);
  Json peers = Json::array();
  for (const Json& original : *peersIt) {
    if (!original.is_object()) throw FormatError(kOutboundError);
    Json peer = original;
    const Json endpointValue = peer.value("endpoint", Json());
    if (!endpointValue.is_string()) throw FormatError(kOutboundError);
    checkOutboundKey(peer.value("publicKey", Json()));
    if (peer.contains("preSharedKey")) {
      const Json& preShared = peer["preSharedKey"];
      // A null or empty pre-shared key means none. It is removed because the key check would
      // refuse it.
      if (preShared.is_null() || (preShared.is_string() && preShared.get<std::string>().empty())) {
        peer.erase("preSharedKey");
      } else {
        checkOutboundKey(preShared);
      }
    }
    endpoint(endpointValue.get<std::string>());
    if (peer.contains("keepAlive")) {
      const Json& keepAlive = peer["keepAlive"];
      // A number such as 25.0 is a float to the JSON library and is refused. The range test comes
      // after this one, since get converts.
      if (!keepAlive.is_number_integer()) throw FormatError(kOutboundError);
      if (keepAlive.get<long long>() < 0 || keepAlive.get<long long>() > 65535) throw FormatError(kNumberError);
    }
    // An absent list stays absent; no default is filled in as in the text forms.
    if (peer.contains("allowedIPs"))
      peer["allowedIPs"] = share_text::jsonStringList(addresses(joinedTexts(peer["allowedIPs"]), true));
    peers.push_back(peer);
  }
  if (settings.contains("mtu")) {
    const Json& mtu = settings["mtu"];
    if (!mtu.is_number_integer()) throw FormatError(kOutboundError);
    // Zero passes here, while the text forms start at 1.
    if (mtu.get<long long>() < 0 || mtu.get<long long>() > 65535) throw FormatError(kNumberError);
  }
  if (settings.contains("reserved")) {
    Json value = settings["reserved"];
    if (value.is_string()) {
      const std::string text = value.get<std::string>();
      // Text is turned into the list form, with empty text as an empty list. The test below
      // accepts that length besides three.
      value = text.empty() ? Json::array() : Json(reserved(text));
    }
    if (!value.is_array() || (value.size() != 0 && value.size() != 3)) throw FormatError(kOutboundError);
    for (const Json& item : value) {
      if (!item.is_number_integer() || item.get<long long>() < 0 || item.get<long long>() > 255) {
        throw FormatError(kOutboundError);
      }
    }
    settings["reserved"] = value;
  }
  // Replaced only now, because peersIt pointed into the old list during the loop.
  settings["peers"] = peers;
  Json copy = outbound;
  copy["settings"] = settings;
  return copy;
}

}  // namespace tovik
