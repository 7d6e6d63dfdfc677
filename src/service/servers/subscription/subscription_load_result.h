#pragma once

// One subscription load's outcome: the rows to store with the provider's metadata, user
// information and logo, or the failure code with its cause.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "core/db/core_config_row.h"
#include "core/db/subscription_enums.h"
#include "service/servers/subscription/subscription_meta.h"
#include "service/servers/subscription/subscription_results.h"
#include "service/servers/subscription/subscription_user_info.h"

namespace tovik {

struct SubscriptionLoadResult {
  SubscriptionUpdateResult result = SubscriptionUpdateResult::success;
  std::vector<CoreConfigCompanion> rows;  // empty on failure
  std::exception_ptr error;
  std::optional<SubscriptionUserInfo> userInfo;
  std::optional<SubscriptionMeta> meta;
  std::optional<QByteArray> logo;
  SubscriptionMode mode = SubscriptionMode::appManaged;
  bool convertedToOrdinary = false;  // a provider panel answered with share text

  static SubscriptionLoadResult failure(SubscriptionUpdateResult code, std::exception_ptr error = nullptr);

  // Rows of the type the mode offers.
  std::int64_t count() const;
  // success, at least one counted row, and every row an "outbound" or a "Remnawave" row.
  bool hasUsableRows() const;
  // hasUsableRows, and the load was converted, or no mode is asked for, or it is this mode.
  bool usableFor(const std::optional<QString>& modeName) const;
};

}  // namespace tovik
