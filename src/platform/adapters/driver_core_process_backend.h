#pragma once

// The application's core process over a blocking core-process driver (the Windows one runs the
// core through scheduled tasks): queries run on the short-job pool, starts and stops on the
// pool for long blocking jobs, and every exit wait on a thread of its own for as long as its
// process runs. Each job holds the driver by shared ownership, so a backend destroyed while a
// job runs leaves the job nothing freed to touch.

#include <memory>

#include "core/interfaces/core_process_backend.h"
#include "platform/adapters/core_process_driver.h"

namespace tovik {

class DriverCoreProcessBackend : public CoreProcessBackend {
 public:
  explicit DriverCoreProcessBackend(std::shared_ptr<CoreProcessDriver> driver);

  QString exeName() const override;
  QCoro::Task<CorePids> findPids() override;
  QCoro::Task<CorePid> start(const QString& corePath, const QStringList& arguments) override;
  QCoro::Task<void> stopAll() override;
  std::shared_ptr<DesktopCoreExitWatch> watchExit(CorePid pid) override;

 private:
  std::shared_ptr<CoreProcessDriver> driver_;
};

}  // namespace tovik
