#pragma once

// The secret protector of this platform: AES-256-GCM under a per-user key that the Secret
// Service keyring keeps when one answers, and otherwise a 0600 key file in the configuration
// folder. Install it at start-up with setSecretProtector(makePlatformSecretProtector()).

#include <QString>
#include <memory>

#include "platform/secret_protector.h"

namespace tovik {

std::shared_ptr<SecretProtector> makePlatformSecretProtector();

// The same with the key file's folder chosen and the keyring optional (tests, tools).
std::shared_ptr<SecretProtector> makePlatformSecretProtector(const QString& keyFolder, bool tryKeyring);

// The key file's name inside the configuration folder.
inline constexpr char kSecretKeyFileName[] = "protection.key";

}  // namespace tovik
