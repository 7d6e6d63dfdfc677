/*
 * Applies a partial change to a copy of the state and leaves the original untouched. Each field
 * has its own line here, so a field added to both structs without one would be silently ignored.
 */
#include "service/shared/event_bus/app_event_bus_state.h"

namespace tovik {

AppEventBusState AppEventBusState::copyWith(const AppEventBusStateChange& change) const {
  AppEventBusState next = *this;
  // Tests whether a value was given, not the value itself, so an explicit false is written too.
  if (change.pinging) next.pinging = *change.pinging;
  if (change.downloading) next.downloading = *change.downloading;
  if (change.appUpdateInfo) next.appUpdateInfo = change.appUpdateInfo;
  // Has to follow the assignment above, so that clearing wins when both are given.
  if (change.clearAppUpdateInfo) next.appUpdateInfo.reset();
  if (change.themeCode) next.themeCode = *change.themeCode;
  if (change.languageCode) next.languageCode = *change.languageCode;
  if (change.serverSort) next.serverSort = *change.serverSort;
  if (change.latencyDisplay) next.latencyDisplay = *change.latencyDisplay;
  if (change.connectButtonScale) next.connectButtonScale = *change.connectButtonScale;
  if (change.compactHomeLayout) next.compactHomeLayout = *change.compactHomeLayout;
  if (change.pingFailures) next.pingFailures = *change.pingFailures;
  if (change.brand) next.brand = *change.brand;
  return next;
}

}  // namespace tovik
