/*
 * Checks how host observations become what the user sees. nextConnectionView folds the previous
 * view, the observed host connection, the publish options and the latch state into a new view, and
 * several steps feed one result into the next call, so their order matters. The second half turns
 * an exception into a stable reason code, a decision on whether it needs a window, and an English
 * message.
 */
#include "service/connect/view/connection_view.h"

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "l10n/app_localizations.h"
#include "service/connect/platform/connection_platform_requirements.h"
#include "service/connect/resolver/connection_resolution_exception.h"
#include "service/connect/runtime/connection_host_exception.h"
#include "service/connect/view/connection_failure.h"

namespace tovik {
namespace {

using P = ConnectionPhase;
using F = ConnectionResolutionFailure;

// Takes the error by its concrete type, which is what a later rethrow sees and what the reason
// lookup depends on. Each call makes a new exception object, so comparing two pointers tests for
// the same error, not for equal text.
std::exception_ptr make(auto error) { return std::make_exception_ptr(error); }

// Fills only the two fields that make up a runtime's identity. Equal arguments therefore stand for
// the same runtime, and a change in either the time or the port stands for another one.
ConnectionRuntime runtimeAt(std::int64_t micros, const std::string& port = "10813") {
  ConnectionRuntime::Fields f;
  f.request.metricsPort = port;
  f.startedAt = RuntimeTime(std::chrono::microseconds(micros));
  return ConnectionRuntime(std::move(f));
}

// The runtime is left out unless asked for, even for a connected phase, since some derived values
// depend on its presence.
ConnectionView viewOf(P phase, std::optional<std::string> issue = std::nullopt, bool runtime = false) {
  ConnectionView view;
  view.phase = phase;
  view.issue = std::move(issue);
  if (runtime) view.runtime = runtimeAt(1);
  return view;
}

TEST(ConnectionView, DerivedValues) {
  const ConnectionView initial = ConnectionView::initial();
  EXPECT_EQ(initial.phase, P::disconnected);
  // Joins all the optional parts in one condition, so a single one being set fails the check.
  EXPECT_FALSE(initial.runtime || initial.traffic || initial.issue || initial.error || initial.permission);
  EXPECT_FALSE(initial.liveTraffic);

  struct Case {
    const char* name;
    ConnectionView view;
    bool canDisconnect, failed;
  };
  // In the failed phase, disconnecting is possible if a runtime is left or the stop itself failed,
  // because the core may still be running then. In the disconnected phase the issue decides about
  // failure: selectionUnavailable counts, while cancelled and selectionReset are mere notices.
  const Case cases[] = {
      {"initial", initial, false, false},
      {"connected", viewOf(P::connected), true, false},
      {"disconnected after a cancel", viewOf(P::disconnected, "cancelled"), false, false},
      {"disconnected after a selection reset", viewOf(P::disconnected, "selectionReset"), false, false},
      {"disconnected with no servers", viewOf(P::disconnected, "selectionUnavailable"), false, true},
      {"failed with a runtime", viewOf(P::failed, "startNotConfirmed", true), true, true},
      {"failed without runtime", viewOf(P::failed, "startFailed"), false, true},
      {"failed stop", viewOf(P::failed, "stopFailed"), true, true},
      {"connecting", viewOf(P::connecting), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.view.canDisconnect(), c.canDisconnect) << c.name;
    EXPECT_EQ(c.view.failed(), c.failed) << c.name;
  }
}

// Asks for the issue, error and permission of the previous view to be carried over. The cases
// below show when the observation overrides that wish.
ConnectionPublish keepResult() {
  ConnectionPublish publish;
  publish.keepResult = true;
  return publish;
}

// Marks the sample in the observation as a live one, which is what makes rates be computed from
// it.
ConnectionPublish liveTraffic() {
  ConnectionPublish publish;
  publish.liveTraffic = true;
  return publish;
}

// The two flags are independent: failedLatch acts on the phase, rateReset on the rates.
ConnectionPublishState latched(bool failed, bool rateReset) {
  ConnectionPublishState state;
  state.failedLatch = failed;
  state.rateReset = rateReset;
  return state;
}

// Walks through the rules in groups. The variables next and current are reused, so a moved or
// removed step can change the input of a later one.
TEST(ConnectionView, PublishRules) {
  const ConnectionRuntime runtime = runtimeAt(100);
  const PlatformPermissionResult waiting{PlatformPermissionKind::appleVpn,
                                         PlatformPermissionState::awaitingUserApproval, "approve"};
  const PlatformPermissionResult granted{PlatformPermissionKind::appleVpn, PlatformPermissionState::granted,
                                         std::nullopt};
  // The host reports a connection without a permission. Leaving out the second argument means that
  // no traffic was sampled, which is different from a sample of zero bytes.
  const auto connectedOn = [&](std::optional<ConnectionRuntime> r, std::optional<ConnectionTraffic> t = {}) {
    return HostConnection{VpnStatus::connected, std::move(r), std::move(t), std::nullopt};
  };

  // A connected core without a runtime record.
  ConnectionView next = nextConnectionView(ConnectionView::initial(), connectedOn(std::nullopt));
  // A missing record doesn't turn a running core into a failure; the phase stays connected and the
  // issue alone tells of it.
  EXPECT_EQ(next.phase, P::connected);
  EXPECT_EQ(next.issue, "runtimeMetadataUnavailable");

  // A refresh of an unchanged connected core keeps issue, error and permission...
  ConnectionView current = viewOf(P::connected, "selectionReset");
  current.runtime = runtime;
  current.error = make(StateError("x"));
  current.permission = granted;
  next = nextConnectionView(current, connectedOn(runtime), keepResult());
  EXPECT_EQ(next.issue, "selectionReset");
  // Compares exception pointers, so the very same error object has to be carried over.
  EXPECT_EQ(next.error, current.error);
  EXPECT_EQ(next.permission, granted);
  // ...except "runtimeUnavailable", which a successful observation drops.
  current.issue = "runtimeUnavailable";
  next = nextConnectionView(current, connectedOn(runtime), keepResult());
  EXPECT_EQ(next.issue, std::nullopt);
  // The error goes together with the issue it belonged to, otherwise it would stay behind without
  // a reason.
  EXPECT_EQ(next.error, nullptr);
  // A fresh connected observation after a failed view clears old issues.
  next = nextConnectionView(viewOf(P::failed, "startFailed"), connectedOn(runtime), keepResult());
  EXPECT_EQ(next.issue, std::nullopt);

  // A permission that holds back wins over the given issue; a granted one drops the notice.
  HostConnection held{VpnStatus::disconnected, std::nullopt, std::nullopt, waiting};
  ConnectionPublish failedStart;
  failedStart.error = make(StateError("y"));
  failedStart.issue = "startFailed";
  next = nextConnectionView(current, held, failedStart);
  // The publish options bring an error and "startFailed", yet both give way: while approval is
  // pending, the start isn't reported as failed. The runtime goes too, because the host reports
  // none.
  EXPECT_EQ(next.issue, "permissionRequired");
  EXPECT_EQ(next.error, nullptr);
  EXPECT_EQ(next.permission, waiting);
  EXPECT_FALSE(next.runtime);
  HostConnection allowed{VpnStatus::disconnected, std::nullopt, std::nullopt, granted};
  // Starts from the view of the step before, which holds permissionRequired. keepResult alone
  // would carry that notice on, so this shows that a granted permission overrides it.
  next = nextConnectionView(next, allowed, keepResult());
  EXPECT_EQ(next.issue, std::nullopt);
  EXPECT_EQ(next.permission, std::nullopt);

  // Live traffic: rates between two samples of one runtime; kept by a plain refresh.
  ConnectionView live = viewOf(P::connected);
  live.runtime = runtime;
  live.traffic = ConnectionTraffic{1000, 0, 5000, {}};
  // From 1000 to 3500 bytes between 5000 and 6000 ms gives 2500 bytes per second up, and from 0 to
  // 10 gives 10 down.
  next = nextConnectionView(live, connectedOn(runtime, ConnectionTraffic{3500, 10, 6000, {}}), liveTraffic());
  EXPECT_TRUE(next.liveTraffic);
  EXPECT_EQ(next.uplinkRate, 2500);
  EXPECT_EQ(next.downlinkRate, 10);
  // This observation has no sample and isn't marked live. The identity is unchanged, so the last
  // sample and its rates stay, and a status refresh between two samples doesn't make the display
  // drop to zero.
  const ConnectionView refreshed = nextConnectionView(next, connectedOn(runtime));
  EXPECT_TRUE(refreshed.liveTraffic);
  EXPECT_EQ(refreshed.uplinkRate, 2500);
  EXPECT_EQ(refreshed.traffic, next.traffic);
  // Another runtime identity, or the reset flag: no rates and no old sample.
  next =
      nextConnectionView(live, connectedOn(runtimeAt(100, "9"), ConnectionTraffic{3500, 10, 6000, {}}), liveTraffic());
  // The start time is the same and only the port differs, which is enough to be another runtime.
  // Subtracting counters of two different cores would give a meaningless rate.
  EXPECT_EQ(next.uplinkRate, 0);
  next = nextConnectionView(live, connectedOn(runtime, ConnectionTraffic{3500, 10, 6000, {}}), liveTraffic(),
                            latched(false, true));
  EXPECT_EQ(next.uplinkRate, 0);
  // Here the new core comes without a sample, so the old totals must disappear instead of being
  // shown under it.
  const ConnectionView otherCore = nextConnectionView(live, connectedOn(runtimeAt(200)));
  EXPECT_FALSE(otherCore.traffic);
  EXPECT_FALSE(otherCore.liveTraffic);

  // The failed latch holds the phase; traffic goes when not connected.
  next = nextConnectionView(live, HostConnection{VpnStatus::connecting, runtime, {}, {}}, {}, latched(true, false));
  // The host says connecting, but the latch wins. The runtime survives while the traffic doesn't,
  // which leaves a failed view that can still be disconnected.
  EXPECT_EQ(next.phase, P::failed);
  EXPECT_FALSE(next.traffic);
  EXPECT_TRUE(next.runtime);
}

// Errors that carry a reason or code keep it. Those without one, and a null pointer, take the
// fallback.
TEST(ConnectionFailure, ReasonOfEachError) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::string reason;
  };
  const Case cases[] = {
      {"resolution", make(ConnectionResolutionException(F::finalExitUnavailable, 1)), "finalExitUnavailable"},
      {"host", make(ConnectionHostException("stopNotConfirmed")), "stopNotConfirmed"},
      {"prepared start cancelled", make(NativePreparationCancelled()), "cancelled"},
      {"interface required",
       make(ConnectionPlatformRequirementException(ConnectionPlatformRequirementFailure::outboundInterfaceRequired)),
       "interfaceRequired"},
      {"interface gone",
       make(ConnectionPlatformRequirementException(ConnectionPlatformRequirementFailure::outboundInterfaceUnavailable)),
       "interfaceUnavailable"},
      {"application failure", make(AppFailure(FailureCategory::configuration, "xrayTestFailed")), "xrayTestFailed"},
      {"format error", make(FormatError("bad")), "changeFailed"},
      {"state error", make(StateError("bad")), "changeFailed"},
      {"no error", nullptr, "changeFailed"},
  };
  for (const Case& c : cases) EXPECT_EQ(connectionFailureReason(c.error), c.reason) << c.name;
  // The second argument replaces the default fallback "changeFailed", so a caller can name its own
  // operation.
  EXPECT_EQ(connectionFailureReason(make(FormatError("x")), "readFailed"), "readFailed");

  // Cancelling and a lack of usable servers don't call for a window. A failed start does, and so
  // does an error without a known reason.
  EXPECT_FALSE(connectionFailureNeedsWindow(make(ConnectionResolutionException(F::selectionUnavailable))));
  EXPECT_FALSE(connectionFailureNeedsWindow(make(ConnectionResolutionException(F::insufficientCandidates, 3, 1))));
  EXPECT_FALSE(connectionFailureNeedsWindow(make(ConnectionHostException("cancelled"))));
  EXPECT_TRUE(connectionFailureNeedsWindow(make(ConnectionHostException("startFailed"))));
  EXPECT_TRUE(connectionFailureNeedsWindow(make(FormatError("x"))));
}

// A message is a title, followed on a new line by the detail text where there is one to show. The
// texts are compared in full, so a changed English translation fails here too.
TEST(ConnectionFailure, EnglishMessages) {
  const AppLocalizationsEn en;
  const PlatformPermissionResult localNetwork{PlatformPermissionKind::androidLocalNetwork,
                                              PlatformPermissionState::denied, "Local network is off"};
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::optional<std::string> issue;
    std::optional<PlatformPermissionResult> permission;
    QString expected;
  };
  // The issue is looked at before the error: with a FormatError and interfaceRequired, the
  // interface text is shown and "bad" is not. An unknown issue takes the generic title but still
  // shows the error's text. The counts 3 and 1 are printed as (1/3), found before needed, and left
  // out when both are 0. For a permission, its kind picks the sentence.
  const Case cases[] = {
      {"too few of three", make(ConnectionResolutionException(F::insufficientCandidates, 3, 1)), std::nullopt,
       std::nullopt, "Not enough available servers (1/3)"},
      {"too few, count unknown", make(ConnectionResolutionException(F::insufficientCandidates, 0, 0)), std::nullopt,
       std::nullopt, "Not enough available servers"},
      {"no servers", make(ConnectionResolutionException(F::selectionUnavailable, 1)), std::nullopt, std::nullopt,
       u"No available entry servers \u00B7 Add servers"_qs},
      {"final exit", nullptr, "finalExitUnavailable", std::nullopt,
       u"VPN final exit \u00B7 No available entry servers"_qs},
      {"self reference", make(ConnectionResolutionException(F::selfReference)), std::nullopt, std::nullopt,
       "The final exit cannot also be the entry server"},
      {"host failure shows its native message", make(ConnectionHostException("nativeStatusFailed", "pipe closed")),
       std::nullopt, std::nullopt, "Temporarily unavailable\npipe closed"},
      {"start failure title", make(ConnectionHostException("startFailed", "Bad state: no TUN")), std::nullopt,
       std::nullopt, "Connection failed\nBad state: no TUN"},
      {"permission of the error",
       make(ConnectionHostException(
           "permissionRequired", std::nullopt,
           PlatformPermissionResult{PlatformPermissionKind::appleVpn, PlatformPermissionState::denied, "Denied"})),
       std::nullopt, std::nullopt, "VPN permission is required. Please retry to continue."},
      {"issue with a given permission and its message", nullptr, "permissionRequired", localNetwork,
       "Allow access to devices and services on the local network.\nLocal network is off"},
      {"the issue wins over the error", make(FormatError("bad")), "interfaceRequired", std::nullopt,
       "Choose the interface used to access the network. Required on Windows / Linux only."},
      {"unknown code takes the generic text", make(FormatError("Invalid outbound")), "somethingNew", std::nullopt,
       "failed\nInvalid outbound"},
      {"no error, no issue", nullptr, std::nullopt, std::nullopt, "failed"},
  };
  for (const Case& c : cases) {
    // No operation is given here, so the generic "failed" is the title where the reason has none
    // of its own.
    EXPECT_EQ(connectionFailureMessage(en, c.error, c.issue, std::nullopt, c.permission), c.expected) << c.name;
  }
  // A title of its own replaces the caller's operation; without one the operation is used.
  EXPECT_EQ(connectionFailureMessage(en, make(ConnectionHostException("readFailed")), std::nullopt, "Save failed"),
            "Temporarily unavailable");
  // A StateError has no title of its own, so the operation stays in front and the error's text
  // follows on the second line.
  EXPECT_EQ(connectionFailureMessage(en, make(StateError("Custom route is required")), std::nullopt, "Save failed"),
            "Save failed\nCustom route is required");
}

}  // namespace
}  // namespace tovik
