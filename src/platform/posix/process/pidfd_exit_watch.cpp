/*
 * Watches one core process until it ends and reports the result once through the event loop.
 * Construction starts the watch at once: a pidfd with a socket notifier, or a timer that checks
 * /proc when the pidfd cannot be opened. Exit, cancel and failure each release the watch's
 * resources first and then post the completion, so the first outcome wins.
 */
#include "platform/posix/process/pidfd_exit_watch.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/errors/errors.h"

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif

namespace tovik {

namespace {
constexpr int kPollIntervalMs = 200;
}

PidfdExitWatch::PidfdExitWatch(CorePid pid, CoreMarks marks, QString procRoot)
    : pid_(pid), marks_(std::move(marks)), procRoot_(std::move(procRoot)), context_(new QObject()) {
  start();
}

PidfdExitWatch::~PidfdExitWatch() {
  // The guard goes first, so callbacks already queued do nothing. The context is deleted later
  // because this destructor may run inside one of its callbacks.
  alive_.reset();
  release();
  context_->deleteLater();
}

void PidfdExitWatch::start() {
  if (pid_ < 1) {
    failLater(std::make_exception_ptr(StateError(("Invalid " + runningPlatformTitle() + " Core PID").toStdString())));
    return;
  }
  const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid_), 0);
  if (fd < 0) {
    // ESRCH means the process is already gone, which counts as an exit; other errors only rule out
    // the pidfd.
    if (errno == ESRCH) {
      finishLater(true);
    } else {
      startPolling();
    }
    return;
  }
  pidfd_ = static_cast<int>(fd);
  // Checked after opening: if the id was reused meanwhile, the descriptor names the new
  // process, which is no core, so the watched core has ended.
  if (!isOwnCore(pid_, marks_, procRoot_)) {
    finishLater(true);
    return;
  }
  notifier_ = new QSocketNotifier(pidfd_, QSocketNotifier::Read, context_);
  QObject::connect(notifier_, &QSocketNotifier::activated, context_, [this, guard = std::weak_ptr<int>(alive_)] {
    if (!guard.expired()) finishLater(true);
  });
}

void PidfdExitWatch::startPolling() {
  if (!isOwnCore(pid_, marks_, procRoot_)) {
    finishLater(true);
    return;
  }
  poll_ = new QTimer(context_);
  QObject::connect(poll_, &QTimer::timeout, context_, [this, guard = std::weak_ptr<int>(alive_)] {
    if (!guard.expired() && !isOwnCore(pid_, marks_, procRoot_)) finishLater(true);
  });
  poll_->start(kPollIntervalMs);
}

void PidfdExitWatch::cancel() {
  if (closed_) return;
  finishLater(false);
}

void PidfdExitWatch::finishLater(bool exited) {
  if (closed_) return;
  // Releasing sets closed_, which turns later outcomes away. The completion is posted, so even an
  // exit found during construction is reported only after the constructor has returned.
  release();
  QTimer::singleShot(0, context_, [this, exited, guard = std::weak_ptr<int>(alive_)] {
    if (!guard.expired()) complete(exited);
  });
}

void PidfdExitWatch::failLater(std::exception_ptr error) {
  if (closed_) return;
  release();
  QTimer::singleShot(0, context_, [this, error, guard = std::weak_ptr<int>(alive_)] {
    if (!guard.expired()) fail(error);
  });
}

void PidfdExitWatch::release() {
  if (closed_) return;
  closed_ = true;
  if (notifier_) {
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
  }
  if (poll_) {
    poll_->stop();
    poll_->deleteLater();
    poll_ = nullptr;
  }
  if (pidfd_ >= 0) {
    ::close(pidfd_);
    pidfd_ = -1;
  }
}

}  // namespace tovik
