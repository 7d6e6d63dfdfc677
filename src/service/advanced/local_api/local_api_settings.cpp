/*
 * Validates, serialises and creates the local API settings. fromJson returns a complete value or
 * throws one fixed error, so settings read through it have a port in range and, when enabled, a
 * well-formed token. newToken makes strings that pass that same check, and toJson writes the three
 * keys fromJson requires.
 */
#include "service/advanced/local_api/local_api_settings.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <algorithm>

#include "core/errors/errors.h"

namespace tovik {
namespace {

bool isTokenCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string LocalApiSettings::endpoint() const { return "http://127.0.0.1:" + std::to_string(port); }

Json LocalApiSettings::toJson() const { return Json::object({{"enabled", enabled}, {"port", port}, {"token", token}}); }

LocalApiSettings LocalApiSettings::fromJson(const Json& json) {
  const auto invalid = [] { return FormatError("Invalid local API settings"); };
  if (!json.is_object()) throw invalid();
  const auto enabled = json.find("enabled");
  const auto port = json.find("port");
  const auto token = json.find("token");
  if (enabled == json.end() || !enabled->is_boolean()) throw invalid();
  if (port == json.end() || !port->is_number_integer()) throw invalid();
  if (token == json.end() || !token->is_string()) throw invalid();
  // Range-checked as 64 bits before narrowing to int: 4294968320 would otherwise wrap to 1024 and
  // pass.
  const auto portValue = port->get<std::int64_t>();
  if (portValue < kMinPort || portValue > kMaxPort) throw invalid();
  LocalApiSettings settings;
  settings.enabled = enabled->get<bool>();
  settings.port = static_cast<int>(portValue);
  settings.token = token->get<std::string>();
  if (!settings.token.empty() && (settings.token.size() != kTokenLength ||
                                  !std::all_of(settings.token.begin(), settings.token.end(), isTokenCharacter))) {
    throw invalid();
  }
  // An empty token got past the form check above; it is acceptable only while the API is disabled.
  if (settings.enabled && settings.token.empty()) throw invalid();
  return settings;
}

std::string LocalApiSettings::newToken() {
  // 32 bytes encode to 43 characters without padding, which must stay equal to kTokenLength or
  // fromJson refuses new tokens.
  QByteArray bytes(32, Qt::Uninitialized);
  QRandomGenerator* secure = QRandomGenerator::system();
  for (char& byte : bytes) byte = static_cast<char>(secure->bounded(256));
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

}  // namespace tovik
