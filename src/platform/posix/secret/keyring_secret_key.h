#pragma once

// The per-user protection key kept in the Secret Service keyring of the desktop session.

#include <QByteArray>
#include <optional>

namespace tovik {

// The 32-byte key from the keyring, created there on first use; nothing when no Secret
// Service answers or it refuses to store the key.
std::optional<QByteArray> loadOrCreateKeyringKey();

}  // namespace tovik
