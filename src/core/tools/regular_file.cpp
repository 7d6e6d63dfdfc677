/*
 * Reads a whole file into memory under a size cap. Both platform branches return nothing for a
 * missing file and report other failures through refuse(), which throws. The POSIX branch opens
 * first, checks the descriptor and reads in chunks; the Windows branch checks the path and reads
 * once.
 */
#include "core/tools/regular_file.h"

#include <QFile>
#include <cerrno>
#include <cstring>

#include "core/errors/errors.h"

#ifdef _WIN32
#include <QFileInfo>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tovik {

namespace {

[[noreturn]] void refuse(const std::string& what, const QString& path, const std::string& reason) {
  throw FileSystemError("Cannot read " + what, path.toStdString(), reason);
}

std::string tooLarge(qint64 maxBytes) { return "larger than " + std::to_string(maxBytes) + " bytes"; }

}  // namespace

#ifdef _WIN32

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, const std::string& what) {
  const QFileInfo info(path);
  if (!info.exists()) return std::nullopt;
  if (!info.isFile()) refuse(what, path, "not a regular file");
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) refuse(what, path, file.errorString().toStdString());
  // Asking for one byte past the cap tells a file of exactly maxBytes from a longer one.
  QByteArray bytes = file.read(maxBytes + 1);
  if (bytes.size() > maxBytes) refuse(what, path, tooLarge(maxBytes));
  return bytes;
}

#else

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, const std::string& what) {
  const QByteArray native = QFile::encodeName(path);
  // Without O_NONBLOCK the open of a FIFO waits until some writer appears, possibly for ever.
  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    refuse(what, path, std::strerror(errno));
  }
  // Closes the descriptor on every way out, including the throws from refuse().
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // fstat on the open descriptor describes the very file that is read, even if the path is
  // replaced meanwhile.
  struct stat info {};
  if (::fstat(fd, &info) != 0) refuse(what, path, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) refuse(what, path, "not a regular file");
  if (info.st_size > maxBytes) refuse(what, path, tooLarge(maxBytes));
  // The file may grow while it is read: reading stops one chunk past the cap at most.
  QByteArray bytes;
  bytes.reserve(static_cast<qsizetype>(info.st_size));
  char chunk[64 * 1024];
  qsizetype total = 0;
  // At total == maxBytes one more read is needed to see whether the file ends: with a cap of 10, a
  // 10-byte file gives 10, then 0, and passes.
  while (total <= maxBytes) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      refuse(what, path, std::strerror(errno));
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<qsizetype>(n));
    total += n;
  }
  if (total > maxBytes) refuse(what, path, tooLarge(maxBytes));
  return bytes;
}

#endif

}  // namespace tovik
