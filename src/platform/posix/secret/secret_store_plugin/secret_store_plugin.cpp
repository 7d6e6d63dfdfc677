/*
 * Hands the caller's key folder to the platform protector factory, with the keyring lookup
 * enabled.
 */
#include "platform/posix/secret/secret_store_plugin/secret_store_plugin.h"

#include "platform/posix/secret/platform_secret_protector.h"

namespace tovik {

std::shared_ptr<SecretProtector> PosixSecretStorePlugin::makeSecretProtector(const QString& keyFolder) {
  return makePlatformSecretProtector(keyFolder, true);
}

}  // namespace tovik
