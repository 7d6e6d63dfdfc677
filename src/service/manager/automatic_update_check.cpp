#include "service/manager/automatic_update_check.h"
#include "core/errors/handled_failure_log.h"

namespace tovik {

namespace {

QCoro::Task<void> runCheck(const AutomaticUpdateCheck& check) {
  if (!co_await check.shouldRunAutomaticCheck()) co_return;
  co_await check.recordAutomaticCheck();
  const AutomaticUpdateCheck::Outcome result = co_await check.checkForUpdate();
  if (result.upToDate) {
    check.publish(std::nullopt);
  } else if (result.info) {
    // A release the user skipped or was reminded of lately clears the notice.
    check.publish(check.shouldShowAutomaticReminder(*result.info) ? result.info : std::nullopt);
  }
}

}  // namespace

QCoro::Task<void> runAutomaticUpdateCheck(AutomaticUpdateCheck check) {
  try {
    co_await runCheck(check);
  } catch (...) {
    // The automatic check never reports a failure to the user.
    logHandledFailure("Automatic update check");
  }
}

}  // namespace tovik
