/*
 * Translates transport and security settings between share-link query parameters and
 * streamSettings JSON, in both directions. Reading a link, writeStreamSettings emits JSON through
 * a JsonWriter, and streamSettingsFromLink parses that text into a Json value. Writing a link,
 * appendStreamParams reads the JSON and appends name and value pairs. The two directions share
 * parameter names and alias rules, so a change to one usually needs its mirror in the other.
 * Unsupported transports and securities raise CoreError, at which point part of the output may
 * already have been written.
 */
#include "stream_link_codec.h"

#include "core_error.h"

namespace tovik::corelib {

namespace {

// Splits at commas, trims spaces around each part and drops empty parts, so "h2, http/1.1,," gives
// "h2" and "http/1.1".
std::vector<std::string> splitList(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The end of the text acts as a last comma. After the final part, start becomes size + 1, which
  // ends the loop; an empty text takes one pass and adds nothing.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string part(text.substr(start, comma - start));
    while (!part.empty() && part.front() == ' ') part.erase(part.begin());
    while (!part.empty() && part.back() == ' ') part.pop_back();
    if (!part.empty()) parts.push_back(part);
    start = comma + 1;
  }
  return parts;
}

// Takes either a single text, returned unchanged, or a list, whose text items are joined with
// commas. Other items are skipped, and any other kind of value gives an empty text, which addParam
// then drops.
std::string joinList(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  std::string out;
  if (!value.is_array()) return out;
  for (const auto& item : value) {
    if (!item.is_string()) continue;
    if (!out.empty()) out += ',';
    out += item.get<std::string>();
  }
  return out;
}

template <std::size_t N>
void putIfNotEmpty(JsonWriter& w, const char (&key)[N], std::string_view value) {
  if (!value.empty()) w.member(key, value);
}

void writeList(JsonWriter& w, const std::vector<std::string>& items) {
  w.beginArray();
  for (const std::string& item : items) w.string(item);
  w.endArray();
}

// Leaves out empty values. Pairs that must appear regardless are added with emplace_back directly.
void addParam(QueryPairs& out, const char* key, const std::string& value) {
  if (!value.empty()) out.emplace_back(key, value);
}

// Writes only the value object; the caller has already written its key, tcpSettings or
// rawSettings. Host and path may each hold several comma-separated entries and become JSON lists,
// with empty ones left out.
void writeTcpHttpHeader(JsonWriter& w, const LinkUri& uri) {
  w.beginObject();
  w.key("header");
  w.beginObject();
  w.member("type", "http");
  w.key("request");
  w.beginObject();
  auto hosts = splitList(uri.paramOr("host"));
  if (!hosts.empty()) {
    w.key("headers");
    w.beginObject();
    w.key("Host");
    writeList(w, hosts);
    w.endObject();
  }
  auto paths = splitList(uri.paramOr("path"));
  if (!paths.empty()) {
    w.key("path");
    writeList(w, paths);
  }
  // These three calls close request, header and the outer object, in that order.
  w.endObject();
  w.endObject();
  w.endObject();
}

}  // namespace

// A member of the wrong type is treated like a missing one and gives the fallback. A member that
// is present but empty comes back empty, not as the fallback, which is why several callers test
// for empty again.
std::string stringMember(const Json& object, const char* key, const std::string& fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

Json streamSettingsFromLink(const LinkUri& uri, const std::string& defaultSecurity) {
  TextBuffer text;
  JsonWriter w(text);
  writeStreamSettings(w, uri, defaultSecurity);
  // The writer is flushed before the buffer is read, so that the parser sees the complete object.
  w.flush();
  return Json::parse(text.view().begin(), text.view().end());
}

// Writes one complete object: first the transport, then the security. If it throws midway, the
// writer is left with open objects, so the caller has to discard that output.
void writeStreamSettings(JsonWriter& w, const LinkUri& uri, const std::string& defaultSecurity) {
  w.beginObject();
  std::string_view type = uri.paramOr("type", "tcp");
  // An empty "type=" counts as tcp, just like an absent one.
  if (type.empty()) type = "tcp";
  const std::string_view host = uri.paramOr("host");
  const std::string_view path = uri.paramOr("path");
  const std::string_view headerType = uri.paramOr("headerType");
  if (type == "tcp" || type == "raw") {
    // The link's own spelling, tcp or raw, is kept, and the settings key below has to follow it.
    w.member("network", type);
    if (headerType == "http") {
      w.key(type == "raw" ? "rawSettings" : "tcpSettings");
      writeTcpHttpHeader(w, uri);
    } else if (!headerType.empty() && headerType != "none") {
      throw CoreError("unsupported TCP header type \"" + std::string(headerType) + "\"");
    }
  } else if (type == "ws" || type == "httpupgrade") {
    w.member("network", type);
    w.key(type == "ws" ? "wsSettings" : "httpupgradeSettings");
    w.beginObject();
    w.member("path", path.empty() ? "/" : path);
    putIfNotEmpty(w, "host", host);
    w.endObject();
  } else if (type == "grpc") {
    w.member("network", "grpc");
    const std::string_view mode = uri.paramOr("mode", "gun");
    // An empty mode passes and behaves like gun, since only "multi" sets multiMode to true.
    if (mode != "gun" && mode != "multi" && !mode.empty()) {
      throw CoreError("unsupported gRPC mode \"" + std::string(mode) + "\"");
    }
    w.key("grpcSettings");
    w.beginObject();
    // The path parameter stands in when the link has no serviceName.
    w.member("serviceName", uri.paramOr("serviceName", path));
    w.member("multiMode", mode == "multi");
    putIfNotEmpty(w, "authority", uri.paramOr("authority"));
    w.endObject();
  } else if (type == "xhttp" || type == "splithttp") {
    // Both spellings of this transport are stored under one name, so xhttpSettings is the only
    // section written for it.
    w.member("network", "xhttp");
    std::string_view mode = uri.paramOr("mode", "auto");
    if (mode.empty()) mode = "auto";
    if (mode != "auto" && mode != "packet-up" && mode != "stream-up" && mode != "stream-one") {
      throw CoreError("unsupported XHTTP mode \"" + std::string(mode) + "\"");
    }
    w.key("xhttpSettings");
    w.beginObject();
    w.member("path", path.empty() ? "/" : path);
    putIfNotEmpty(w, "host", host);
    w.member("mode", mode);
    if (auto extra = uri.param("extra"); extra && !extra->empty()) {
      // The text goes into the output through raw, so it is first parsed, checked to be an object
      // and written out again from the parsed value. Malformed text therefore can't break the
      // surrounding JSON.
      Json parsed = parseInputJson(*extra, "invalid XHTTP extra parameters");
      if (!parsed.is_object()) throw CoreError("invalid XHTTP extra parameters: not an object");
      w.key("extra");
      w.raw(compactJson(parsed));
    }
    w.endObject();
  } else if (type == "kcp" || type == "mkcp") {
    w.member("network", "kcp");
    w.key("kcpSettings");
    // kcpSettings stays empty because the seed and header type are stored as finalmask entries
    // below.
    w.beginObject();
    w.endObject();
    const std::string_view seed = uri.paramOr("seed");
    std::string header;
    if (!headerType.empty() && headerType != "none") {
      static const char* kHeaders[] = {"srtp", "utp", "wechat-video", "dtls", "wireguard", "dns"};
      bool known = false;
      for (const char* h : kHeaders) known = known || headerType == h;
      if (!known) throw CoreError("unsupported mKCP header type \"" + std::string(headerType) + "\"");
      // The link's "wechat-video" is called "wechat" in the settings; appendStreamParams reverses
      // the renaming.
      header = headerType == "wechat-video" ? "wechat" : headerType;
    }
    w.key("finalmask");
    w.beginObject();
    w.key("udp");
    // The first entry is always written, with empty settings when there is no seed. A header type
    // adds a second entry: seed=abc with headerType=srtp gives one entry with value "abc" and one
    // with header "srtp".
    w.beginArray();
    w.beginObject();
    w.member("type", "mkcp-legacy");
    w.key("settings");
    w.beginObject();
    putIfNotEmpty(w, "value", seed);
    w.endObject();
    w.endObject();
    if (!header.empty()) {
      w.beginObject();
      w.member("type", "mkcp-legacy");
      w.key("settings");
      w.beginObject();
      w.member("header", header);
      w.endObject();
      w.endObject();
    }
    w.endArray();
    w.endObject();
  } else {
    throw CoreError("unsupported transport \"" + std::string(type) + "\"");
  }

  // defaultSecurity applies when the parameter is absent or empty, so callers can give a protocol
  // its own default.
  std::string_view security = uri.paramOr("security", defaultSecurity);
  if (security.empty()) security = defaultSecurity;
  // "peer" is accepted as another name for sni and is used when sni is absent.
  const std::string_view sni = uri.paramOr("sni", uri.paramOr("peer"));
  const std::string_view fp = uri.paramOr("fp");
  if (security == "tls") {
    w.member("security", "tls");
    w.key("tlsSettings");
    w.beginObject();
    putIfNotEmpty(w, "serverName", sni);
    auto alpn = splitList(uri.paramOr("alpn"));
    if (!alpn.empty()) {
      w.key("alpn");
      writeList(w, alpn);
    }
    putIfNotEmpty(w, "fingerprint", fp);
    putIfNotEmpty(w, "pinnedPeerCertSha256", uri.paramOr("pcs"));
    putIfNotEmpty(w, "verifyPeerCertByName", uri.paramOr("vcn"));
    putIfNotEmpty(w, "echConfigList", uri.paramOr("ech"));
    w.endObject();
  } else if (security == "reality") {
    const std::string_view key = uri.paramOr("pbk");
    // The public key is the one REALITY parameter without a default or an omitted form, so its
    // absence is an error.
    if (key.empty()) throw CoreError("REALITY link has no public key (pbk)");
    w.member("security", "reality");
    w.key("realitySettings");
    w.beginObject();
    putIfNotEmpty(w, "serverName", sni);
    // Unlike in the TLS branch, a fingerprint is always written here, with "chrome" filling in for
    // an empty one.
    w.member("fingerprint", fp.empty() ? "chrome" : fp);
    w.member("publicKey", key);
    putIfNotEmpty(w, "shortId", uri.paramOr("sid"));
    putIfNotEmpty(w, "spiderX", uri.paramOr("spx"));
    putIfNotEmpty(w, "mldsa65Verify", uri.paramOr("pqv"));
    w.endObject();
  } else if (security != "none") {
    throw CoreError("unsupported security \"" + std::string(security) + "\"");
  }
  w.endObject();
}

// Appends to pairs the caller may already have added, in the order type, security, security
// details, transport details. The writers in the link module rely on this to put their own
// parameters first.
void appendStreamParams(const Json& stream, QueryPairs& out) {
  // A null stream gives type=tcp without a security pair, whereas an empty object gives both type
  // and security.
  if (stream.is_null()) {
    out.emplace_back("type", "tcp");
    return;
  }
  if (!stream.is_object()) throw CoreError("streamSettings must be an object");
  std::string network = stringMember(stream, "network", "tcp");
  // Aliases are folded before type is written, so the link carries one spelling per transport,
  // except that tcp and raw stay distinct.
  if (network == "splithttp") network = "xhttp";
  if (network == "mkcp") network = "kcp";
  std::string security = stringMember(stream, "security", "none");
  if (security.empty()) security = "none";
  if (security != "none" && security != "tls" && security != "reality") {
    throw CoreError("security \"" + security + "\" has no share-link form");
  }
  out.emplace_back("type", network);
  out.emplace_back("security", security);

  if (security == "tls") {
    const Json tls = stream.value("tlsSettings", Json::object());
    addParam(out, "sni", stringMember(tls, "serverName"));
    addParam(out, "alpn", joinList(tls.value("alpn", Json())));
    addParam(out, "fp", stringMember(tls, "fingerprint"));
    // The pin may be a single text or a list; a list is joined with commas.
    addParam(out, "pcs", joinList(tls.value("pinnedPeerCertSha256", Json())));
    addParam(out, "vcn", stringMember(tls, "verifyPeerCertByName"));
    addParam(out, "ech", stringMember(tls, "echConfigList"));
  } else if (security == "reality") {
    const Json reality = stream.value("realitySettings", Json::object());
    addParam(out, "sni", stringMember(reality, "serverName"));
    addParam(out, "fp", stringMember(reality, "fingerprint"));
    // "password" is read as a second name for the public key and counts only when publicKey is
    // missing or not text.
    std::string key = stringMember(reality, "publicKey", stringMember(reality, "password"));
    addParam(out, "pbk", key);
    addParam(out, "sid", stringMember(reality, "shortId"));
    addParam(out, "spx", stringMember(reality, "spiderX"));
    addParam(out, "pqv", stringMember(reality, "mldsa65Verify"));
  }

  // Returns a copy of a settings section, or an empty object when it is missing or not an object.
  // Callers can then read members without a check and use empty() to decide whether to try another
  // section name.
  auto settingsOf = [&](const char* key) {
    auto it = stream.find(key);
    return it != stream.end() && it->is_object() ? *it : Json::object();
  };
  if (network == "tcp" || network == "raw") {
    Json settings = settingsOf(network == "raw" ? "rawSettings" : "tcpSettings");
    // A section stored under the other spelling is still found, for example network "tcp" with
    // rawSettings.
    if (settings.empty()) settings = settingsOf(network == "raw" ? "tcpSettings" : "rawSettings");
    const Json header = settings.value("header", Json::object());
    // Only the http header has parameters here. Its headerType pair is what makes isPlainStream
    // count more than two pairs.
    if (stringMember(header, "type") == "http") {
      out.emplace_back("headerType", "http");
      const Json request = header.value("request", Json::object());
      const Json headers = request.value("headers", Json::object());
      // The object check is needed because value() throws on anything that isn't an object. Host
      // may be a text or a list.
      addParam(out, "host", joinList(headers.is_object() ? headers.value("Host", Json()) : Json()));
      addParam(out, "path", joinList(request.value("path", Json())));
    }
  } else if (network == "ws" || network == "httpupgrade") {
    const Json settings = settingsOf(network == "ws" ? "wsSettings" : "httpupgradeSettings");
    std::string host = stringMember(settings, "host");
    // A host inside the headers object is used only when the direct host member gives nothing.
    if (host.empty() && settings.contains("headers") && settings["headers"].is_object()) {
      host = stringMember(settings["headers"], "Host");
    }
    addParam(out, "host", host);
    addParam(out, "path", stringMember(settings, "path"));
  } else if (network == "grpc") {
    const Json settings = settingsOf("grpcSettings");
    addParam(out, "serviceName", stringMember(settings, "serviceName"));
    addParam(out, "authority", stringMember(settings, "authority"));
    // A multiMode that isn't a boolean counts as false, and the mode is written in both cases.
    bool multi =
        settings.contains("multiMode") && settings["multiMode"].is_boolean() && settings["multiMode"].get<bool>();
    out.emplace_back("mode", multi ? "multi" : "gun");
  } else if (network == "xhttp") {
    Json settings = settingsOf("xhttpSettings");
    if (settings.empty()) settings = settingsOf("splithttpSettings");
    addParam(out, "host", stringMember(settings, "host"));
    addParam(out, "path", stringMember(settings, "path"));
    addParam(out, "mode", stringMember(settings, "mode", "auto"));
    // An empty extra object is left out, and a filled one travels as compact JSON text in a single
    // parameter.
    if (settings.contains("extra") && settings["extra"].is_object() && !settings["extra"].empty()) {
      out.emplace_back("extra", compactJson(settings["extra"]));
    }
  } else if (network == "kcp") {
    std::string seed;
    std::string header;
    // Values in kcpSettings win, and the finalmask entries only fill what is still empty.
    const Json kcp = settingsOf("kcpSettings");
    seed = stringMember(kcp, "seed");
    if (kcp.contains("header") && kcp["header"].is_object()) header = stringMember(kcp["header"], "type");
    const Json mask = settingsOf("finalmask");
    if (mask.contains("udp") && mask["udp"].is_array()) {
      // Seed and header may sit in separate entries, so the loop gathers both and the first
      // non-empty value of each is kept. Entries with value "abc" and header "srtp" give seed=abc
      // and headerType=srtp.
      for (const auto& item : mask["udp"]) {
        if (stringMember(item, "type") != "mkcp-legacy" || !item.contains("settings")) continue;
        const Json& s = item["settings"];
        if (seed.empty()) seed = stringMember(s, "value");
        if (header.empty()) header = stringMember(s, "header");
      }
    }
    if (header == "wechat") header = "wechat-video";
    // "none" is turned into an empty text so that addParam leaves the parameter out.
    addParam(out, "headerType", header == "none" ? std::string() : header);
    addParam(out, "seed", seed);
  } else {
    // By now type and security have been appended, so the caller's list is incomplete when this is
    // thrown.
    throw CoreError("transport \"" + network + "\" has no share-link form");
  }
}

}  // namespace tovik::corelib
