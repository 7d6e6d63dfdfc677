#pragma once

// Protection of small secrets (stored keys, tokens) for the current user. The platform layer
// supplies the real protector at start-up; tests install their own.

#include <QByteArray>
#include <QString>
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

  // Where a platform keeps more than one key (Linux: the keyring or a key file), the name of the
  // key that protect() seals with. Callers that store sealed values record it beside them and
  // open them later with unprotectWith, so a value never depends on which key the platform
  // would choose at a later start. Empty where the platform has a single key.
  virtual QString sealingSource() { return {}; }

  // The clear bytes of a value sealed with the named key, or nothing when that key is not
  // available now or does not open the value. With a single key, as unprotect().
  virtual std::optional<QByteArray> unprotectWith(const QString& source, const QByteArray& protectedBytes) {
    (void)source;
    return unprotect(protectedBytes);
  }
};

// The process-wide protector. Fails with a StateError when none has been installed.
SecretProtector& secretProtector();
void setSecretProtector(std::shared_ptr<SecretProtector> protector);

}  // namespace tovik
