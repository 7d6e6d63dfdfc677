#pragma once

// The stored settings of the local API: whether it listens, its port on 127.0.0.1 and the
// bearer token clients present. The token is a credential: it is never logged and never part
// of a failure text.

#include <string>

#include "core/tools/json.h"

namespace tovik {

struct LocalApiSettings {
  static constexpr int kDefaultPort = 18587;
  static constexpr int kMinPort = 1024;
  static constexpr int kMaxPort = 65535;
  static constexpr std::size_t kTokenLength = 43;

  bool enabled = false;
  int port = kDefaultPort;
  std::string token;  // empty, or 43 characters of the URL-safe Base64 alphabet

  bool operator==(const LocalApiSettings&) const = default;

  // "http://127.0.0.1:<port>", what a user copies into a client.
  std::string endpoint() const;

  // {"enabled", "port", "token"} in that order.
  Json toJson() const;
  // Fails with FormatError "Invalid local API settings" for wrong types, a port outside 1024 to
  // 65535, a token that is not empty and not 43 URL-safe Base64 characters, or enabled settings
  // without a token.
  static LocalApiSettings fromJson(const Json& json);

  // 32 bytes from the system's secure random source, URL-safe Base64 without padding.
  static std::string newToken();
};

}  // namespace tovik
