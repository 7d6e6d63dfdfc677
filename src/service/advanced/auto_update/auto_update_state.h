#pragma once

// The user's choices for automatic updates of subscriptions and routing data, stored in the
// preference "app2.autoUpdate" as a JSON object with the intervals in hours.

#include <QCoroTask>
#include <QString>
#include <cstdint>

namespace tovik {

class AppLocalizations;
class PreferencesKey;

enum class AutoUpdateInterval { oneDay, threeDays, oneWeek };

std::int64_t autoUpdateIntervalHours(AutoUpdateInterval interval);
// The member with exactly that many hours, else threeDays.
AutoUpdateInterval autoUpdateIntervalFromInt(std::int64_t hours);
QString autoUpdateIntervalLabel(const AppLocalizations& l10n, AutoUpdateInterval interval);

struct AutoUpdateState {
  bool subscriptionEnabled = true;
  AutoUpdateInterval subscriptionInterval = AutoUpdateInterval::threeDays;
  bool geoDataEnabled = true;
  AutoUpdateInterval geoDataInterval = AutoUpdateInterval::threeDays;

  // Replaces the fields present in the stored object. A member of the wrong type fails the
  // read with a FormatError and changes nothing.
  QCoro::Task<void> readFromPreferences(PreferencesKey& preferences);
  QCoro::Task<void> saveToPreferences(PreferencesKey& preferences) const;

  bool operator==(const AutoUpdateState&) const = default;
};

}  // namespace tovik
