#pragma once

// The parts of a share link ("scheme://user@host:port/path?query#fragment"), split the way
// share links are written rather than by a general URI grammar: hosts may be IPv6 literals in
// brackets, user information may hold any escaped text, and the query is form-encoded.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::corelib {

struct LinkUri {
  std::string scheme;  // lower case
  std::optional<std::string> userInfo;  // raw, still percent-encoded
  std::string host;  // brackets of an IPv6 literal removed, percent-decoded
  std::optional<int> port;
  std::string path;  // raw
  std::vector<std::pair<std::string, std::string>> query;  // decoded
  std::optional<std::string> fragment;  // decoded

  // The first value under the key, or nothing. Views into this link (or into the fallback).
  std::optional<std::string_view> param(std::string_view key) const;
  std::string_view paramOr(std::string_view key, std::string_view fallback = {}) const;
};

// Fails with CoreError on a missing scheme, an invalid port or an unterminated IPv6 literal.
LinkUri parseLinkUri(std::string_view link);

// Strict percent decoding: nothing on a bad escape. formPlus turns "+" into a blank.
std::optional<std::string> percentDecode(std::string_view text, bool formPlus = false);
// Strict percent decoding to UTF-8 text; CoreError "link has an invalid <what>" otherwise.
std::string decodeLinkText(std::string_view text, const std::string& what);
// Decodes what it can and keeps malformed escapes as written (for display names).
std::string percentDecodeLenient(std::string_view text);
// Escapes everything but the unreserved characters of RFC 3986.
std::string percentEncode(std::string_view text);

// Host as written in a link: IPv6 literals get brackets.
std::string linkHost(const std::string& address);

// Builds "?k=v&k=v" (empty when there are no pairs), values escaped.
std::string buildQuery(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace tovik::corelib
