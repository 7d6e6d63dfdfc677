#pragma once

// Starts every service of the application once, in a fixed order, when the branch shell is
// first built, and stops them when the application-wide event bus closes. Steps whose failure
// the application can live without are guarded (logged, and the next step runs); a failure of
// the storage, the routing data, the runtime files or the coordinator ends the start, brings
// the window forward and leaves the manager ready for a retry from the first step.

#include <QCoroTask>
#include <exception>
#include <memory>

#include "service/manager/managed_services.h"

namespace tovik {

class Completion;

class ServiceManager {
 public:
  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static ServiceManager& instance();
  static void setInstance(ServiceManager* service);

  ServiceManager() = default;
  explicit ServiceManager(ManagedServices services) : services_(std::move(services)) {}
  ServiceManager(const ServiceManager&) = delete;
  ServiceManager& operator=(const ServiceManager&) = delete;

  void setServices(ManagedServices services) { services_ = std::move(services); }

  // Starts the services once. Completes at once when they are started; concurrent callers
  // share the running start; after a failure the next call starts again from the first step.
  QCoro::Task<void> serviceInit();
  // Stops the services; nothing is awaited. The notification service and the coordinator stay.
  void serviceDispose();

  bool initialised() const { return initialised_; }
  bool starting() const { return run_ != nullptr && !initialised_; }

 private:
  struct StartRun;

  QCoro::Task<void> driveStart(std::shared_ptr<StartRun> run);
  QCoro::Task<void> startSteps();

  ManagedServices services_;
  std::shared_ptr<StartRun> run_;
  bool initialised_ = false;
};

}  // namespace tovik
