#pragma once

// The per-user protection key kept in a file that only its owner may read (mode 0600), used
// when no Secret Service keyring answers.

#include <QByteArray>
#include <QString>

namespace tovik {

// The 32-byte key stored at path; a new random key is written there first when the file is
// missing. Two processes that race to create it end up with the same key. Fails with a
// FileSystemError when the file cannot be read or written, or does not hold a key.
QByteArray loadOrCreateSecretKeyFile(const QString& path);

}  // namespace tovik
