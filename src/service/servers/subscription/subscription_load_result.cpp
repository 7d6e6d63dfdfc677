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
  if (result != SubscriptionUpdateResult::success || count() < 1) return false;
  for (const auto& row : rows) {
    if (!row.type.present()) return false;
    if (row.type.value() != SubscriptionRows::kOutbound && row.type.value() != SubscriptionRows::kProvider)
      return false;
  }
  return true;
}

bool SubscriptionLoadResult::usableFor(const std::optional<QString>& modeName) const {
  return hasUsableRows() && (convertedToOrdinary || !modeName || *modeName == subscriptionModeName(mode));
}

}  // namespace tovik
