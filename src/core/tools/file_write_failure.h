#pragma once

// The failure of a file write, told apart when the disk is full: that one the user can mend, and
// is told so in plain words (see isDiskFull in failure_details.h) instead of an operation's text
// and a path inside the application's folders.

#include <QFileDevice>
#include <QString>

#include "core/errors/errors.h"

namespace tovik {

// True for the operating system's "no space" and "quota exceeded" error codes.
bool isNoSpaceError(int osError);

// The failure of a write to `file`, named by `path`: a disk-full FileSystemError when the device
// ran out of space (Qt's resource error, or the last error code), else one with the device's text.
// Call it right after the failed call, before anything else can change the last error code.
FileSystemError fileWriteFailure(const char* message, const QString& path, const QFileDevice& file);

// The same for a failed system call that set `osError`.
FileSystemError osWriteFailure(const char* message, const QString& path, int osError);

}  // namespace tovik
