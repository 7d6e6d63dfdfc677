#pragma once

// Reading a small file that must be an ordinary file: a FIFO, a device or a link to one is
// refused at once (the open never waits for a writer), and no more than the cap is read.

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

namespace tovik {

// The whole file, or nothing when it does not exist. Fails with the FileSystemError
// "Cannot read <what>" whose OS text says why: the open failed, the path names no regular
// file, or the file holds more than maxBytes.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, const std::string& what);

}  // namespace tovik
