/*
 * Builds failed loads and decides whether a load's rows can be stored. The mode selects which row
 * type counts; the other known type may be present but does not make a load usable by itself.
 */
#include "service/servers/subscription/subscription_load_result.h"

#include "service/servers/subscription/subscription_configuration_reader.h"

namespace tovik {

SubscriptionLoadResult SubscriptionLoadResult::failure(SubscriptionUpdateResult code, std::exception_ptr error) {
  SubscriptionLoadResult load;
  load.result = code;
  load.error = std::move(error);
  return load;
}

std::int64_t SubscriptionLoadResult::count() const { return SubscriptionRows::count(rows, mode); }

bool SubscriptionLoadResult::hasUsableRows() const {
  if (result != SubscriptionUpdateResult::success) return false;
  // One pass for the types and the count: a large subscription has a hundred thousand rows, and
  // this runs on the window's thread.
  const QString& counted =
      mode == SubscriptionMode::providerManaged ? SubscriptionRows::kProvider : SubscriptionRows::kOutbound;
  const QString& other =
      mode == SubscriptionMode::providerManaged ? SubscriptionRows::kOutbound : SubscriptionRows::kProvider;
  bool counts = false;
  for (const auto& row : rows) {
    // A row without a type, or with an unknown one, rejects the whole load, even after counted
    // rows were found.
    if (!row.type.present()) return false;
    const QString& type = row.type.value();
    if (type == counted) {
      counts = true;
    } else if (type != other) {
      return false;
    }
  }
  return counts;
}

bool SubscriptionLoadResult::usableFor(const std::optional<QString>& modeName) const {
  // A converted load passes whatever mode is asked for, because its rows no longer follow the
  // panel's format.
  return hasUsableRows() && (convertedToOrdinary || !modeName || *modeName == subscriptionModeName(mode));
}

}  // namespace tovik
