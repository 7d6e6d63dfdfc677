#pragma once

// The secret protector of the secret store plugin, made the first time a secret is sealed or
// opened: the keyring and cipher libraries are loaded then, not while the window starts.

#include <QString>
#include <memory>
#include <mutex>

#include "core/interfaces/secret_protector.h"

namespace tovik {

class PluginSecretProtector : public SecretProtector {
 public:
  // `keyFolder` is where the protector keeps its key file when it needs one.
  explicit PluginSecretProtector(QString keyFolder);

  // Each fails with a StateError naming the plugin when it cannot be loaded.
  QByteArray protect(const QByteArray& clear) override;
  std::optional<QByteArray> unprotect(const QByteArray& protectedBytes) override;
  QString sealingSource() override;
  std::optional<QByteArray> unprotectWith(const QString& source, const QByteArray& protectedBytes) override;

 private:
  SecretProtector& loaded();

  const QString keyFolder_;
  std::mutex mutex_;
  std::shared_ptr<SecretProtector> protector_;
};

}  // namespace tovik
