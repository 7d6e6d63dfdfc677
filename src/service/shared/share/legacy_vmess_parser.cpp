/*
 * Turns a legacy VMess link, Base64 text holding a JSON object, into an outbound configuration in
 * one of two ways. parse() builds a document through parseUnguarded, addTransport and addSecurity
 * and reports a refusal as a FormatError. compactText() writes the same members straight into a
 * string with flatFields and CompactObject, and gives nothing for every link it does not cover,
 * including valid ones. Both ways apply the same checks and defaults, so a rule changed in one has
 * to be changed in the other.
 */
#include "service/shared/share/legacy_vmess_parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/tools/json_span_reader.h"
#include "service/shared/share/share_text.h"

namespace tovik {
namespace {

// The general message, used where no more exact one exists and put by parse() in place of messages
// that passesThrough refuses.
constexpr const char* kInvalid = "Invalid legacy VMess base64 JSON";

// Both ways lower the link's value before they search here, so an entry with a capital letter
// would never match.
constexpr std::array<std::string_view, 64> kFingerprints{"chrome",
                                                         "firefox",
                                                         "safari",
                                                         "ios",
                                                         "android",
                                                         "edge",
                                                         "360",
                                                         "qq",
                                                         "random",
                                                         "randomized",
                                                         "randomizednoalpn",
                                                         "unsafe",
                                                         "hellofirefox_120",
                                                         "hellofirefox_148",
                                                         "hellochrome_120",
                                                         "hellochrome_131",
                                                         "hellochrome_133",
                                                         "hellochrome_155",
                                                         "helloios_13",
                                                         "helloios_14",
                                                         "helloedge_106",
                                                         "hellosafari_26_3",
                                                         "hello360_11_0",
                                                         "helloqq_11_1",
                                                         "hellogolang",
                                                         "hellorandomized",
                                                         "hellorandomizedalpn",
                                                         "hellorandomizednoalpn",
                                                         "hellofirefox_auto",
                                                         "hellofirefox_55",
                                                         "hellofirefox_56",
                                                         "hellofirefox_63",
                                                         "hellofirefox_65",
                                                         "hellofirefox_99",
                                                         "hellofirefox_102",
                                                         "hellofirefox_105",
                                                         "hellochrome_auto",
                                                         "hellochrome_58",
                                                         "hellochrome_62",
                                                         "hellochrome_70",
                                                         "hellochrome_72",
                                                         "hellochrome_83",
                                                         "hellochrome_87",
                                                         "hellochrome_96",
                                                         "hellochrome_100",
                                                         "hellochrome_102",
                                                         "hellochrome_106_shuffle",
                                                         "helloios_auto",
                                                         "helloios_11_1",
                                                         "helloios_12_1",
                                                         "helloandroid_11_okhttp",
                                                         "helloedge_85",
                                                         "helloedge_auto",
                                                         "hellosafari_16_0",
                                                         "hellosafari_auto",
                                                         "hello360_auto",
                                                         "hello360_7_5",
                                                         "helloqq_auto",
                                                         "hellochrome_100_psk",
                                                         "hellochrome_112_psk_shuf",
                                                         "hellochrome_114_padding_psk_shuf",
                                                         "hellochrome_115_pq",
                                                         "hellochrome_115_pq_psk",
                                                         "hellochrome_120_pq"};

// Absent, text or number; a number becomes its decimal text; trimmed. Other types refuse the link.
std::string field(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return share_text::trim(it->get<std::string>());
  // Makes "port": 443 and "port": "443" read alike. A fraction such as 2.5 becomes "2.5", which
  // integer() refuses later.
  if (it->is_number()) return share_text::trim(it->dump());
  throw FormatError(kInvalid);
}

// The whole text has to be a number: "443x", "+443" and a value too large for long long give
// nothing. A negative number is accepted here, so callers check the range.
std::optional<long long> integer(const std::string& text) {
  if (text.empty()) return std::nullopt;
  long long value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// An empty text passes, so callers check the length themselves. The cast is needed because
// isxdigit is undefined for negative char values.
bool isHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Accepts 32 hex digits, or 36 characters with dashes at the four usual places.
bool isUuid(const std::string& id) {
  if (id.size() == 32) return isHex(id);
  if (id.size() != 36) return false;
  for (std::size_t i : {8u, 13u, 18u, 23u}) {
    if (id[i] != '-') return false;
  }
  std::string digits = id;
  digits.erase(std::remove(digits.begin(), digits.end(), '-'), digits.end());
  // The count catches a fifth dash elsewhere, which would leave only 31 digits.
  return digits.size() == 32 && isHex(digits);
}

// Empty parts are kept: "a,,b" gives three parts and an empty text gives one empty part. Callers
// therefore test for an empty text before they split.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

// Adds the settings member that belongs to the transport; the caller has already set "network".
// The same link fields serve different ends: path is a request path for ws, the service name for
// grpc and the seed value for kcp. A transport or type not listed here refuses the link.
void addTransport(Json& stream, const std::string& net, const std::string& type, const std::string& host,
                  const std::string& path) {
  if (net == "tcp" || net == "raw") {
    if (!type.empty() && type != "none" && type != "http") throw FormatError("Unsupported legacy VMess TCP header");
    // Without an http header, tcp needs no settings member at all. With one, host and path are
    // comma-separated lists, and each is written only when it is not empty.
    if (type == "http") {
      Json request = Json::object();
      if (!host.empty()) request["headers"] = Json{{"Host", share_text::jsonStringList(split(host, ','))}};
      if (!path.empty()) request["path"] = share_text::jsonStringList(split(path, ','));
      stream["tcpSettings"] = Json{{"header", Json{{"type", "http"}, {"request", request}}}};
    }
  } else if (net == "ws") {
    Json ws = Json::object();
    // The path is written even when empty, the host only when given; compactTextUnguarded does the
    // same.
    ws["path"] = path;
    if (!host.empty()) ws["host"] = host;
    stream["wsSettings"] = ws;
  } else if (net == "grpc") {
    if (!type.empty() && type != "none" && type != "gun" && type != "multi") {
      throw FormatError("Unsupported legacy VMess gRPC mode");
    }
    Json grpc = Json::object();
    grpc["serviceName"] = path;
    // Only "multi" turns this on; an empty type, "none" and "gun" all give false.
    grpc["multiMode"] = type == "multi";
    if (!host.empty()) grpc["authority"] = host;
    stream["grpcSettings"] = grpc;
  } else if (net == "kcp") {
    static const std::array<std::string_view, 8> headers{"",     "none",      "srtp", "utp", "wechat-video",
                                                         "dtls", "wireguard", "dns"};
    if (std::find(headers.begin(), headers.end(), type) == headers.end()) {
      throw FormatError("Unsupported legacy VMess KCP header");
    }
    stream["kcpSettings"] = Json::object();
    Json masks = Json::array();
    Json seed = Json::object();
    if (!path.empty()) seed["value"] = path;
    // The seed entry is added even without a path, then with empty settings, and it comes before
    // the header entry. Type "wechat-video" with path "k" gives two masks: one with the value "k",
    // one with the header "wechat".
    masks.push_back(Json{{"type", "mkcp-legacy"}, {"settings", seed}});
    if (!type.empty() && type != "none") {
      masks.push_back(
          Json{{"type", "mkcp-legacy"}, {"settings", Json{{"header", type == "wechat-video" ? "wechat" : type}}}});
    }
    stream["finalmask"] = Json{{"udp", masks}};
  } else if (net == "httpupgrade") {
    stream["httpupgradeSettings"] = Json{{"host", host}, {"path", path}};
  } else if (net == "xhttp" || net == "splithttp") {
    // Replaces the name set by the caller, so that "splithttp" is also written as "xhttp".
    stream["network"] = "xhttp";
    const std::string mode = type.empty() || type == "none" ? std::string("auto") : type;
    if (mode != "auto" && mode != "packet-up" && mode != "stream-up" && mode != "stream-one") {
      throw FormatError("Unsupported legacy VMess XHTTP mode");
    }
    stream["xhttpSettings"] = Json{{"host", host}, {"path", path}, {"mode", mode}};
  } else {
    throw FormatError("Unsupported legacy VMess transport");
  }
}

// Makes all its checks before it writes, and leaves the stream untouched when TLS is off. Pins are
// checked in either case, whereas the fingerprint, server name and ALPN list are read only with
// TLS on.
void addSecurity(Json& stream, const Json& object) {
  const std::string tls = field(object, "tls");
  const std::string pcs = field(object, "pcs");
  const std::string vcn = field(object, "vcn");
  if (!pcs.empty()) {
    for (const std::string& part : split(pcs, ',')) {
      std::string digits = share_text::trim(part);
      // A pin may have colons between its bytes; without them a SHA-256 value is 64 hex digits.
      // Only this copy is stripped, and the settings below receive the text as the link had it.
      digits.erase(std::remove(digits.begin(), digits.end(), ':'), digits.end());
      if (digits.size() != 64 || !isHex(digits)) throw FormatError("Unsupported legacy VMess certificate pin");
    }
  }
  // Has to come before the return for links without TLS; otherwise the requested certificate
  // checks would be dropped silently.
  if ((!pcs.empty() || !vcn.empty()) && tls != "tls") throw FormatError("Legacy VMess certificate checks require TLS");
  if (!tls.empty() && tls != "none" && tls != "tls") throw FormatError("Unsupported legacy VMess TLS mode");
  if (tls != "tls") return;
  const std::string fingerprint = share_text::lowerAscii(field(object, "fp"));
  if (!fingerprint.empty() &&
      std::find(kFingerprints.begin(), kFingerprints.end(), fingerprint) == kFingerprints.end()) {
    throw FormatError("Unsupported legacy VMess TLS fingerprint");
  }
  Json settings = Json::object();
  if (const std::string sni = field(object, "sni"); !sni.empty()) settings["serverName"] = sni;
  if (const std::string alpn = field(object, "alpn"); !alpn.empty()) {
    Json list = Json::array();
    // Blanks around the commas are dropped: "h2, http/1.1" gives the two entries "h2" and
    // "http/1.1".
    for (const std::string& part : split(alpn, ',')) list.push_back(share_text::trim(part));
    settings["alpn"] = list;
  }
  if (!fingerprint.empty()) settings["fingerprint"] = fingerprint;
  if (!pcs.empty()) settings["pinnedPeerCertSha256"] = pcs;
  if (!vcn.empty()) settings["verifyPeerCertByName"] = vcn;
  stream["security"] = "tls";
  stream["tlsSettings"] = settings;
}

// Does the work of parse() and may throw more than FormatError, so it is called through that
// guard. The first failing check decides the message.
Json parseUnguarded(std::string_view link) {
  // The first eight characters are cut off without being looked at, so the caller must already
  // have recognised the link.
  const std::string_view body = link.substr(8);  // out_of_range on a short link, sorted by the guard
  const auto bytes = share_text::decodeBase64Flexible(body);
  if (!bytes || !share_text::validUtf8(*bytes)) throw FormatError(kInvalid);
  const Json object = parseJson(*bytes);
  if (!object.is_object()) throw FormatError(kInvalid);

  const std::string address = field(object, "add");
  const std::string id = field(object, "id");
  const auto port = integer(field(object, "port"));
  // A missing port, a port that is no whole number, 0 and 70000 all end here; 1 and 65535 are the
  // last accepted values on either side.
  if (address.empty() || id.empty() || !port || *port < 1 || *port > 65535) {
    throw FormatError("Legacy VMess requires add, port and id");
  }
  if (share_text::hasWhiteSpace(address)) throw FormatError(kInvalid);
  // An id of up to 30 characters may be any text. A longer one has to be a UUID, so a UUID with a
  // digit missing is refused instead of being taken as free text.
  if (id.size() > 30 && !isUuid(id)) throw FormatError(kInvalid);
  const std::string alterId = field(object, "aid");
  // An absent number is unequal to 0 as well, so "abc" is refused just like "64", while "0"
  // passes.
  if (!alterId.empty() && integer(alterId) != 0LL) throw FormatError("Legacy VMess alterId is not supported");

  std::string net = field(object, "net");
  if (net.empty()) net = "tcp";
  Json stream = Json::object();
  // Set before addTransport, which may replace it.
  stream["network"] = net;
  addTransport(stream, net, field(object, "type"), field(object, "host"), field(object, "path"));
  addSecurity(stream, object);

  const std::string name = field(object, "ps");
  std::string security = field(object, "scy");
  if (security.empty()) security = "auto";
  Json outbound = Json::object();
  outbound["protocol"] = "vmess";
  if (!name.empty()) outbound["tag"] = name;
  Json user = Json{{"id", id}, {"security", security}};
  Json server = Json{{"address", address}, {"port", *port}, {"users", Json::array({user})}};
  // The link describes one server with one user, so both arrays hold a single element.
  outbound["settings"] = Json{{"vnext", Json::array({server})}};
  outbound["streamSettings"] = stream;
  return outbound;
}

// Tells messages worded for the user from those of other code, such as the JSON parser, by how
// they begin. A new message in the functions above needs one of these two beginnings, or parse()
// replaces it with the general one.
bool passesThrough(const std::string& message) {
  return message.rfind("Legacy VMess", 0) == 0 || message.rfind("Unsupported legacy VMess", 0) == 0;
}

// The members of a link's object that parseUnguarded reads, in the order of kFieldNames.
constexpr std::array<std::string_view, 16> kFieldNames{"add", "id",  "port", "aid", "net", "type", "host", "path",
                                                       "tls", "pcs", "vcn",  "fp",  "sni", "alpn", "ps",   "scy"};
// Positions in kFieldNames: kPort is 2 and "port" is the third name. A field added to one list has
// to go to the same place in the other.
enum FieldIndex : std::size_t {
  kAdd,
  kId,
  kPort,
  kAid,
  kNet,
  kType,
  kHost,
  kPath,
  kTls,
  kPcs,
  kVcn,
  kFp,
  kSni,
  kAlpn,
  kPs,
  kScy
};

// The range from tab to carriage return also covers line feed, vertical tab and form feed.
bool isFieldSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// share_text::trim without its UTF-16 copy when what is left after ASCII white space begins and
// ends with ASCII: QString::trimmed then stops at the same characters.
std::string trimmedField(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isFieldSpace(text[begin])) ++begin;
  while (end > begin && isFieldSpace(text[end - 1])) --end;
  // A byte of 0x80 or more at either end may belong to white space outside ASCII, such as a
  // no-break space, which the loops above do not recognise.
  if (begin < end &&
      (static_cast<unsigned char>(text[begin]) >= 0x80 || static_cast<unsigned char>(text[end - 1]) >= 0x80)) {
    return share_text::trim(text);
  }
  return std::string(text.substr(begin, end - begin));
}

// Digits as the JSON reader keeps them as a whole number and writes them again: no sign, no
// leading zero, well within 64 bits.
bool plainWholeNumber(std::string_view text) {
  // The largest accepted value, eighteen nines, is below the long long limit of about 9.2 times
  // ten to the eighteenth. "0" passes; "0443", "-1" and "1e3" leave the link to parse().
  if (text.empty() || text.size() > 18 || (text.size() > 1 && text.front() == '0')) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The fields of a link's object as field() gives them, read without a document. Nothing when
// the object is not a flat one of texts, whole numbers and nulls, or names a field twice.
std::optional<std::array<std::string, kFieldNames.size()>> flatFields(std::string_view json) {
  std::array<std::string, kFieldNames.size()> fields;
  std::array<bool, kFieldNames.size()> seen{};
  JsonSpanReader in(json);
  in.ignoreCompact();
  if (!in.take('{')) return std::nullopt;
  if (!in.take('}')) {
    do {
      std::string_view rawKey;
      if (!in.string(rawKey) || !in.take(':')) return std::nullopt;
      const std::string key = JsonSpanReader::decode(rawKey);
      const auto named = std::find(kFieldNames.begin(), kFieldNames.end(), key);
      // An unknown name gives 16, one past the end of both arrays, so the index may be used only
      // after the test for unknown names below.
      const std::size_t index = static_cast<std::size_t>(named - kFieldNames.begin());
      const char next = in.peek();
      std::string text;
      if (next == '"') {
        std::string_view raw;
        if (!in.string(raw)) return std::nullopt;
        text = trimmedField(JsonSpanReader::decode(raw));
      } else {
        std::string_view value;
        // Values are checked before the name is looked up, so even a member nobody needs sends the
        // link to parse() when it holds an object, a list or true.
        if (next == '{' || next == '[' || !in.value(value)) return std::nullopt;
        // A null leaves the text empty, as field() does, but the name still counts as seen.
        if (value != "null") {
          if (!plainWholeNumber(value)) return std::nullopt;
          text = std::string(value);
        }
      }
      // In a do loop, continue jumps to the condition, so the comma after an unknown member is
      // still taken.
      if (named == kFieldNames.end()) continue;
      // Which of two equal names counts is left to the document parser.
      if (seen[index]) return std::nullopt;
      seen[index] = true;
      fields[index] = std::move(text);
    } while (in.take(','));
    if (!in.take('}')) return std::nullopt;
  }
  // Text after the closing brace also leaves the link to parse().
  if (!in.atEnd()) return std::nullopt;
  return fields;
}

// A member of a compact object written in place: `"key":` after a comma unless it is the first.
class CompactObject {
 public:
  // Holds a reference to the caller's string, which must outlive it. Nested objects write to the
  // same string, so an inner one has to be closed before the outer one goes on. No destructor
  // writes the brace; close() has to be called.
  explicit CompactObject(std::string& out) : out_(out) { out_ += '{'; }
  // Returns the string so that the caller can append the value right behind the colon. The name is
  // written without escaping and therefore has to be plain text.
  std::string& key(std::string_view name) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += name;
    out_ += "\":";
    return out_;
  }
  void text(std::string_view name, std::string_view value) {
    key(name) += '"';
    // The value comes from the link and may hold quotes or control characters, so it goes through
    // the JSON string writer.
    appendCompactJsonString(out_, value);
    out_ += '"';
  }
  void close() { out_ += '}'; }

 private:
  std::string& out_;
  bool first_ = true;
};

// Repeats the checks of parseUnguarded but answers each refusal with nothing and no message;
// parse() on the same link gives the reason. The stream settings are written to a string of their
// own first, because they come last in the outbound but can still refuse the link.
std::optional<std::string> compactTextUnguarded(std::string_view link) {
  // A shorter link would make substr throw.
  if (link.size() < 8) return std::nullopt;
  const auto bytes = share_text::decodeBase64Flexible(link.substr(8));
  if (!bytes || !share_text::validUtf8(*bytes)) return std::nullopt;
  const auto read = flatFields(*bytes);
  if (!read) return std::nullopt;
  const auto& f = *read;

  const std::string& address = f[kAdd];
  const std::string& id = f[kId];
  const auto port = integer(f[kPort]);
  if (address.empty() || id.empty() || !port || *port < 1 || *port > 65535) return std::nullopt;
  if (share_text::hasWhiteSpace(address)) return std::nullopt;
  if (id.size() > 30 && !isUuid(id)) return std::nullopt;
  // An alterId that is no number differs from 0 too, and is refused with the others.
  if (!f[kAid].empty() && integer(f[kAid]) != 0LL) return std::nullopt;

  const std::string net = f[kNet].empty() ? std::string("tcp") : f[kNet];
  const std::string& type = f[kType];
  const std::string& host = f[kHost];
  const std::string& path = f[kPath];
  std::string stream;
  CompactObject streamObject(stream);
  if (net == "tcp" || net == "raw") {
    if (!type.empty() && type != "none") return std::nullopt;  // a header: parse writes it
    streamObject.text("network", net);
  } else if (net == "ws") {
    streamObject.text("network", net);
    // key() returns the stream string itself, so the nested object continues right after the
    // colon. A ws link with path "/a" and no host gives
    // {"network":"ws","wsSettings":{"path":"/a"}} once both objects are closed.
    CompactObject ws(streamObject.key("wsSettings"));
    ws.text("path", path);
    if (!host.empty()) ws.text("host", host);
    ws.close();
  } else if (net == "grpc") {
    if (!type.empty() && type != "none" && type != "gun" && type != "multi") return std::nullopt;
    streamObject.text("network", net);
    CompactObject grpc(streamObject.key("grpcSettings"));
    grpc.text("serviceName", path);
    // Appended without quotes, because the document holds a boolean here and not a text.
    grpc.key("multiMode") += type == "multi" ? "true" : "false";
    if (!host.empty()) grpc.text("authority", host);
    grpc.close();
  } else if (net == "httpupgrade") {
    streamObject.text("network", net);
    CompactObject upgrade(streamObject.key("httpupgradeSettings"));
    upgrade.text("host", host);
    upgrade.text("path", path);
    upgrade.close();
  } else if (net == "xhttp" || net == "splithttp") {
    const std::string mode = type.empty() || type == "none" ? std::string("auto") : type;
    if (mode != "auto" && mode != "packet-up" && mode != "stream-up" && mode != "stream-one") return std::nullopt;
    // Writes the fixed name instead of net, since "splithttp" is only another name for it.
    streamObject.text("network", "xhttp");
    CompactObject xhttp(streamObject.key("xhttpSettings"));
    xhttp.text("host", host);
    xhttp.text("path", path);
    xhttp.text("mode", mode);
    xhttp.close();
  } else {
    // Reached by unknown transports and also by kcp, whose masks only parse() writes.
    return std::nullopt;
  }

  // Certificate checks are left to parse, with their own checks.
  const std::string& tls = f[kTls];
  if (!f[kPcs].empty() || !f[kVcn].empty()) return std::nullopt;
  // The same three accepted values as in addSecurity: empty and "none" mean no TLS and write no
  // security member.
  if (!tls.empty() && tls != "none" && tls != "tls") return std::nullopt;
  if (tls == "tls") {
    const std::string fingerprint = share_text::lowerAscii(f[kFp]);
    if (!fingerprint.empty() &&
        std::find(kFingerprints.begin(), kFingerprints.end(), fingerprint) == kFingerprints.end()) {
      return std::nullopt;
    }
    streamObject.text("security", "tls");
    CompactObject settings(streamObject.key("tlsSettings"));
    if (!f[kSni].empty()) settings.text("serverName", f[kSni]);
    if (!f[kAlpn].empty()) {
      // Another name for the stream string: the array is written by hand behind the key, with a
      // comma before each part but the first.
      std::string& list = settings.key("alpn");
      list += '[';
      bool first = true;
      for (const std::string& part : split(f[kAlpn], ',')) {
        if (!first) list += ',';
        first = false;
        list += '"';
        appendCompactJsonString(list, share_text::trim(part));
        list += '"';
      }
      list += ']';
    }
    if (!fingerprint.empty()) settings.text("fingerprint", fingerprint);
    settings.close();
  }
  // No check follows this point; the rest only puts the text together.
  streamObject.close();

  const std::string security = f[kScy].empty() ? std::string("auto") : f[kScy];
  std::string out;
  // Only an estimate to save reallocations; escaped characters may need more room, and the string
  // then grows by itself.
  out.reserve(stream.size() + address.size() + id.size() + f[kPs].size() + 160);
  CompactObject outbound(out);
  outbound.text("protocol", "vmess");
  if (!f[kPs].empty()) outbound.text("tag", f[kPs]);
  // Opens an object and a list by hand; the "]}" after the server block closes them.
  outbound.key("settings") += "{\"vnext\":[";
  {
    CompactObject server(out);
    server.text("address", address);
    // The checked number is written again, without quotes, so the port is a JSON number as in the
    // document.
    server.key("port") += std::to_string(*port);
    // This list is closed after the user object and before the server object; another order would
    // break the nesting.
    server.key("users") += '[';
    CompactObject user(out);
    user.text("id", id);
    user.text("security", security);
    user.close();
    out += ']';
    server.close();
  }
  out += "]}";
  // The stream is finished JSON by now and must not be escaped.
  outbound.key("streamSettings") += stream;
  outbound.close();
  return out;
}

}  // namespace

// Narrows the expected failures to FormatError: messages made for the user are kept, the rest
// become the general one. The out_of_range case is a link shorter than the eight characters cut
// off at the start.
Json LegacyVmessParser::parse(std::string_view link) {
  try {
    return parseUnguarded(link);
  } catch (const FormatError& error) {
    if (passesThrough(error.message())) throw FormatError(error.message());
    throw FormatError(kInvalid);
  } catch (const std::out_of_range&) {
    throw FormatError(kInvalid);
  }
}

// Nothing here means only that the short way does not apply, not that the link is invalid.
// Standard exceptions from decoding or reading count as the same answer.
std::optional<std::string> LegacyVmessParser::compactText(std::string_view link) {
  try {
    return compactTextUnguarded(link);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace tovik
