#pragma once

// The core process on Linux: found through /proc, started directly when this process has the
// rights the core needs and through pkexec otherwise, stopped with SIGTERM and then SIGKILL, and
// watched through a pidfd.

#include <chrono>
#include <functional>

#include "platform/core_process_backend.h"

namespace tovik {

struct LinuxCoreProcessOptions {
  QString exeName = QStringLiteral("TovikCore");
  QString procRoot = QStringLiteral("/proc");
  // Decides whether the core at the given path may be run without the authorisation prompt.
  std::function<bool(const QString& corePath)> mayRunDirectly;
  // How long a direct start and a start through the prompt may take to show a new core.
  std::chrono::milliseconds directStartBudget{5000};
  std::chrono::milliseconds promptedStartBudget{120000};
  // How long the stop waits after SIGTERM before SIGKILL, and in all.
  std::chrono::milliseconds termGrace{2000};
  std::chrono::milliseconds stopBudget{3000};
};

class LinuxCoreProcess : public CoreProcessBackend {
 public:
  explicit LinuxCoreProcess(LinuxCoreProcessOptions options = {});

  QString exeName() const override { return options_.exeName; }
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
