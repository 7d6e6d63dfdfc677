/*
 * Passes each call on to the protector that the secret store plugin makes, which loaded() obtains
 * on first need and keeps.
 */
#include "core/plugins/plugin_secret_protector.h"

#include "core/plugins/plugin_loader.h"
#include "core/plugins/interfaces/secret_store_plugin.h"

namespace tovik {

PluginSecretProtector::PluginSecretProtector(QString keyFolder) : keyFolder_(std::move(keyFolder)) {}

SecretProtector& PluginSecretProtector::loaded() {
  // Callers come from the UI thread, the SQL worker and the pools; one protector for all.
  std::lock_guard lock(mutex_);
  // If loading throws, protector_ stays null and the next call tries again.
  if (!protector_)
    protector_ = loadPluginInterface<SecretStorePlugin>(kSecretStorePlugin).makeSecretProtector(keyFolder_);
  // The reference outlives the lock because protector_ is never replaced once set; the protector's
  // own work then runs outside this mutex.
  return *protector_;
}

QByteArray PluginSecretProtector::protect(const QByteArray& clear) { return loaded().protect(clear); }

std::optional<QByteArray> PluginSecretProtector::unprotect(const QByteArray& protectedBytes) {
  return loaded().unprotect(protectedBytes);
}

QString PluginSecretProtector::sealingSource() { return loaded().sealingSource(); }

std::optional<QByteArray> PluginSecretProtector::unprotectWith(const QString& source,
                                                               const QByteArray& protectedBytes) {
  return loaded().unprotectWith(source, protectedBytes);
}

}  // namespace tovik
