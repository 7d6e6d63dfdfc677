#include "platform/posix/secret/platform_secret_protector.h"

#include <QDir>
#include <QStandardPaths>

#include "platform/posix/secret/aes_gcm_secret_protector.h"
#include "platform/posix/secret/keyring_secret_key.h"
#include "platform/posix/secret/secret_key_file.h"

namespace tovik {

std::shared_ptr<SecretProtector> makePlatformSecretProtector() {
  return makePlatformSecretProtector(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation), true);
}

std::shared_ptr<SecretProtector> makePlatformSecretProtector(const QString& keyFolder, bool tryKeyring) {
  if (tryKeyring) {
    if (auto key = loadOrCreateKeyringKey()) {
      return std::make_shared<AesGcmSecretProtector>([key = *key] { return key; });
    }
  }
  const QString path = QDir(keyFolder).filePath(QLatin1String(kSecretKeyFileName));
  return std::make_shared<AesGcmSecretProtector>([path] { return loadOrCreateSecretKeyFile(path); });
}

}  // namespace tovik
