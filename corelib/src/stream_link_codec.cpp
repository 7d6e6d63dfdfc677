#include "stream_link_codec.h"

#include "core_error.h"

namespace tovik::corelib {

namespace {

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string part = text.substr(start, comma - start);
    while (!part.empty() && part.front() == ' ') part.erase(part.begin());
    while (!part.empty() && part.back() == ' ') part.pop_back();
    if (!part.empty()) parts.push_back(part);
    start = comma + 1;
  }
  return parts;
}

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

void putIfNotEmpty(Json& object, const char* key, const std::string& value) {
  if (!value.empty()) object[key] = value;
}

void addParam(QueryPairs& out, const char* key, const std::string& value) {
  if (!value.empty()) out.emplace_back(key, value);
}

Json tcpHttpHeader(const LinkUri& uri) {
  Json request = Json::object();
  auto hosts = splitList(uri.paramOr("host"));
  if (!hosts.empty()) request["headers"] = Json{{"Host", hosts}};
  auto paths = splitList(uri.paramOr("path"));
  if (!paths.empty()) request["path"] = paths;
  return Json{{"header", Json{{"type", "http"}, {"request", request}}}};
}

}  // namespace

std::string stringMember(const Json& object, const char* key, const std::string& fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

Json streamSettingsFromLink(const LinkUri& uri, const std::string& defaultSecurity) {
  Json stream = Json::object();
  std::string type = uri.paramOr("type", "tcp");
  if (type.empty()) type = "tcp";
  const std::string host = uri.paramOr("host");
  const std::string path = uri.paramOr("path");
  const std::string headerType = uri.paramOr("headerType");
  if (type == "tcp" || type == "raw") {
    stream["network"] = type;
    if (headerType == "http") {
      stream[type == "raw" ? "rawSettings" : "tcpSettings"] = tcpHttpHeader(uri);
    } else if (!headerType.empty() && headerType != "none") {
      throw CoreError("unsupported TCP header type \"" + headerType + "\"");
    }
  } else if (type == "ws" || type == "httpupgrade") {
    stream["network"] = type;
    Json settings{{"path", path.empty() ? "/" : path}};
    putIfNotEmpty(settings, "host", host);
    stream[type == "ws" ? "wsSettings" : "httpupgradeSettings"] = settings;
  } else if (type == "grpc") {
    stream["network"] = "grpc";
    std::string mode = uri.paramOr("mode", "gun");
    if (mode != "gun" && mode != "multi" && !mode.empty()) throw CoreError("unsupported gRPC mode \"" + mode + "\"");
    Json settings{{"serviceName", uri.paramOr("serviceName", path)}, {"multiMode", mode == "multi"}};
    putIfNotEmpty(settings, "authority", uri.paramOr("authority"));
    stream["grpcSettings"] = settings;
  } else if (type == "xhttp" || type == "splithttp") {
    stream["network"] = "xhttp";
    std::string mode = uri.paramOr("mode", "auto");
    if (mode.empty()) mode = "auto";
    if (mode != "auto" && mode != "packet-up" && mode != "stream-up" && mode != "stream-one") {
      throw CoreError("unsupported XHTTP mode \"" + mode + "\"");
    }
    Json settings{{"path", path.empty() ? "/" : path}};
    putIfNotEmpty(settings, "host", host);
    settings["mode"] = mode;
    if (auto extra = uri.param("extra"); extra && !extra->empty()) {
      Json parsed = parseInputJson(*extra, "invalid XHTTP extra parameters");
      if (!parsed.is_object()) throw CoreError("invalid XHTTP extra parameters: not an object");
      settings["extra"] = parsed;
    }
    stream["xhttpSettings"] = settings;
  } else if (type == "kcp" || type == "mkcp") {
    stream["network"] = "kcp";
    stream["kcpSettings"] = Json::object();
    Json seed = Json::object();
    putIfNotEmpty(seed, "value", uri.paramOr("seed"));
    Json masks = Json::array({Json{{"type", "mkcp-legacy"}, {"settings", seed}}});
    if (!headerType.empty() && headerType != "none") {
      static const char* kHeaders[] = {"srtp", "utp", "wechat-video", "dtls", "wireguard", "dns"};
      bool known = false;
      for (const char* h : kHeaders) known = known || headerType == h;
      if (!known) throw CoreError("unsupported mKCP header type \"" + headerType + "\"");
      std::string header = headerType == "wechat-video" ? "wechat" : headerType;
      masks.push_back(Json{{"type", "mkcp-legacy"}, {"settings", Json{{"header", header}}}});
    }
    stream["finalmask"] = Json{{"udp", masks}};
  } else {
    throw CoreError("unsupported transport \"" + type + "\"");
  }

  std::string security = uri.paramOr("security", defaultSecurity);
  if (security.empty()) security = defaultSecurity;
  const std::string sni = uri.paramOr("sni", uri.paramOr("peer"));
  const std::string fp = uri.paramOr("fp");
  if (security == "tls") {
    stream["security"] = "tls";
    Json tls = Json::object();
    putIfNotEmpty(tls, "serverName", sni);
    auto alpn = splitList(uri.paramOr("alpn"));
    if (!alpn.empty()) tls["alpn"] = alpn;
    putIfNotEmpty(tls, "fingerprint", fp);
    putIfNotEmpty(tls, "pinnedPeerCertSha256", uri.paramOr("pcs"));
    putIfNotEmpty(tls, "verifyPeerCertByName", uri.paramOr("vcn"));
    putIfNotEmpty(tls, "echConfigList", uri.paramOr("ech"));
    stream["tlsSettings"] = tls;
  } else if (security == "reality") {
    stream["security"] = "reality";
    Json reality = Json::object();
    putIfNotEmpty(reality, "serverName", sni);
    reality["fingerprint"] = fp.empty() ? "chrome" : fp;
    const std::string key = uri.paramOr("pbk");
    if (key.empty()) throw CoreError("REALITY link has no public key (pbk)");
    reality["publicKey"] = key;
    putIfNotEmpty(reality, "shortId", uri.paramOr("sid"));
    putIfNotEmpty(reality, "spiderX", uri.paramOr("spx"));
    putIfNotEmpty(reality, "mldsa65Verify", uri.paramOr("pqv"));
    stream["realitySettings"] = reality;
  } else if (security != "none") {
    throw CoreError("unsupported security \"" + security + "\"");
  }
  return stream;
}

void appendStreamParams(const Json& stream, QueryPairs& out) {
  if (stream.is_null()) {
    out.emplace_back("type", "tcp");
    return;
  }
  if (!stream.is_object()) throw CoreError("streamSettings must be an object");
  std::string network = stringMember(stream, "network", "tcp");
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
    addParam(out, "pcs", joinList(tls.value("pinnedPeerCertSha256", Json())));
    addParam(out, "vcn", stringMember(tls, "verifyPeerCertByName"));
    addParam(out, "ech", stringMember(tls, "echConfigList"));
  } else if (security == "reality") {
    const Json reality = stream.value("realitySettings", Json::object());
    addParam(out, "sni", stringMember(reality, "serverName"));
    addParam(out, "fp", stringMember(reality, "fingerprint"));
    std::string key = stringMember(reality, "publicKey", stringMember(reality, "password"));
    addParam(out, "pbk", key);
    addParam(out, "sid", stringMember(reality, "shortId"));
    addParam(out, "spx", stringMember(reality, "spiderX"));
    addParam(out, "pqv", stringMember(reality, "mldsa65Verify"));
  }

  auto settingsOf = [&](const char* key) {
    auto it = stream.find(key);
    return it != stream.end() && it->is_object() ? *it : Json::object();
  };
  if (network == "tcp" || network == "raw") {
    Json settings = settingsOf(network == "raw" ? "rawSettings" : "tcpSettings");
    if (settings.empty()) settings = settingsOf(network == "raw" ? "tcpSettings" : "rawSettings");
    const Json header = settings.value("header", Json::object());
    if (stringMember(header, "type") == "http") {
      out.emplace_back("headerType", "http");
      const Json request = header.value("request", Json::object());
      const Json headers = request.value("headers", Json::object());
      addParam(out, "host", joinList(headers.is_object() ? headers.value("Host", Json()) : Json()));
      addParam(out, "path", joinList(request.value("path", Json())));
    }
  } else if (network == "ws" || network == "httpupgrade") {
    const Json settings = settingsOf(network == "ws" ? "wsSettings" : "httpupgradeSettings");
    std::string host = stringMember(settings, "host");
    if (host.empty() && settings.contains("headers") && settings["headers"].is_object()) {
      host = stringMember(settings["headers"], "Host");
    }
    addParam(out, "host", host);
    addParam(out, "path", stringMember(settings, "path"));
  } else if (network == "grpc") {
    const Json settings = settingsOf("grpcSettings");
    addParam(out, "serviceName", stringMember(settings, "serviceName"));
    addParam(out, "authority", stringMember(settings, "authority"));
    bool multi = settings.contains("multiMode") && settings["multiMode"].is_boolean() && settings["multiMode"].get<bool>();
    out.emplace_back("mode", multi ? "multi" : "gun");
  } else if (network == "xhttp") {
    Json settings = settingsOf("xhttpSettings");
    if (settings.empty()) settings = settingsOf("splithttpSettings");
    addParam(out, "host", stringMember(settings, "host"));
    addParam(out, "path", stringMember(settings, "path"));
    addParam(out, "mode", stringMember(settings, "mode", "auto"));
    if (settings.contains("extra") && settings["extra"].is_object() && !settings["extra"].empty()) {
      out.emplace_back("extra", compactJson(settings["extra"]));
    }
  } else if (network == "kcp") {
    std::string seed;
    std::string header;
    const Json kcp = settingsOf("kcpSettings");
    seed = stringMember(kcp, "seed");
    if (kcp.contains("header") && kcp["header"].is_object()) header = stringMember(kcp["header"], "type");
    const Json mask = settingsOf("finalmask");
    if (mask.contains("udp") && mask["udp"].is_array()) {
      for (const auto& item : mask["udp"]) {
        if (stringMember(item, "type") != "mkcp-legacy" || !item.contains("settings")) continue;
        const Json& s = item["settings"];
        if (seed.empty()) seed = stringMember(s, "value");
        if (header.empty()) header = stringMember(s, "header");
      }
    }
    if (header == "wechat") header = "wechat-video";
    addParam(out, "headerType", header == "none" ? std::string() : header);
    addParam(out, "seed", seed);
  } else {
    throw CoreError("transport \"" + network + "\" has no share-link form");
  }
}

}  // namespace tovik::corelib
