/*
 * Awaits each launch step before starting the next, so an exception from one skips the rest and
 * reaches the caller in place of a destination.
 */
#include "service/manager/launch_bootstrap_service.h"

#include "core/preferences/preferences_key.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

QCoro::Task<LaunchDestination> LaunchBootstrapService::resolveDestination() {
  co_await bus_.asyncInitTheme(branding_);
  if (!co_await preferences_.readPrivacyAccepted()) co_await preferences_.savePrivacyAccepted();
  if (co_await preferences_.readFirstRun()) co_await preferences_.saveFirstRun();
  co_await preferences_.readOrCreateHwid();
  co_return LaunchDestination::connect;
}

}  // namespace tovik
