#pragma once

// A small file system of its own for tests of a full disk: a tmpfs mounted on a temporary folder
// and unmounted when the test ends. Mounting needs rights a test run may lack (a user account, a
// container without them); the test then skips itself with the reason `unavailable()` gives.

#include <QFile>
#include <QString>
#include <optional>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "support/temp_dir.h"

namespace tovik::test {

class FullDisk {
 public:
  // Mounted on a temporary folder of its own, or on `at` (an existing folder, whose content it
  // hides until the test ends).
  explicit FullDisk(qint64 bytes = 1024 * 1024, std::optional<QString> at = std::nullopt)
      : path_(at.value_or(dir_.path())) {
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) !=
        0) {
      unavailable_ = QStringLiteral("a small file system cannot be mounted here (%1); a full disk needs one")
                         .arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
  }
  ~FullDisk() {
    if (!unavailable_) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  const std::optional<QString>& unavailable() const { return unavailable_; }
  QString path() const { return path_; }
  QString file(const QString& name) const { return QDir(path_).filePath(name); }

  // Takes every byte that is left, so that the next write finds no space.
  void fill() {
    QFile filler(file(QStringLiteral(".filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    // The last partial block, byte by byte.
    while (filler.write("f", 1) == 1) {
    }
  }

 private:
  TempDir dir_;
  QString path_;
  std::optional<QString> unavailable_;
};

}  // namespace tovik::test
