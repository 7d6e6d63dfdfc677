#include "link_uri.h"

#include "base64.h"
#include "core_error.h"

#include <cctype>

namespace tovik::corelib {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<int> parsePort(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string_view> LinkUri::param(std::string_view key) const {
  for (const auto& [k, v] : query) {
    if (k == key) return std::string_view(v);
  }
  return std::nullopt;
}

std::string_view LinkUri::paramOr(std::string_view key, std::string_view fallback) const {
  auto value = param(key);
  return value ? *value : fallback;
}

std::optional<std::string> percentDecode(std::string_view text, bool formPlus) {
  bool plain = true;
  for (char c : text) plain = plain && c != '%' && !(formPlus && c == '+');
  if (plain) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hexValue(text[i + 1]);
      int lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && formPlus) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string decodeLinkText(std::string_view text, const std::string& what) {
  auto decoded = percentDecode(text);
  if (!decoded || !isValidUtf8(*decoded)) throw CoreError("link has an invalid " + what);
  return *decoded;
}

std::string percentDecodeLenient(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

std::string linkHost(const std::string& address) {
  if (address.find(':') != std::string::npos) return "[" + address + "]";
  return address;
}

std::string buildQuery(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [k, v] : pairs) {
    out += out.empty() ? '?' : '&';
    out += k;
    out += '=';
    out += percentEncode(v);
  }
  return out;
}

LinkUri parseLinkUri(std::string_view link) {
  LinkUri uri;
  if (!isValidUtf8(link)) throw CoreError("link is not UTF-8 text");
  std::size_t schemeEnd = link.find("://");
  if (schemeEnd == std::string_view::npos || schemeEnd == 0) throw CoreError("link has no scheme");
  for (char c : link.substr(0, schemeEnd)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      throw CoreError("link has an invalid scheme");
    }
    uri.scheme += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  std::string_view rest = link.substr(schemeEnd + 3);
  if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    // A name that does not decode to UTF-8 is kept as written rather than losing the server.
    std::string name = percentDecodeLenient(rest.substr(hash + 1));
    if (isValidUtf8(name)) {
      uri.fragment = std::move(name);
    } else {
      uri.fragment = std::string(rest.substr(hash + 1));
    }
    rest = rest.substr(0, hash);
  }
  std::string_view queryText;
  if (std::size_t question = rest.find('?'); question != std::string_view::npos) {
    queryText = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  std::string_view authority = rest;
  if (std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
    authority = rest.substr(0, slash);
    uri.path = std::string(rest.substr(slash));
  }
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    uri.userInfo = std::string(authority.substr(0, at));
    authority = authority.substr(at + 1);
  }
  std::string_view hostText = authority;
  std::string_view portText;
  bool hasPort = false;
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) throw CoreError("link has an unterminated IPv6 address");
    hostText = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') throw CoreError("link has an invalid server address");
      portText = after.substr(1);
      hasPort = true;
    }
  } else if (std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    hostText = authority.substr(0, colon);
    portText = authority.substr(colon + 1);
    hasPort = true;
    if (hostText.find(':') != std::string_view::npos) throw CoreError("link has an invalid server address");
  }
  // Parts cut from UTF-8 text at ASCII delimiters are UTF-8 themselves: only decoded escapes
  // need a check.
  auto host = percentDecode(hostText);
  if (!host || (hostText.find('%') != std::string_view::npos && !isValidUtf8(*host))) {
    throw CoreError("link has an invalid server address");
  }
  uri.host = std::move(*host);
  if (hasPort) {
    uri.port = parsePort(portText);
    if (!uri.port) throw CoreError("link has an invalid port");
  }
  uri.query.reserve(8);
  while (!queryText.empty()) {
    std::size_t amp = queryText.find('&');
    std::string_view pair = queryText.substr(0, amp);
    queryText = amp == std::string_view::npos ? std::string_view{} : queryText.substr(amp + 1);
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    std::string_view key = pair.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    auto k = percentDecode(key, true);
    auto v = percentDecode(value, true);
    if (!k || !v || (key.find('%') != std::string_view::npos && !isValidUtf8(*k)) ||
        (value.find('%') != std::string_view::npos && !isValidUtf8(*v))) {
      throw CoreError("link has an invalid query escape");
    }
    uri.query.emplace_back(std::move(*k), std::move(*v));
  }
  return uri;
}

}  // namespace tovik::corelib
