#pragma once

// Seals with one of several named per-user keys and opens values sealed with any of them. Each
// key is loaded on first use; a key that cannot be loaded opens nothing.

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/posix/secret/aes_gcm_secret_protector.h"

namespace tovik {

struct SecretKeySource {
  QString name;
  // The 32-byte key, or nothing when the source is unavailable; may throw for a broken source.
  std::function<std::optional<QByteArray>()> load;
};

class SourcedSecretProtector : public SecretProtector {
 public:
  // `sealing` names the source in `sources` that protect() uses.
  SourcedSecretProtector(QString sealing, std::vector<SecretKeySource> sources);

  QByteArray protect(const QByteArray& clear) override;
  // Values without a recorded source: the sealing key first, then the others.
  std::optional<QByteArray> unprotect(const QByteArray& protectedBytes) override;
  QString sealingSource() override { return sealing_; }
  std::optional<QByteArray> unprotectWith(const QString& source, const QByteArray& protectedBytes) override;

 private:
  AesGcmSecretProtector* protector(const QString& source);

  QString sealing_;
  std::vector<QString> order_;
  std::map<QString, std::unique_ptr<AesGcmSecretProtector>> protectors_;
};

}  // namespace tovik
