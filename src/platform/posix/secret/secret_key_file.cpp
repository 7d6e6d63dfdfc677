#include "platform/posix/secret/secret_key_file.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

#include "core/errors/errors.h"
#include "platform/posix/secret/aes_gcm_secret_protector.h"

namespace tovik {

namespace {

constexpr int kFileKeySize = AesGcmSecretProtector::kKeySize;

[[noreturn]] void fail(const char* message, const QString& path, int error = errno) {
  throw FileSystemError(message, path.toStdString(), std::string(std::strerror(error)));
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads the key; returns an empty array when the file does not exist.
QByteArray readKey(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  // Never waits on a FIFO put in the key's place, and never follows a link (to /dev/zero, say).
  Fd fd(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return {};
    if (errno == ELOOP)
      throw FileSystemError("The protection key is not a file of the current user", path.toStdString());
    fail("Cannot open the protection key", path);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) fail("Cannot inspect the protection key", path);
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    throw FileSystemError("The protection key is not a file of the current user", path.toStdString());
  }
  // Keep the key readable by its owner only, whatever a copy or an editor did to the mode.
  if ((info.st_mode & 0077) != 0 && ::fchmod(fd.get(), 0600) != 0) fail("Cannot restrict the protection key", path);
  QByteArray key(kFileKeySize + 1, '\0');
  qsizetype total = 0;
  while (total < key.size()) {
    const ssize_t n = ::read(fd.get(), key.data() + total, static_cast<size_t>(key.size() - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot read the protection key", path);
    }
    if (n == 0) break;
    total += n;
  }
  if (total != kFileKeySize) throw FileSystemError("The protection key file is damaged", path.toStdString());
  key.truncate(kFileKeySize);
  return key;
}

void writeAll(int fd, const QByteArray& data, const QString& path) {
  qsizetype total = 0;
  while (total < data.size()) {
    const ssize_t n = ::write(fd, data.constData() + total, static_cast<size_t>(data.size() - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot write the protection key", path);
    }
    total += n;
  }
}

}  // namespace

QByteArray loadOrCreateSecretKeyFile(const QString& path) {
  QByteArray key = readKey(path);
  if (!key.isEmpty()) return key;

  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder))
    throw FileSystemError("Cannot create the folder of the protection key", folder.toStdString());

  QByteArray fresh(kFileKeySize, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), kFileKeySize) != 1) {
    throw StateError("Cannot make a random protection key");
  }
  // Write a private temporary file completely, then link it into place: the key file appears
  // whole or not at all, and a concurrent creator's key wins if it got there first.
  const QString temporary =
      path + QStringLiteral(".%1.tmp").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
  const QByteArray nativeTemporary = QFile::encodeName(temporary);
  {
    Fd fd(::open(nativeTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) fail("Cannot create the protection key", temporary);
    try {
      writeAll(fd.get(), fresh, temporary);
      if (::fsync(fd.get()) != 0) fail("Cannot write the protection key", temporary);
    } catch (...) {
      ::unlink(nativeTemporary.constData());
      throw;
    }
  }
  const int linked = ::link(nativeTemporary.constData(), QFile::encodeName(path).constData());
  const int linkError = errno;
  ::unlink(nativeTemporary.constData());
  if (linked != 0 && linkError != EEXIST) fail("Cannot store the protection key", path, linkError);
  return linked == 0 ? fresh : readKey(path);
}

}  // namespace tovik
