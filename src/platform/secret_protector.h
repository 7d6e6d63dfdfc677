#pragma once

// Protection of small secrets (stored keys, tokens) for the current user. The platform layer
// supplies the real protector at start-up; tests install their own.

#include <QByteArray>
#include <memory>
#include <optional>

namespace tovik {

class SecretProtector {
 public:
  virtual ~SecretProtector() = default;

  // The protected form of the clear bytes; throws when the platform cannot protect them.
  virtual QByteArray protect(const QByteArray& clear) = 0;

  // The clear bytes, or nothing when the value cannot be unprotected. Never logs the value.
  virtual std::optional<QByteArray> unprotect(const QByteArray& protectedBytes) = 0;
};

// The process-wide protector. Fails with a StateError when none has been installed.
SecretProtector& secretProtector();
void setSecretProtector(std::shared_ptr<SecretProtector> protector);

}  // namespace tovik
