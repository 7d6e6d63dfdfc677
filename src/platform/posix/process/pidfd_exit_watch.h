#pragma once

// The Linux exit watch of one core process: a pidfd that becomes readable when the process
// ends, watched by a socket notifier on the creating thread; where pidfd_open is unavailable,
// a short poll of /proc instead.

#include <QObject>
#include <QString>
#include <memory>

#include "core/interfaces/core_process_backend.h"
#include "platform/posix/process/proc_lookup.h"

class QSocketNotifier;
class QTimer;

namespace tovik {

class PidfdExitWatch : public DesktopCoreExitWatch {
 public:
  PidfdExitWatch(CorePid pid, CoreMarks marks, QString procRoot);
  ~PidfdExitWatch() override;

  void cancel() override;

 private:
  void start();
  void startPolling();
  void finishLater(bool exited);
  void failLater(std::exception_ptr error);
  void release();

  CorePid pid_;
  CoreMarks marks_;
  QString procRoot_;
  int pidfd_ = -1;
  bool closed_ = false;
  // Owns the notifier, the poll timer and the posted completions; deleted later, never while
  // one of its own callbacks runs.
  QObject* context_;
  // Callbacks still queued when the watch is destroyed find this expired and do nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  QSocketNotifier* notifier_ = nullptr;
  QTimer* poll_ = nullptr;
};

}  // namespace tovik
