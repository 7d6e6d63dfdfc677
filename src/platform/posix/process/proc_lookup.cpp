#include "platform/posix/process/proc_lookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace tovik {

namespace {

constexpr char kDeletedSuffix[] = " (deleted)";
constexpr int kCommLength = 15;
constexpr qsizetype kMaxProcFileBytes = 256 * 1024;

QString baseName(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? path : path.mid(slash + 1);
}

// Read in small pieces: these files are short, and a buffer of the whole limit for each of
// hundreds of processes on every poll costs more than the scan itself.
QByteArray readProcFile(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  QByteArray bytes;
  char piece[4096];
  while (bytes.size() < kMaxProcFileBytes) {
    const ssize_t got = ::read(fd, piece, sizeof piece);
    if (got <= 0) break;
    bytes.append(piece, qsizetype(got));
  }
  ::close(fd);
  return bytes;
}

// A path as given and as the file system resolves it (the two differ through links); a core
// started by either is recognised.
QStringList spellings(const QString& path) {
  QStringList out{QDir::cleanPath(path)};
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (!canonical.isEmpty() && !out.contains(canonical)) out << canonical;
  return out;
}

// The marks prepared once for one scan of /proc.
class MarkCheck {
 public:
  MarkCheck(const CoreMarks& marks, QString procRoot)
      : marks_(marks),
        executables_(spellings(marks.executable)),
        inputFolders_(spellings(marks.inputFolder)),
        procRoot_(std::move(procRoot)) {
    for (const QString& executable : executables_) encodedExecutables_ << QFile::encodeName(executable);
  }

  // The cheapest test first: most processes already fail at their executable's link.
  bool matches(CorePid pid) const {
    if (pid < 1) return false;
    const QString dir = procRoot_ + QLatin1Char('/') + QString::number(pid);
    if (!runsOurExecutable(dir) || !readsOurInput(commandLine(dir))) return false;
    // A core started with raised rights runs as root; it is ours when it carries the other marks.
    const std::optional<uid_t> user = realUser(dir);
    return user && (*user == marks_.user || *user == 0);
  }

 private:
  static std::optional<uid_t> realUser(const QString& dir) {
    const QByteArray status = readProcFile(dir + QStringLiteral("/status"));
    for (const QByteArray& line : status.split('\n')) {
      if (!line.startsWith("Uid:")) continue;
      bool ok = false;
      const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
      const uint value = fields.isEmpty() ? 0 : fields.first().toUInt(&ok);
      if (ok) return static_cast<uid_t>(value);
    }
    return std::nullopt;
  }

  static QStringList commandLine(const QString& dir) {
    QByteArray bytes = readProcFile(dir + QStringLiteral("/cmdline"));
    if (bytes.endsWith('\0')) bytes.chop(1);
    QStringList argv;
    if (bytes.isEmpty()) return argv;
    for (const QByteArray& part : bytes.split('\0')) argv << QFile::decodeName(part);
    return argv;
  }

  bool runsOurExecutable(const QString& dir) const {
    const QByteArray link = QFile::encodeName(dir + QStringLiteral("/exe"));
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    if (length >= 0) return isOurExecutable(target, length);
    // ENOENT: a kernel thread or a zombie, neither of which runs any more.
    if (errno != EACCES && errno != EPERM) return false;
    // A root-run core while we are not root: its link is closed to us. We start the core by its
    // full path, so its first argument names our file; the kernel's name confirms it.
    const QStringList argv = commandLine(dir);
    if (argv.isEmpty() || !executables_.contains(argv.first())) return false;
    const QString comm = QString::fromLocal8Bit(readProcFile(dir + QStringLiteral("/comm"))).trimmed();
    return comm == baseName(marks_.executable).left(kCommLength);
  }

  // The link's target as the kernel gives it, compared in its own bytes: most processes are
  // not ours, and for them no text is made.
  bool isOurExecutable(const char* target, ssize_t length) const {
    QByteArrayView path(target, length);
    // A core whose file was replaced (an update) still runs; the kernel marks its link.
    if (path.endsWith(kDeletedSuffix)) path.chop(qsizetype(sizeof kDeletedSuffix) - 1);
    for (const QByteArray& executable : encodedExecutables_)
      if (path == executable) return true;
    return false;
  }

  bool readsOurInput(const QStringList& argv) const {
    for (qsizetype i = 1; i + 1 < argv.size(); ++i) {
      if (argv[i] != QLatin1String("-config")) continue;
      const QString config = QDir::cleanPath(argv[i + 1]);
      for (const QString& folder : inputFolders_) {
        if (config.startsWith(folder + QLatin1Char('/'))) return true;
      }
    }
    return false;
  }

  const CoreMarks& marks_;
  QStringList executables_;
  QList<QByteArray> encodedExecutables_;
  QStringList inputFolders_;
  QString procRoot_;
};

bool isPidName(const char* name, CorePid* pid) {
  const QByteArrayView digits(name, qsizetype(std::strlen(name)));
  if (digits.isEmpty()) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  bool ok = false;
  const qlonglong value = digits.toLongLong(&ok);
  if (!ok || value < 1) return false;
  *pid = value;
  return true;
}

}  // namespace

CorePids findOwnCores(const CoreMarks& marks, const QString& procRoot) {
  const MarkCheck check(marks, procRoot);
  CorePids pids;
  // Read straight from the directory: a listing that sorts the names and looks up each entry's
  // type costs more than the check of every process in it. An entry that is no process folder
  // fails the check at its first read.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(procRoot).constData()), &::closedir);
  if (!dir) return pids;
  while (const dirent* entry = ::readdir(dir.get())) {
    CorePid pid = 0;
    if (isPidName(entry->d_name, &pid) && check.matches(pid)) pids.insert(pid);
  }
  return pids;
}

bool isOwnCore(CorePid pid, const CoreMarks& marks, const QString& procRoot) {
  return MarkCheck(marks, procRoot).matches(pid);
}

}  // namespace tovik
