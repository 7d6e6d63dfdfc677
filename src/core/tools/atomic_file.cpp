#include "core/tools/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>
#include <chrono>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "core/async/run_in_pool.h"
#include "core/errors/errors.h"
#include "core/tools/file_write_failure.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tovik {

namespace fs = std::filesystem;

namespace {

fs::path toPath(const QString& path) {
#ifdef _WIN32
  return fs::path(path.toStdWString());
#else
  return fs::path(QFile::encodeName(path).toStdString());
#endif
}

std::string osText(int error) { return std::strerror(error); }

// A temporary folder younger than this may belong to a write that has not locked it yet.
constexpr auto kStaleAfter = std::chrono::minutes(1);

// While a write runs it holds a lock on its temporary folder, so that the clean-up of another
// write (in this process or another) never takes a folder that is still in use. The kernel
// drops the lock when the writer dies.
class FolderLock {
 public:
  FolderLock() = default;
  explicit FolderLock(const QString& folder, bool wait) {
#ifndef _WIN32
    fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
#else
    Q_UNUSED(folder);
    Q_UNUSED(wait);
    fd_ = 0;  // no advisory locks here: the age alone tells a stale folder
#endif
  }
  ~FolderLock() {
#ifndef _WIN32
    if (fd_ > 0) ::close(fd_);
#endif
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Temporary folders of our prefix that a crashed write left beside its target: old enough and
// locked by no writer. Failures are only logged; the write itself goes on.
void removeStaleTemporaryFolders(const QString& parent) {
  std::error_code error;
  fs::directory_iterator entries(toPath(parent), error);
  if (error) return;
  const auto now = fs::file_time_type::clock::now();
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kAtomicWriteFolderPrefix)) continue;
    std::error_code entryError;
    if (!entry.is_directory(entryError) || entry.is_symlink(entryError)) continue;
    const auto modified = fs::last_write_time(entry.path(), entryError);
    if (entryError || now - modified < kStaleAfter) continue;
    const QString folder = QFile::decodeName(QByteArray::fromStdString(entry.path().string()));
    const FolderLock lock(folder, false);
    if (!lock.held()) continue;
    fs::remove_all(entry.path(), entryError);
    if (entryError) {
      qWarning().noquote() << "Atomic write clean-up failed:" << folder << entryError.message().c_str();
    }
  }
}

// A new, empty folder beside the target; the random suffix is retried while it is taken.
QString makeTemporaryFolder(const QString& parent) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString candidate = parent + QLatin1Char('/') + QLatin1String(kAtomicWriteFolderPrefix) +
                              QString::number(QRandomGenerator::system()->generate64(), 36);
    std::error_code error;
    if (fs::create_directory(toPath(candidate), error)) return candidate;
    if (error && error.category() == std::generic_category() && isNoSpaceError(error.value())) {
      throw FileSystemError::diskFull("Cannot create temporary folder", parent.toStdString());
    }
    if (error) {
      throw FileSystemError("Cannot create temporary folder", parent.toStdString(), error.message());
    }
  }
  throw FileSystemError("Cannot create temporary folder", parent.toStdString(), "every name tried is taken");
}

#ifdef _WIN32
// QFile may not expose a C runtime descriptor here, so the closed payload is reopened natively.
void flushToDisk(const QString& path) {
  const std::wstring name = path.toStdWString();
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool flushed = handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle);
  const DWORD error = GetLastError();
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  if (!flushed) {
    throw WindowsError("FlushFileBuffers failed", hresultFromLastError(static_cast<std::int64_t>(error)));
  }
}
#else
void flushToDisk(QFile& file, const QString& target) {
  if (::fsync(file.handle()) != 0) throw osWriteFailure("Cannot flush file", target, errno);
}
#endif

// Failures name the target: the payload's path inside the temporary folder means nothing to the
// user who reads the message.
void writePayload(const QString& payload, const QByteArray& bytes, const QString& target, bool ownerOnly) {
  QFile file(payload);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) throw fileWriteFailure("Cannot create file", target, file);
  if (ownerOnly) {
#ifndef _WIN32
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
      throw FileSystemError("Cannot set file permissions", target.toStdString(), osText(errno));
    }
#else
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
  }
  if (file.write(bytes) != bytes.size() || !file.flush()) throw fileWriteFailure("Cannot write file", target, file);
    // The replacement keeps the access rights of the file it replaces, read-only ones included.
    // The mode is copied as the file system holds it: Qt's permission flags describe what the
    // current user may do, which for a privileged user includes writing a read-only file.
#ifndef _WIN32
  struct stat targetInfo {};
  if (!ownerOnly && ::stat(QFile::encodeName(target).constData(), &targetInfo) == 0 &&
      ::fchmod(file.handle(), targetInfo.st_mode & 07777) != 0) {
    throw FileSystemError("Cannot set file permissions", target.toStdString(), osText(errno));
  }
  flushToDisk(file, target);
#else
  if (!ownerOnly && QFileInfo::exists(target)) file.setPermissions(QFile::permissions(target));
#endif
  file.close();
  if (file.error() != QFileDevice::NoError) throw fileWriteFailure("Cannot write file", target, file);
#ifdef _WIN32
  flushToDisk(payload);
#endif
}

void replaceTarget(const QString& payload, const QString& target) {
#ifdef _WIN32
  const std::wstring from = payload.toStdWString();
  const std::wstring to = target.toStdWString();
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw WindowsError("MoveFileExW failed", hresultFromLastError(static_cast<std::int64_t>(GetLastError())));
  }
#else
  if (::rename(QFile::encodeName(payload).constData(), QFile::encodeName(target).constData()) != 0) {
    throw FileSystemError("Cannot replace file", target.toStdString(), osText(errno));
  }
#endif
}

// After the rename the new name must reach the disk too. The replace already happened, so a
// failure here is only logged.
void flushFolder(const QString& folder) {
#ifndef _WIN32
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    qWarning().noquote() << "Atomic write folder flush failed:" << folder << osText(errno).c_str();
  }
  if (fd >= 0) ::close(fd);
#else
  Q_UNUSED(folder);
#endif
}

void removeTemporaryFolder(const QString& folder, const QString& payload) {
  std::error_code error;
  fs::remove(toPath(payload), error);  // gone already after a successful replace
  if (error) {
    qWarning().noquote() << "Atomic write clean-up failed:" << payload << error.message().c_str();
  }
  fs::remove(toPath(folder), error);
  if (error) {
    qWarning().noquote() << "Atomic write clean-up failed:" << folder << error.message().c_str();
  }
}

QCoro::Task<void> writeInBackground(QString target, QByteArray bytes, bool ownerOnly) {
  co_await runInPool([target, bytes, ownerOnly] { writeBytesAtomicallyNow(target, bytes, ownerOnly); });
}

}  // namespace

std::uint32_t hresultFromLastError(std::int64_t lastError) {
  if (lastError <= 0) return static_cast<std::uint32_t>(lastError);
  return 0x80070000u | (static_cast<std::uint32_t>(lastError) & 0xFFFFu);
}

void writeBytesAtomicallyNow(const QString& target, const QByteArray& bytes, bool ownerOnly) {
  const QString absoluteTarget = QFileInfo(target).absoluteFilePath();
  const QString parent = QFileInfo(absoluteTarget).absolutePath();
  removeStaleTemporaryFolders(parent);
  const QString folder = makeTemporaryFolder(parent);
  const FolderLock lock(folder, true);
  const QString payload = folder + QStringLiteral("/payload");
  std::exception_ptr failure;
  try {
    writePayload(payload, bytes, absoluteTarget, ownerOnly);
    replaceTarget(payload, absoluteTarget);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) flushFolder(parent);
  removeTemporaryFolder(folder, payload);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> writeBytesAtomically(const QString& target, const QByteArray& bytes) {
  // The arguments are copied into the coroutine so callers may pass temporaries.
  return writeInBackground(target, bytes, false);
}

QCoro::Task<void> writeOwnerOnlyBytesAtomically(const QString& target, const QByteArray& bytes) {
  return writeInBackground(target, bytes, true);
}

}  // namespace tovik
