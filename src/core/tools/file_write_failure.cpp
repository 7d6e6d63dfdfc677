/*
 * Turns failed writes into FileSystemError values, choosing the disk-full form when Qt's error
 * state or the system's error code shows that space ran out.
 */
#include "core/tools/file_write_failure.h"

#include <cerrno>
#include <cstring>

namespace tovik {

bool isNoSpaceError(int osError) {
#ifdef EDQUOT
  // Guarded because not every platform defines this code.
  if (osError == EDQUOT) return true;
#endif
  return osError == ENOSPC;
}

FileSystemError fileWriteFailure(const char* message, const QString& path, const QFileDevice& file) {
  // Read before anything else, since later calls may overwrite errno.
  const int osError = errno;
  // Qt reports a write that found no space as a resource error.
  if (file.error() == QFileDevice::ResourceError || isNoSpaceError(osError)) {
    return FileSystemError::diskFull(message, path.toStdString());
  }
  return FileSystemError(message, path.toStdString(), file.errorString().toStdString());
}

FileSystemError osWriteFailure(const char* message, const QString& path, int osError) {
  if (isNoSpaceError(osError)) return FileSystemError::diskFull(message, path.toStdString());
  return FileSystemError(message, path.toStdString(), std::strerror(osError));
}

}  // namespace tovik
