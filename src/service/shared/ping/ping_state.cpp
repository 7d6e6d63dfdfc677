/*
 * Converts the latency-test settings to and from their stored form and yields the URL that the
 * probes fetch. Reading overlays the stored object on the current values one member at a time,
 * then replaces the custom choice when its URL is unusable. Saving writes the preset as its
 * identifier text, so pingUrlIdentifier and pingUrlFromString have to stay each other's inverse.
 */
#include "service/shared/ping/ping_state.h"

#include <QUrl>
#include <algorithm>

#include "core/errors/errors.h"
#include "core/preferences/preferences_key.h"

namespace tovik {

QString pingUrlIdentifier(PingUrl url) {
  switch (url) {
    case PingUrl::cloudflare: return QStringLiteral("Cloudflare");
    case PingUrl::google: return QStringLiteral("Google");
    case PingUrl::custom: break;
  }
  return QStringLiteral("custom");
}

std::string pingUrlProbe(PingUrl url) {
  switch (url) {
    case PingUrl::cloudflare: return "https://cp.cloudflare.com/";
    case PingUrl::google: return "https://www.google.com/generate_204";
    case PingUrl::custom: break;
  }
  return {};
}

// Tries each listed enumerator, so a new preset must be added to this list or its stored
// identifier is not recognised. The case counts: "Google" is found, "google" is not.
std::optional<PingUrl> pingUrlFromString(const QString& text) {
  for (PingUrl url : {PingUrl::cloudflare, PingUrl::google, PingUrl::custom}) {
    if (pingUrlIdentifier(url) == text) return url;
  }
  return std::nullopt;
}

bool isValidCustomUrl(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

namespace {

// A member that is present and not null; another JSON type than expected fails the read.
const Json* member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

QString text(const Json& value, const char* key) {
  if (!value.is_string()) throw FormatError(std::string("app2.pingState ") + key + " must be a string");
  return QString::fromStdString(value.get<std::string>());
}

}  // namespace

QCoro::Task<void> PingState::readFromPreferences(PreferencesKey& preferences) {
  const std::optional<Json> stored = co_await preferences.readPingState();
  if (!stored || stored->empty()) co_return;
  if (const Json* value = member(*stored, "timeout")) {
    if (!value->is_number()) throw FormatError("app2.pingState timeout must be a number");
    // A number out of range is pulled to the nearer limit and not refused: 20 becomes 8, 1 becomes
    // 3.
    timeout = std::clamp(value->get<double>(), kMinTimeout, kMaxTimeout);
  }
  if (const Json* value = member(*stored, "url")) {
    const QString identifier = text(*value, "url");
    if (!identifier.isEmpty()) {
      // An unknown identifier leaves the current preset as it is and does not fail the read.
      if (const auto preset = pingUrlFromString(identifier)) url = *preset;
    }
  }
  if (const Json* value = member(*stored, "customUrl")) {
    const QString custom = text(*value, "customUrl");
    if (!custom.isEmpty()) customUrl = custom;
  }
  // Comes last because it needs both the choice and the URL: "custom" with the text "abc" ends as
  // cloudflare, while customUrl keeps its text.
  if (url == PingUrl::custom && !isValidCustomUrl(customUrl)) url = PingUrl::cloudflare;
}

QCoro::Task<void> PingState::saveToPreferences(PreferencesKey& preferences) const {
  Json object = Json::object();
  object["timeout"] = static_cast<double>(timeout);
  object["url"] = pingUrlIdentifier(url).toStdString();
  object["customUrl"] = customUrl.toStdString();
  co_await preferences.savePingState(std::move(object));
}

std::string PingState::probeUrl() const { return url == PingUrl::custom ? customUrl.toStdString() : pingUrlProbe(url); }

}  // namespace tovik
