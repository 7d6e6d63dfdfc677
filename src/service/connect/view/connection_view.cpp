/*
 * Computes each published connection view from the previous view, a native observation and the
 * values of the publish. nextConnectionView first settles issue, error and permission, then
 * decides whether the runtime is still the same, and from that which traffic and rates may carry
 * over. It changes no state of its own, so the failed latch and rate reset have to be passed in.
 */
#include "service/connect/view/connection_view.h"

namespace tovik {
namespace {

bool holdsBack(const std::optional<PlatformPermissionResult>& permission) {
  if (!permission) return false;
  switch (permission->state) {
    case PlatformPermissionState::notDetermined:
    case PlatformPermissionState::awaitingUserApproval:
    case PlatformPermissionState::denied: return true;
    default: return false;
  }
}

// Two absent runtimes do not count as the same, so nothing is carried over without a known
// identity.
bool sameIdentity(const std::optional<ConnectionRuntime>& a, const std::optional<ConnectionRuntime>& b) {
  return a && b && a->identity() == b->identity();
}

}  // namespace

std::string_view connectionPhaseName(ConnectionPhase phase) {
  switch (phase) {
    case ConnectionPhase::preparing: return "preparing";
    case ConnectionPhase::connecting: return "connecting";
    case ConnectionPhase::connected: return "connected";
    case ConnectionPhase::disconnecting: return "disconnecting";
    case ConnectionPhase::disconnected: return "disconnected";
    case ConnectionPhase::failed: return "failed";
  }
  return {};
}

ConnectionPhase connectionPhaseOf(VpnStatus status) {
  switch (status) {
    case VpnStatus::disconnecting: return ConnectionPhase::disconnecting;
    case VpnStatus::disconnected: return ConnectionPhase::disconnected;
    case VpnStatus::connecting: return ConnectionPhase::connecting;
    case VpnStatus::connected: return ConnectionPhase::connected;
  }
  return ConnectionPhase::disconnected;
}

bool ConnectionView::canDisconnect() const {
  if (phase == ConnectionPhase::connected) return true;
  if (phase == ConnectionPhase::failed) return runtime.has_value() || issue == "stopFailed";
  return false;
}

bool ConnectionView::failed() const {
  if (phase == ConnectionPhase::failed) return true;
  return issue && *issue != "cancelled" && *issue != "selectionReset";
}

ConnectionView nextConnectionView(const ConnectionView& current, const HostConnection& observation,
                                  ConnectionPublish publish, ConnectionPublishState state) {
  std::exception_ptr error = publish.error;
  std::optional<std::string> issue = publish.issue;
  std::optional<PlatformPermissionResult> permission = publish.permission;
  // A permission that still blocks replaces the publish's own issue and drops its error, so the
  // user sees the step to take first.
  if (holdsBack(observation.permission)) {
    permission = observation.permission;
    error = nullptr;
    issue = "permissionRequired";
  }
  const bool connected = observation.observedStatus == VpnStatus::connected;

  if (publish.keepResult) {
    // A granted permission drops the old permission notice.
    const bool grantedAfterNotice =
        observation.permission && !holdsBack(observation.permission) && current.issue == "permissionRequired";
    // Old results are not carried into a new connection: moving from failed to connected drops the
    // earlier issue, while a refresh during connected keeps it.
    if (!grantedAfterNotice && (!connected || current.phase == ConnectionPhase::connected)) {
      if (!issue && current.issue != "runtimeUnavailable") issue = current.issue;
      // An error travels only with its own issue. If the publish brings a different issue, or
      // "runtimeUnavailable" was just dropped, the old error would explain the wrong thing.
      if (issue == current.issue && !error) error = current.error;
      if (!permission) permission = current.permission;
    }
  }

  const bool sameRuntime =
      connected && current.phase == ConnectionPhase::connected && sameIdentity(observation.runtime, current.runtime);
  // A publish without a live sample keeps the last rates for the same runtime, so they do not fall
  // to zero between samples.
  const bool keepLive = !publish.liveTraffic && sameRuntime && current.liveTraffic;

  ConnectionView next;
  if (connected) {
    if (observation.traffic) {
      next.traffic = observation.traffic;
    } else if (sameRuntime) {
      // Totals from another runtime would be wrong here, so the last sample is reused only when
      // the identity matches.
      next.traffic = current.traffic;
    }
  }
  if (publish.liveTraffic) {
    // Must read current.traffic, the previous sample, and not next.traffic, which may already hold
    // the new one.
    const TrafficRates rates = trafficRates(current.traffic, observation.traffic, sameRuntime, state.rateReset);
    next.uplinkRate = rates.uplink;
    next.downlinkRate = rates.downlink;
  } else if (keepLive) {
    next.uplinkRate = current.uplinkRate;
    next.downlinkRate = current.downlinkRate;
  }
  // The latch overrides only the phase. The runtime below follows the native status, so a failed
  // view can still hold one and be disconnected.
  next.phase = state.failedLatch ? ConnectionPhase::failed : connectionPhaseOf(observation.observedStatus);
  if (observation.observedStatus != VpnStatus::disconnected) next.runtime = observation.runtime;
  next.liveTraffic = connected && (keepLive || (publish.liveTraffic && observation.traffic));
  // Comes after the carry-over, so it fills only an empty issue and does not hide an earlier
  // reason.
  if (!issue && connected && !observation.runtime) issue = "runtimeMetadataUnavailable";
  next.issue = std::move(issue);
  next.error = error;
  next.permission = std::move(permission);
  return next;
}

}  // namespace tovik
