#include "platform/posix/process/linux_core_process.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <thread>

#include "core/async/run_in_pool.h"
#include "core/errors/errors.h"
#include "platform/posix/process/core_rights.h"
#include "platform/posix/process/pidfd_exit_watch.h"
#include "platform/posix/process/proc_lookup.h"

namespace tovik {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kStartPoll{100};
constexpr std::chrono::milliseconds kStopPoll{50};

std::string coreText(const char* rest) { return (runningPlatformTitle() + QStringLiteral(" Core ")).toStdString() + rest; }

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

QString systemProgram(const QString& name) {
  const QString found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/bin"), QStringLiteral("/bin"),
                                                              QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
  return found;
}

// Sends a signal to each process; returns the ids that this user may not signal.
CorePids signalAll(const CorePids& pids, int signal) {
  CorePids denied;
  for (CorePid pid : pids) {
    if (::kill(static_cast<pid_t>(pid), signal) != 0 && errno == EPERM) denied.insert(pid);
  }
  return denied;
}

// Asks for authorisation once and signals the processes as root; no shell is involved.
void signalElevated(const CorePids& pids, const char* signalName) {
  const QString pkexec = systemProgram(QStringLiteral("pkexec"));
  const QString kill = systemProgram(QStringLiteral("kill"));
  if (pkexec.isEmpty() || kill.isEmpty()) throw StateError("Elevated Core termination failed: pkexec is unavailable");
  QStringList arguments{kill, QStringLiteral("-s"), QString::fromLatin1(signalName), QStringLiteral("--")};
  for (CorePid pid : pids) arguments << QString::number(pid);
  QProcess process;
  process.start(pkexec, arguments);
  if (!process.waitForStarted() || !process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished(1000);
    throw StateError("Elevated Core termination failed: " + process.errorString().toStdString());
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    throw StateError("Elevated Core termination failed: " + std::to_string(process.exitCode()));
  }
}

}  // namespace

LinuxCoreProcess::LinuxCoreProcess(LinuxCoreProcessOptions options) : options_(std::move(options)) {
  if (!options_.mayRunDirectly) options_.mayRunDirectly = &mayRunCoreDirectly;
}

// Each job gets copies of what it needs. Its failure comes back as itself (a state error keeps
// its "did not start" text). Starting and stopping wait on processes and maybe on the
// authorisation prompt, so they use the pool for long blocking jobs.
QCoro::Task<CorePids> LinuxCoreProcess::findPids() {
  CorePids pids = co_await runInPool(
      [name = options_.exeName, root = options_.procRoot] { return findProcessesByExecutable(name, root); });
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
  return std::make_shared<PidfdExitWatch>(pid, options_.exeName, options_.procRoot);
}

CorePid LinuxCoreProcess::startBlocking(const LinuxCoreProcessOptions& options, const QString& corePath,
                                        const QStringList& arguments) {
  try {
    const CorePids before = findProcessesByExecutable(options.exeName, options.procRoot);
    const bool direct = options.mayRunDirectly(corePath);
    QString pkexec;
    if (!direct) {
      pkexec = systemProgram(QStringLiteral("pkexec"));
      if (pkexec.isEmpty()) throw StateError(coreText("did not start") + ": pkexec is unavailable");
    }
    const LaunchCommand command = coreLaunchCommand(corePath, arguments, direct, pkexec);
    qint64 launched = 0;
    // The core outlives this process: it keeps none of our standard streams open.
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    process.setWorkingDirectory(QFileInfo(corePath).absolutePath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached(&launched)) {
      throw StateError(coreText("did not start") + ": cannot run " + command.program.toStdString());
    }
    const auto budget = direct ? options.directStartBudget : options.promptedStartBudget;
    const auto started = Clock::now();
    bool launchedWasCore = false;
    while (true) {
      const CorePids now = findProcessesByExecutable(options.exeName, options.procRoot);
      if (now.count(launched) && !before.count(launched)) return launched;
      for (CorePid pid : now)
        if (!before.count(pid)) return pid;
      launchedWasCore = launchedWasCore || now.count(launched);
      if (!processAlive(options.procRoot, launched)) {
        // Started directly, the launched process was the core itself: it ran and has ended, which
        // the caller's confirmation reports with the core's own error text.
        if (direct || launchedWasCore) return launched;
        break;  // the prompt was declined or failed
      }
      if (Clock::now() - started >= budget) break;
      std::this_thread::sleep_for(kStartPoll);
    }
    throw StateError(coreText("did not start"));
  } catch (...) {
    stopAllBlocking(options);  // a failure here takes the place of the first one
    throw;
  }
}

void LinuxCoreProcess::stopAllBlocking(const LinuxCoreProcessOptions& options) {
  const CorePids pids = findProcessesByExecutable(options.exeName, options.procRoot);
  if (pids.empty()) return;
  const CorePids denied = signalAll(pids, SIGTERM);
  if (!denied.empty()) signalElevated(denied, "TERM");
  const auto started = Clock::now();
  bool killed = false;
  while (true) {
    const CorePids left = findProcessesByExecutable(options.exeName, options.procRoot);
    if (left.empty()) return;
    const auto elapsed = Clock::now() - started;
    if (elapsed >= options.stopBudget) throw StateError(coreText("did not stop"));
    if (!killed && elapsed >= options.termGrace) {
      killed = true;
      const CorePids stillDenied = signalAll(left, SIGKILL);
      if (!stillDenied.empty() && denied.empty()) signalElevated(stillDenied, "KILL");
    }
    std::this_thread::sleep_for(kStopPoll);
  }
}

}  // namespace tovik
