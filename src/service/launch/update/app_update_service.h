#pragma once

// The update check: compares the running version with the newest release of the project's
// release feed, at most once in 24 hours when run automatically, and publishes a newer
// release on the event bus. It downloads nothing but the release description and installs
// nothing.

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "core/tools/json.h"
#include "service/shared/event_bus/app_update_info.h"

namespace tovik {

class AppEventBus;
class PreferencesKey;

enum class AppUpdateCheckStatus { upToDate, available, failed };

struct AppUpdateCheckResult {
  AppUpdateCheckStatus status = AppUpdateCheckStatus::failed;
  std::optional<AppUpdateInfo> info;  // with available
  std::exception_ptr error;           // with failed, when an error was thrown
};

class AppUpdateService {
 public:
  struct Dependencies {
    // Default: the process-wide preferences.
    std::function<PreferencesKey&()> preferences;
    // The release feed's JSON object, or nothing for an empty reply; default: the shared
    // download client (HTTPS only; its feed address is a setting of the client).
    std::function<QCoro::Task<std::optional<Json>>()> fetchFeed;
    // Default: the application's event bus, when one exists.
    std::function<AppEventBus*()> eventBus;
    // The running application's version; default: the package information.
    std::function<QString()> currentVersion;
    // Default: the current local time.
    std::function<QDateTime()> now;
    // The code-hosting service's web host, for the release page when the feed names none.
    QString webHost = QStringLiteral("github.com");
  };

  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static AppUpdateService& instance();
  static void setInstance(std::shared_ptr<AppUpdateService> service);

  AppUpdateService();
  explicit AppUpdateService(Dependencies dependencies);

  // Never fails: every failure is logged and gives the status failed.
  QCoro::Task<AppUpdateCheckResult> checkForUpdate();
  // True without a stored last check, or when at least 24 hours have passed since it.
  QCoro::Task<bool> shouldRunAutomaticCheck();
  QCoro::Task<void> recordAutomaticCheck();
  // False exactly when the stored skipped version is this version's text.
  QCoro::Task<bool> shouldShowAutomaticReminder(AppUpdateInfo info);

  // The background check at the end of the service start: gated by the 24 hours (recorded
  // before the check, so a failed check also waits), then publishes or clears the event bus's
  // update information. Never fails.
  QCoro::Task<void> runAutomaticCheck();

 private:
  QCoro::Task<std::optional<Json>> fetchTracked();

  Dependencies deps_;
};

}  // namespace tovik
