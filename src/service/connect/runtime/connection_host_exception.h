#pragma once

// The connection engine's failure of the native side: category runtime, code and reason both
// the reason text, the native message as the cause, and the platform permission that held the
// connection back, when there was one.

#include <optional>
#include <string>

#include "core/bridge/native/bridge_records.h"
#include "core/errors/app_failure.h"

namespace tovik {

class ConnectionHostException : public AppFailure {
 public:
  explicit ConnectionHostException(std::string reason, std::optional<std::string> message = std::nullopt,
                                   std::optional<PlatformPermissionResult> permission = std::nullopt);

  const std::string& reason() const { return code(); }
  const std::optional<PlatformPermissionResult>& permission() const { return permission_; }

 private:
  std::optional<PlatformPermissionResult> permission_;
};

// A prepared start that the platform cancelled (reason "cancelled").
class NativePreparationCancelled : public ConnectionHostException {
 public:
  explicit NativePreparationCancelled(std::optional<std::string> message = std::nullopt)
      : ConnectionHostException("cancelled", std::move(message)) {}
};

}  // namespace tovik
