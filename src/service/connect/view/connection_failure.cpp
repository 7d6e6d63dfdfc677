/*
 * Turns a connection error or issue code into text for the user. The error's type first gives a
 * reason code, the code then selects a title, and the title goes with a detail taken from the
 * error or the permission to the shared failure formatter. A reason without a title falls back to
 * that formatter with the original error and operation.
 */
#include "service/connect/view/connection_failure.h"

#include <stdexcept>

#include "core/errors/app_failure.h"
#include "service/connect/platform/connection_platform_requirements.h"
#include "service/connect/resolver/connection_resolution_exception.h"
#include "service/connect/runtime/connection_host_exception.h"
#include "service/connect/view/connection_view.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {
namespace {

QString joined(const QString& first, const QString& second) { return first + QStringLiteral(" \u00B7 ") + second; }

// Tests an exception pointer for type E by rethrowing it, the standard way to reach the object
// inside. The match is copied into the caller's holder, and the returned pointer refers to that
// copy, so it is valid only while the holder lives and is not reassigned. A class derived from E
// is copied as a plain E.
template <typename E>
const E* as(const std::exception_ptr& error, std::optional<E>& holder) {
  if (!error) return nullptr;
  try {
    std::rethrow_exception(error);
  } catch (const E& e) {
    holder.emplace(e);
    return &*holder;
  } catch (...) {
    return nullptr;  // another kind of failure
  }
}

std::optional<QString> titleFor(const AppLocalizations& l10n, const std::string& reason,
                                const std::exception_ptr& error,
                                const std::optional<PlatformPermissionResult>& permission) {
  if (reason == "selectionUnavailable") return joined(l10n.prototypeNoAvailableEntries(), l10n.prototypeAddServers());
  if (reason == "insufficientCandidates") {
    QString title = l10n.prototypeNotEnoughServers();
    std::optional<ConnectionResolutionException> resolution;
    // The counts come only from a resolution error. With 1 server available and 3 required the
    // title ends in " (1/3)"; with just an issue code it stays without numbers.
    if (as(error, resolution) && resolution->required() >= 1) {
      title += QStringLiteral(" (%1/%2)").arg(resolution->available()).arg(resolution->required());
    }
    return title;
  }
  if (reason == "finalExitUnavailable") return joined(l10n.prototypeVpnFinalExit(), l10n.prototypeNoAvailableEntries());
  if (reason == "selfReference") return l10n.prototypeFinalExitEntryConflict();
  if (reason == "invalidSettings") return l10n.prototypeChooseNamedRoute();
  if (reason == "permissionRequired") {
    // Without permission details the kind is none, which leads to the general VPN permission text.
    const auto kind = permission ? permission->kind : PlatformPermissionKind::none;
    if (kind == PlatformPermissionKind::androidLocalNetwork) return l10n.prototypeAllowLocalNetworkHint();
    if (kind == PlatformPermissionKind::macosSystemExtension) return l10n.systemExtensionApprovalHint();
    return l10n.prototypeVpnPermissionRequired();
  }
  if (reason == "interfaceRequired" || reason == "interfaceUnavailable") return l10n.prototypeChooseInterfaceNotice();
  if (reason == kConnectionLost) return l10n.connectionEndedUnexpectedly();
  if (reason == "readFailed" || reason == "runtimeUnavailable" || reason == "nativeStatusFailed") {
    return l10n.prototypeTemporarilyUnavailable();
  }
  // Codes not listed above are looked up among the native operation failures.
  return nativeOperationFailureTitle(l10n, reason);
}

}  // namespace

// The order of the handlers matters: AppFailure comes after the more specific types, because a
// type derived from it would otherwise be caught there and lose its own reason.
std::string connectionFailureReason(const std::exception_ptr& error, const std::string& fallback) {
  if (!error) return fallback;
  try {
    std::rethrow_exception(error);
  } catch (const ConnectionResolutionException& e) {
    return std::string(connectionResolutionFailureName(e.failure()));
  } catch (const ConnectionHostException& e) {
    return e.reason();
  } catch (const ConnectionPlatformRequirementException& e) {
    return e.reason();
  } catch (const AppFailure& e) {
    return e.code();
  } catch (...) {
    return fallback;
  }
}

QString connectionFailureMessage(const AppLocalizations& l10n, const std::exception_ptr& error,
                                 const std::optional<std::string>& issue, const std::optional<QString>& operation,
                                 const std::optional<PlatformPermissionResult>& permission) {
  std::optional<std::string> reason = issue;
  // An error of an unknown type still gets a reason here, the default "changeFailed". The reason
  // is empty only when both issue and error are absent.
  if (!reason && error) reason = connectionFailureReason(error);
  std::optional<PlatformPermissionResult> effectivePermission = permission;
  std::optional<ConnectionHostException> host;
  // A permission passed by the caller wins over the one carried by a host exception.
  if (!effectivePermission && as(error, host)) effectivePermission = host->permission();

  const std::optional<QString> title =
      reason ? titleFor(l10n, *reason, error, effectivePermission) : std::optional<QString>();
  if (!title) return appFailureMessage(l10n, error, operation);

  // The detail under the title: the failure's cause, else the permission's message.
  std::exception_ptr detail;
  std::optional<AppFailure> failure;
  if (as(error, failure)) {
    const FailureCause& cause = failure->cause();
    if (const auto* text = cause.text()) {
      // The formatter takes its detail as an exception, so plain text is wrapped in one.
      detail = std::make_exception_ptr(std::runtime_error(*text));
    } else if (const auto* inner = cause.error()) {
      detail = *inner;
    }
  } else if (effectivePermission && effectivePermission->message) {
    // Used only when the error is not an AppFailure. An AppFailure without a cause leaves the
    // detail null and does not fall back to this message.
    detail = std::make_exception_ptr(std::runtime_error(*effectivePermission->message));
  }
  // The title takes the argument position that the operation has in the fallback call above.
  return appFailureMessage(l10n, detail, title);
}

// A null error counts as "changeFailed" and so gives true.
bool connectionFailureNeedsWindow(const std::exception_ptr& error) {
  const std::string reason = connectionFailureReason(error);
  return reason != "selectionUnavailable" && reason != "insufficientCandidates" && reason != "cancelled";
}

}  // namespace tovik
