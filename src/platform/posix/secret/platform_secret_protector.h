#pragma once

// The secret protector of this platform: AES-256-GCM under a per-user key that the Secret
// Service keyring keeps when one answers, and otherwise a 0600 key file in the configuration
// folder. Once the key file exists it stays the sealing key, so a keyring that appears later
// never makes earlier values unreadable. Install it at start-up with setSecretProtector(makePlatformSecretProtector()).

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/interfaces/secret_protector.h"

namespace tovik {

std::shared_ptr<SecretProtector> makePlatformSecretProtector();

// The same with the key file's folder chosen and the keyring optional (tests, tools).
std::shared_ptr<SecretProtector> makePlatformSecretProtector(const QString& keyFolder, bool tryKeyring);

// The same with the keyring's key given by `keyring` (nothing when no keyring answers).
// Sealing uses the key file once it exists, since values may be sealed with it; otherwise the
// keyring when it answers, otherwise a new key file. Values sealed with either key open with
// it later, whichever key seals now ("keyring" and "file" are the recorded names).
std::shared_ptr<SecretProtector> makePlatformSecretProtector(const QString& keyFolder,
                                                             std::function<std::optional<QByteArray>()> keyring);

// The key file's name inside the configuration folder.
inline constexpr char kSecretKeyFileName[] = "protection.key";

}  // namespace tovik
