#pragma once

// Replacing a file so that no reader ever sees it half-written: the bytes go into a payload
// file inside a fresh temporary folder beside the target, are flushed to disk, and the
// payload is then renamed over the target (then the folder itself is flushed, on Linux).

#include <cstdint>

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace tovik {

// Name prefix of the temporary folder beside the target; the payload inside is "payload".
inline constexpr const char* kAtomicWriteFolderPrefix = ".velmora-write-";

// Completes when the target holds the bytes. The parent folder must exist; it is not created.
// Fails with a FileSystemError (a WindowsError carrying the HRESULT of a failed move on
// Windows) and leaves the target unchanged. A failure while cleaning up the temporary folder
// is logged, never reported in place of an earlier failure, and never turns a replace that
// succeeded into a failure. Two writes of the same target may run at once; the later
// replace wins.
QCoro::Task<void> writeBytesAtomically(const QString& target, const QByteArray& bytes);

// The same for a file that holds secrets: the new file is readable and writable by its owner
// alone from before its first byte is written, whatever mode the replaced file had.
QCoro::Task<void> writeOwnerOnlyBytesAtomically(const QString& target, const QByteArray& bytes);

// The blocking form, for code that already runs on a worker thread.
void writeBytesAtomicallyNow(const QString& target, const QByteArray& bytes, bool ownerOnly = false);

// The HRESULT of a failed Windows move: 0x80070000 with the low 16 bits of the last error;
// a last error of 0 or below is used as it is.
std::uint32_t hresultFromLastError(std::int64_t lastError);

}  // namespace tovik
