#include "platform/posix/process/linux_core_process.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <thread>

#include "core/async/run_in_pool.h"
#include "core/errors/errors.h"
#include "platform/posix/process/pidfd_exit_watch.h"

namespace tovik {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kStartPoll{100};
constexpr std::chrono::milliseconds kStopPoll{50};

std::string coreText(const char* rest) {
  return (runningPlatformTitle() + QStringLiteral(" Core ")).toStdString() + rest;
}

// Alive and not a zombie.
bool processAlive(const QString& procRoot, CorePid pid) {
  QFile stat(procRoot + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/stat"));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.read(4096);
  const int close = text.lastIndexOf(')');
  if (close < 0 || close + 2 >= text.size()) return false;
  const char state = text.at(close + 2);
  return state != 'Z' && state != 'X' && state != 'x';
}

void signalAll(const CorePids& pids, int signal) {
  for (CorePid pid : pids) ::kill(static_cast<pid_t>(pid), signal);
}

}  // namespace

LinuxCoreProcess::LinuxCoreProcess(LinuxCoreProcessOptions options) : options_(std::move(options)) {}

QString LinuxCoreProcess::exeName() const { return QFileInfo(options_.marks.executable).fileName(); }

// Each job gets copies of what it needs. Its failure comes back as itself (a state error keeps
// its "did not start" text). Starting and stopping poll for seconds, so they use the pool for
// long blocking jobs.
QCoro::Task<CorePids> LinuxCoreProcess::findPids() {
  CorePids pids =
      co_await runInPool([marks = options_.marks, root = options_.procRoot] { return findOwnCores(marks, root); });
  co_return pids;
}

QCoro::Task<CorePid> LinuxCoreProcess::start(const QString& corePath, const QStringList& arguments) {
  const CorePid pid = co_await runInPool(
      [options = options_, path = corePath, args = arguments] { return startBlocking(options, path, args); },
      PoolKind::blockingJobs);
  co_return pid;
}

QCoro::Task<void> LinuxCoreProcess::stopAll() {
  co_await runInPool([options = options_] { stopAllBlocking(options); }, PoolKind::blockingJobs);
}

std::shared_ptr<DesktopCoreExitWatch> LinuxCoreProcess::watchExit(CorePid pid) {
  return std::make_shared<PidfdExitWatch>(pid, options_.marks, options_.procRoot);
}

CorePid LinuxCoreProcess::startBlocking(const LinuxCoreProcessOptions& options, const QString& corePath,
                                        const QStringList& arguments) {
  try {
    const CorePids before = findOwnCores(options.marks, options.procRoot);
    qint64 launched = 0;
    // The core outlives this process: it keeps none of our standard streams open.
    QProcess process;
    process.setProgram(corePath);
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(corePath).absolutePath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached(&launched)) {
      throw StateError(coreText("did not start") + ": cannot run " + corePath.toStdString());
    }
    const auto started = Clock::now();
    while (true) {
      const CorePids now = findOwnCores(options.marks, options.procRoot);
      if (now.count(launched) && !before.count(launched)) return launched;
      for (CorePid pid : now)
        if (!before.count(pid)) return pid;
      // The launched process was the core itself: it ran and has ended, which the caller's
      // confirmation reports with the core's own error text.
      if (!processAlive(options.procRoot, launched)) return launched;
      if (Clock::now() - started >= options.startBudget) break;
      std::this_thread::sleep_for(kStartPoll);
    }
    throw StateError(coreText("did not start"));
  } catch (...) {
    stopAllBlocking(options);  // a failure here takes the place of the first one
    throw;
  }
}

void LinuxCoreProcess::stopAllBlocking(const LinuxCoreProcessOptions& options) {
  const CorePids pids = findOwnCores(options.marks, options.procRoot);
  if (pids.empty()) return;
  // Only our cores are signalled: a process of the same name of another user, profile or
  // installation is none of ours to end. A core of ours that this user may not signal (started
  // by root) stays until the budget ends and the stop fails: this process has no rights to end it.
  signalAll(pids, SIGTERM);
  const auto started = Clock::now();
  bool killed = false;
  while (true) {
    const CorePids left = findOwnCores(options.marks, options.procRoot);
    if (left.empty()) return;
    const auto elapsed = Clock::now() - started;
    if (elapsed >= options.stopBudget) throw StateError(coreText("did not stop"));
    if (!killed && elapsed >= options.termGrace) {
      killed = true;
      signalAll(left, SIGKILL);
    }
    std::this_thread::sleep_for(kStopPoll);
  }
}

}  // namespace tovik
