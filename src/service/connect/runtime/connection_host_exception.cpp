/*
 * Passes a native message on as the failure cause, or an empty cause when there is none, and keeps
 * the permission beside it.
 */
#include "service/connect/runtime/connection_host_exception.h"

namespace tovik {

ConnectionHostException::ConnectionHostException(std::string reason, std::optional<std::string> message,
                                                 std::optional<PlatformPermissionResult> permission)
    : AppFailure(FailureCategory::runtime, reason, message ? FailureCause(*message) : FailureCause()),
      permission_(std::move(permission)) {}

}  // namespace tovik
