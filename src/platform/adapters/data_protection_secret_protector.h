#pragma once

// The secret protector over a platform's per-user data protection, given as two plain calls
// (on Windows the current user's data protection): protect raises when the platform refuses,
// unprotect answers nothing for bytes it cannot open (another user, damaged data). A failure
// of unprotect is never passed on and the value is never logged.

#include <functional>
#include <optional>
#include <string>

#include "core/interfaces/secret_protector.h"

namespace tovik {

class DataProtectionSecretProtector : public SecretProtector {
 public:
  using Protect = std::function<std::string(const std::string& clear)>;
  using Unprotect = std::function<std::optional<std::string>(const std::string& protectedBytes)>;

  DataProtectionSecretProtector(Protect protect, Unprotect unprotect);

  QByteArray protect(const QByteArray& clear) override;
  std::optional<QByteArray> unprotect(const QByteArray& protectedBytes) override;

 private:
  Protect protect_;
  Unprotect unprotect_;
};

}  // namespace tovik
