/*
 * Builds the protector from two named key sources, "keyring" and "file", and decides which of them
 * seals. The shorter overloads fill in defaults and end in the last one, which looks once, at
 * construction, whether the key file exists. Both sources are registered whichever one seals, so
 * values sealed under the other can still be opened.
 */
#include "platform/posix/secret/platform_secret_protector.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/posix/secret/keyring_secret_key.h"
#include "platform/posix/secret/secret_key_file.h"
#include "platform/posix/secret/sourced_secret_protector.h"

namespace tovik {

std::shared_ptr<SecretProtector> makePlatformSecretProtector() {
  return makePlatformSecretProtector(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation), true);
}

std::shared_ptr<SecretProtector> makePlatformSecretProtector(const QString& keyFolder, bool tryKeyring) {
  std::function<std::optional<QByteArray>()> keyring = [] { return std::optional<QByteArray>(); };
  if (tryKeyring) keyring = [] { return loadOrCreateKeyringKey(); };
  return makePlatformSecretProtector(keyFolder, std::move(keyring));
}

std::shared_ptr<SecretProtector> makePlatformSecretProtector(const QString& keyFolder,
                                                             std::function<std::optional<QByteArray>()> keyring) {
  const QString path = QDir(keyFolder).filePath(QLatin1String(kSecretKeyFileName));
  const bool fileExists = QFileInfo::exists(path);
  std::optional<QByteArray> keyringKey;
  // With a key file present the keyring is not asked here; its source asks when that key is first
  // needed.
  if (!fileExists) keyringKey = keyring();
  const QString sealing = keyringKey ? QStringLiteral("keyring") : QStringLiteral("file");
  std::vector<SecretKeySource> sources;
  sources.push_back({QStringLiteral("keyring"), [keyringKey, keyring]() -> std::optional<QByteArray> {
                       if (keyringKey) return keyringKey;
                       return keyring();
                     }});
  // Reading never creates the key file: only sealing with it does.
  sources.push_back({QStringLiteral("file"), [path, sealing]() -> std::optional<QByteArray> {
                       // While the keyring seals, a missing file means no key, so a read cannot
                       // create one. The test runs at load time, so it sees a file that appeared
                       // after construction.
                       if (sealing != QLatin1String("file") && !QFileInfo::exists(path)) return std::nullopt;
                       return loadOrCreateSecretKeyFile(path);
                     }});
  return std::make_shared<SourcedSecretProtector>(sealing, std::move(sources));
}

}  // namespace tovik
