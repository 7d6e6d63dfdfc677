/*
 * Keeps files and folders to their owner through the process mask and explicit modes; the Windows
 * branch only creates folders.
 */
#include "core/tools/private_files.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tovik {

#ifndef _WIN32

namespace {

// Narrows an entry of ours to `mode`, leaving alone what is not ours or not of the expected kind.
void narrow(const QString& path, mode_t kind, mode_t mode) {
  const QByteArray native = QFile::encodeName(path);
  // lstat looks at a link itself, so a link fails the kind test below and chmod is not reached.
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0) return;
  if ((info.st_mode & S_IFMT) != kind || info.st_uid != ::geteuid()) return;
  if ((info.st_mode & 07777) == mode) return;
  if (::chmod(native.constData(), mode) != 0) {
    qWarning().noquote() << QStringLiteral("Narrowing the access rights failed: %1: %2")
                                .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
  }
}

}  // namespace

void keepNewFilesPrivate() {
  // umask can only be read by setting it; the second call adds the user's own bits, so 022 gives
  // 077 and 0177 stays 0177.
  const mode_t previous = ::umask(077);
  ::umask(previous | 077);
}

bool makePrivateFolder(const QString& path) {
  const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  // The folders to create, the outermost missing one first.
  QStringList missing;
  // With only /a present, /a/b/c gives /a/b, then /a/b/c. The root is its own parent, so the break
  // is what ends the walk there.
  for (QString folder = clean; !QFileInfo(folder).exists(); folder = QFileInfo(folder).absolutePath()) {
    missing.prepend(folder);
    if (QFileInfo(folder).isRoot()) break;
  }
  for (const QString& folder : missing) {
    // EEXIST is accepted because another process may have made the folder meanwhile; a non-folder
    // there fails the isDir test.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) return false;
  }
  if (!QFileInfo(clean).isDir()) return false;
  narrow(clean, S_IFDIR, 0700);
  return true;
}

void narrowToOwner(const QString& path) { narrow(path, S_IFREG, 0600); }

#else

void keepNewFilesPrivate() {}

bool makePrivateFolder(const QString& path) { return QDir().mkpath(path); }

void narrowToOwner(const QString&) {}

#endif

}  // namespace tovik
