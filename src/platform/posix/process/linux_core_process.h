#pragma once

// The core process on Linux: found through /proc, started directly (the runtime check before a
// connection makes sure it has the rights it needs: root, or its file's network capabilities),
// stopped with SIGTERM and then SIGKILL, and watched through a pidfd. Only the cores that carry
// this installation's and this profile's marks are counted, watched and stopped.

#include <chrono>

#include "core/interfaces/core_process_backend.h"
#include "platform/posix/process/proc_lookup.h"

namespace tovik {

struct LinuxCoreProcessOptions {
  CoreMarks marks;
  QString procRoot = QStringLiteral("/proc");
  // How long a start may take to show a new core.
  std::chrono::milliseconds startBudget{5000};
  // How long the stop waits after SIGTERM before SIGKILL, and in all.
  std::chrono::milliseconds termGrace{2000};
  std::chrono::milliseconds stopBudget{3000};
};

class LinuxCoreProcess : public CoreProcessBackend {
 public:
  explicit LinuxCoreProcess(LinuxCoreProcessOptions options = {});

  QString exeName() const override;
  QCoro::Task<CorePids> findPids() override;
  QCoro::Task<CorePid> start(const QString& corePath, const QStringList& arguments) override;
  QCoro::Task<void> stopAll() override;
  std::shared_ptr<DesktopCoreExitWatch> watchExit(CorePid pid) override;

  // The blocking forms, run on short-lived workers by the operations above.
  static CorePid startBlocking(const LinuxCoreProcessOptions& options, const QString& corePath,
                               const QStringList& arguments);
  static void stopAllBlocking(const LinuxCoreProcessOptions& options);

 private:
  LinuxCoreProcessOptions options_;
};

}  // namespace tovik
