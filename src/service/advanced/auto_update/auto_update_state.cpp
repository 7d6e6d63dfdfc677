/*
 * Converts the automatic update choices between memory and a JSON object in the preferences, with
 * the intervals written as hours. Reading checks each member as it goes and assigns the state only
 * at the end, while saving writes all four members. Hours that match no interval become three
 * days, so an odd stored number never fails the read.
 */
#include "service/advanced/auto_update/auto_update_state.h"

#include <cmath>

#include "core/errors/errors.h"
#include "core/preferences/preferences_key.h"
#include "l10n/app_localizations.h"

namespace tovik {

std::int64_t autoUpdateIntervalHours(AutoUpdateInterval interval) {
  switch (interval) {
    case AutoUpdateInterval::oneDay: return 24;
    case AutoUpdateInterval::threeDays: return 72;
    case AutoUpdateInterval::oneWeek: return 168;
  }
  // Reached only by a value outside the enumeration; 72 matches the three-day default.
  return 72;
}

AutoUpdateInterval autoUpdateIntervalFromInt(std::int64_t hours) {
  for (AutoUpdateInterval interval :
       {AutoUpdateInterval::oneDay, AutoUpdateInterval::threeDays, AutoUpdateInterval::oneWeek}) {
    // The match is exact: 168 gives oneWeek, while 48 matches nothing and falls through to
    // threeDays.
    if (autoUpdateIntervalHours(interval) == hours) return interval;
  }
  return AutoUpdateInterval::threeDays;
}

QString autoUpdateIntervalLabel(const AppLocalizations& l10n, AutoUpdateInterval interval) {
  switch (interval) {
    case AutoUpdateInterval::oneDay: return l10n.autoUpdatePageIntervalOneDay();
    case AutoUpdateInterval::threeDays: return l10n.autoUpdatePageIntervalThreeDays();
    case AutoUpdateInterval::oneWeek: return l10n.autoUpdatePageIntervalOneWeek();
  }
  return {};
}

namespace {

// An absent key keeps the current value, but a stored null is present and not a boolean, so it
// throws.
bool readFlag(const Json& object, const char* key, bool current) {
  if (!object.contains(key)) return current;
  const Json& value = object.at(key);
  if (!value.is_boolean()) throw FormatError(std::string("Automatic update setting \"") + key + "\" must be a boolean");
  return value.get<bool>();
}

AutoUpdateInterval readInterval(const Json& object, const char* key, AutoUpdateInterval current) {
  if (!object.contains(key)) return current;
  const Json& value = object.at(key);
  if (!value.is_number()) throw FormatError(std::string("Automatic update setting \"") + key + "\" must be a number");
  // A fraction is dropped, so 24.9 becomes 24 and gives oneDay. Infinities, NaN and huge values
  // are sorted out before the cast, which is undefined for a double that does not fit the integer
  // type.
  if (value.is_number_float()) {
    const double hours = value.get<double>();
    // Cut towards zero; a value beyond any interval simply names none of them.
    if (!std::isfinite(hours) || std::fabs(hours) > 1e15) return AutoUpdateInterval::threeDays;
    return autoUpdateIntervalFromInt(static_cast<std::int64_t>(std::trunc(hours)));
  }
  // Read as a signed number, a value above INT64_MAX would not keep its size, so it is answered
  // before the conversion.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) {
    return AutoUpdateInterval::threeDays;
  }
  return autoUpdateIntervalFromInt(value.get<std::int64_t>());
}

}  // namespace

QCoro::Task<void> AutoUpdateState::readFromPreferences(PreferencesKey& preferences) {
  const std::optional<Json> stored = co_await preferences.readAutoUpdate();
  // empty() also holds for null, {} and [], which therefore leave the state alone; any other value
  // that is not an object fails below.
  if (!stored || stored->empty()) co_return;
  if (!stored->is_object()) throw FormatError("Automatic update settings must be an object");
  // The members are read into a copy, because a later one may still throw after earlier ones were
  // accepted.
  AutoUpdateState next = *this;
  next.subscriptionEnabled = readFlag(*stored, "subscriptionEnabled", subscriptionEnabled);
  next.subscriptionInterval = readInterval(*stored, "subscriptionInterval", subscriptionInterval);
  next.geoDataEnabled = readFlag(*stored, "geoDataEnabled", geoDataEnabled);
  next.geoDataInterval = readInterval(*stored, "geoDataInterval", geoDataInterval);
  *this = next;
}

QCoro::Task<void> AutoUpdateState::saveToPreferences(PreferencesKey& preferences) const {
  Json object = Json::object();
  object["subscriptionEnabled"] = subscriptionEnabled;
  object["subscriptionInterval"] = autoUpdateIntervalHours(subscriptionInterval);
  object["geoDataEnabled"] = geoDataEnabled;
  object["geoDataInterval"] = autoUpdateIntervalHours(geoDataInterval);
  co_await preferences.saveAutoUpdate(std::move(object));
}

}  // namespace tovik
