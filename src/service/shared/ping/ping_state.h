#pragma once

// The latency-test settings: the probe preset (or a custom probe URL) and the time-out, kept
// in one preference.

#include <QCoroTask>
#include <QString>
#include <optional>
#include <string>

namespace tovik {

class PreferencesKey;

enum class PingUrl { cloudflare, google, custom };

// The identifier a preset is stored and labelled by.
QString pingUrlIdentifier(PingUrl url);
// The probe URL of a preset; empty for custom (the user's URL is used).
std::string pingUrlProbe(PingUrl url);
// The preset whose identifier equals the text exactly, or none.
std::optional<PingUrl> pingUrlFromString(const QString& text);
// An http or https URL with a host.
bool isValidCustomUrl(const QString& text);

struct PingState {
  static constexpr double kMinTimeout = 3;
  static constexpr double kMaxTimeout = 8;

  double timeout = 5;  // seconds
  PingUrl url = PingUrl::cloudflare;
  QString customUrl;

  // Overlays the stored settings. A stored value of the wrong JSON type fails (FormatError).
  QCoro::Task<void> readFromPreferences(PreferencesKey& preferences);
  QCoro::Task<void> saveToPreferences(PreferencesKey& preferences) const;
  // The URL the probes fetch.
  std::string probeUrl() const;
};

}  // namespace tovik
