#pragma once

// The core process as the application sees it: a program it did not start as its own child,
// found by its executable name, started with elevated rights, watched until it ends and ended
// on request. Each platform supplies one implementation; the VPN commands use only this.

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <set>

#include "core/constants/platform.h"

namespace tovik {

// The platform word as a text names it: "Windows", "Linux".
inline QString runningPlatformTitle() {
  QString word = QString::fromLatin1(kPlatformWord);
  if (!word.isEmpty()) word[0] = word[0].toUpper();
  return word;
}

using CorePid = std::int64_t;
using CorePids = std::set<CorePid>;

// The watch of one process. The outcome arrives once, on the thread that made the watch, in a
// later turn of its event loop: true when the process ended (or was already gone), false when
// the watch was cancelled, or the error of a failed wait.
class DesktopCoreExitWatch {
 public:
  using ValueHandler = std::function<void(bool exited)>;
  using ErrorHandler = std::function<void(std::exception_ptr error)>;

  virtual ~DesktopCoreExitWatch() = default;

  // Sets the receivers of the outcome; an outcome that is already known is delivered later.
  void onOutcome(ValueHandler onValue, ErrorHandler onError) {
    onValue_ = std::move(onValue);
    onError_ = std::move(onError);
    if (done_ && !delivered_) deliver();
  }

  // Ends the watch early; harmless after it has completed.
  virtual void cancel() = 0;

  bool completed() const { return done_; }

 protected:
  // Called by the implementation on the watch's thread; only the first outcome counts.
  void complete(bool exited) {
    if (done_) return;
    done_ = true;
    exited_ = exited;
    if (onValue_) deliver();
  }
  void fail(std::exception_ptr error) {
    if (done_) return;
    done_ = true;
    error_ = std::move(error);
    if (onValue_) deliver();
  }

 private:
  void deliver() {
    delivered_ = true;
    // Handlers may drop the last reference to this watch; keep copies on the stack.
    auto onValue = std::move(onValue_);
    auto onError = std::move(onError_);
    if (error_) {
      if (onError) onError(error_);
    } else if (onValue) {
      onValue(exited_);
    }
  }

  ValueHandler onValue_;
  ErrorHandler onError_;
  bool done_ = false;
  bool delivered_ = false;
  bool exited_ = false;
  std::exception_ptr error_;
};

class CoreProcessBackend {
 public:
  virtual ~CoreProcessBackend() = default;

  // The image name of the core executable that findPids looks for.
  virtual QString exeName() const = 0;

  // The ids of the running core processes. Slow work runs off the calling thread.
  virtual QCoro::Task<CorePids> findPids() = 0;

  // Starts the core at corePath with the arguments (never through a shell), with the rights the
  // core needs, and returns the id of the new core process once it runs. A failed start first
  // ends every core and then raises a StateError.
  virtual QCoro::Task<CorePid> start(const QString& corePath, const QStringList& arguments) = 0;

  // Ends every running core; completes when none runs, raises a StateError when one survives.
  virtual QCoro::Task<void> stopAll() = 0;

  // Starts the exit watch of one process (see DesktopCoreExitWatch).
  virtual std::shared_ptr<DesktopCoreExitWatch> watchExit(CorePid pid) = 0;
};

}  // namespace tovik
