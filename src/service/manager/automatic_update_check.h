#pragma once

// The update check the service manager starts after the services are up, without waiting for
// it. It records the time before it touches the network and never reports a failure. The
// update service hands in its operations.

#include <QCoroTask>
#include <functional>
#include <optional>

#include "service/shared/event_bus/app_update_info.h"

namespace tovik {

struct AutomaticUpdateCheck {
  // What one check found: up to date, or the newer release (none when the check failed).
  struct Outcome {
    bool upToDate = false;
    std::optional<AppUpdateInfo> info;
  };

  std::function<QCoro::Task<bool>()> shouldRunAutomaticCheck;
  std::function<QCoro::Task<void>()> recordAutomaticCheck;
  std::function<QCoro::Task<Outcome>()> checkForUpdate;
  std::function<bool(const AppUpdateInfo&)> shouldShowAutomaticReminder;
  // The event bus's update information.
  std::function<void(std::optional<AppUpdateInfo>)> publish;
};

// Runs one automatic check; every failure is swallowed.
QCoro::Task<void> runAutomaticUpdateCheck(AutomaticUpdateCheck check);

}  // namespace tovik
