#pragma once

// Protects secrets with AES-256-GCM under a per-user key. The key comes from a source that is
// asked once, on first use; when it fails, protecting fails and nothing unprotects.
// Protected form: one version byte, a 12-byte random nonce, the cipher text, the 16-byte tag.

#include <QByteArray>
#include <functional>
#include <mutex>
#include <optional>

#include "core/interfaces/secret_protector.h"

namespace tovik {

class AesGcmSecretProtector : public SecretProtector {
 public:
  static constexpr int kKeySize = 32;

  // keySource returns the 32-byte key or throws.
  explicit AesGcmSecretProtector(std::function<QByteArray()> keySource);

  QByteArray protect(const QByteArray& clear) override;
  std::optional<QByteArray> unprotect(const QByteArray& protectedBytes) override;

 private:
  QByteArray key_();

  std::mutex mutex_;
  std::function<QByteArray()> keySource_;
  std::optional<QByteArray> cachedKey_;
};

}  // namespace tovik
