#include "platform/posix/process/proc_lookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <unistd.h>

namespace tovik {

namespace {

constexpr char kDeletedSuffix[] = " (deleted)";
constexpr int kCommLength = 15;

QString baseName(QString path) {
  // A replaced or removed binary still runs; the kernel marks its link.
  if (path.endsWith(QLatin1String(kDeletedSuffix))) path.chop(int(sizeof kDeletedSuffix) - 1);
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? path : path.mid(slash + 1);
}

QByteArray readSmallFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(64 * 1024);
}

// For a process whose executable link is closed to us (it runs as another user): its first
// argument's base name, confirmed by the kernel's command name.
bool matchesByCommandLine(const QString& processDir, const QString& exeName) {
  const QByteArray cmdline = readSmallFile(processDir + QStringLiteral("/cmdline"));
  const QString argv0 = QString::fromLocal8Bit(cmdline.left(cmdline.indexOf('\0')));
  if (argv0.isEmpty() || baseName(argv0) != exeName) return false;
  const QString comm = QString::fromLocal8Bit(readSmallFile(processDir + QStringLiteral("/comm"))).trimmed();
  return comm == exeName.left(kCommLength);
}

bool matches(const QString& processDir, const QString& exeName) {
  const QByteArray link = QFile::encodeName(processDir + QStringLiteral("/exe"));
  char target[PATH_MAX];
  const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
  if (length >= 0) return baseName(QFile::decodeName(QByteArray(target, int(length)))) == exeName;
  // ENOENT: a kernel thread or a zombie, neither of which runs any more.
  if (errno == EACCES || errno == EPERM) return matchesByCommandLine(processDir, exeName);
  return false;
}

bool isPidName(const QString& name, CorePid* pid) {
  bool ok = false;
  const qlonglong value = name.toLongLong(&ok);
  if (!ok || value < 1) return false;
  for (QChar c : name)
    if (!c.isDigit()) return false;
  *pid = value;
  return true;
}

}  // namespace

CorePids findProcessesByExecutable(const QString& exeName, const QString& procRoot) {
  CorePids pids;
  const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    CorePid pid = 0;
    if (!isPidName(entry, &pid)) continue;
    if (matches(procRoot + QLatin1Char('/') + entry, exeName)) pids.insert(pid);
  }
  return pids;
}

bool processRunsExecutable(CorePid pid, const QString& exeName, const QString& procRoot) {
  if (pid < 1) return false;
  return matches(procRoot + QLatin1Char('/') + QString::number(pid), exeName);
}

}  // namespace tovik
