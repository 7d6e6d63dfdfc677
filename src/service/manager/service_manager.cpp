#include "service/manager/service_manager.h"

#include <QDebug>
#include <QString>
#include <string>

#include "core/async/completion.h"
#include "core/errors/failure_details.h"
#include "core/errors/handled_failure_log.h"
#include "core/network/url_redaction.h"
#include "core/errors/errors.h"

namespace tovik {

namespace {

void logFailure(const std::string& prefix, const std::exception_ptr& error) {
  // No stack trace is kept for C++ exceptions; the detail line stands for the error. A detail
  // may quote an address (a download, a subscription): its user information and query stay out.
  qWarning().noquote() << redactUrlsInText(QString::fromStdString(prefix + failureDetails(error)));
}

// A step whose failure the application survives: logged with its name, then the start goes on.
QCoro::Task<void> runGuarded(const char* name, std::function<QCoro::Task<void>()> step) {
  if (!step) co_return;
  std::exception_ptr failure;
  try {
    co_await step();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logFailure(std::string(name) + " init error: ", failure);
}

QCoro::Task<void> runUnguarded(std::function<QCoro::Task<void>()> step) {
  if (step) co_await step();
}

// Started without waiting; a failure is logged and goes no further.
QCoro::Task<void> runDetachedQuietly(std::function<QCoro::Task<void>()> step) {
  try {
    co_await step();
  } catch (...) {
    logHandledFailure("Detached start step");
  }
}

}  // namespace

struct ServiceManager::StartRun {
  std::shared_ptr<Completion> done = Completion::create();
  std::exception_ptr error;
};

namespace {
ServiceManager* installedServiceManager = nullptr;  // owned by the composition root
}  // namespace

ServiceManager& ServiceManager::instance() {
  if (installedServiceManager == nullptr) throw StateError("The service manager is not set up");
  return *installedServiceManager;
}

void ServiceManager::setInstance(ServiceManager* service) { installedServiceManager = service; }

QCoro::Task<void> ServiceManager::serviceInit() {
  if (initialised_) co_return;
  std::shared_ptr<StartRun> run = run_;
  if (!run) {
    run = std::make_shared<StartRun>();
    run_ = run;
    driveStart(run);  // runs detached; every caller waits on the shared run
  }
  co_await run->done->wait();
  if (run->error) std::rethrow_exception(run->error);
}

QCoro::Task<void> ServiceManager::driveStart(std::shared_ptr<StartRun> run) {
  try {
    co_await startSteps();
  } catch (...) {
    run->error = std::current_exception();
  }
  if (run->error) {
    // The window shows the failure; the log keeps it for the diagnostics report.
    logFailure("service start failed: ", run->error);
    // A retry starts over from the first step.
    if (run_ == run) run_.reset();
    if (services_.showMainWindow) {
      std::exception_ptr showFailure;
      try {
        co_await services_.showMainWindow();
      } catch (...) {
        showFailure = std::current_exception();
      }
      if (showFailure) logFailure("show window after startup failure error: ", showFailure);
    }
  }
  run->done->set();
}

QCoro::Task<void> ServiceManager::startSteps() {
  const ManagedServices services = services_;
  co_await runUnguarded(services.activateWidgets);
  bool fresh = false;
  if (services.prepareStorage) fresh = co_await services.prepareStorage();
  co_await runGuarded("NetClient", services.initNetClient);
  if (services.installGeoData) co_await services.installGeoData(fresh);
  co_await runUnguarded(services.ensureRuntime);
  co_await runUnguarded(services.initCoordinator);
  co_await runUnguarded(services.activateAutomation);
  co_await runGuarded("NotificationService", services.initNotifications);
  std::function<QCoro::Task<void>()> initTray;
  if (services.initTray) {
    initTray = [tray = services.initTray]() -> QCoro::Task<void> {
      tray();
      co_return;
    };
  }
  co_await runGuarded("TrayService", initTray);
  co_await runGuarded("WindowService", services.initWindow);
  co_await runGuarded("ShareService", services.initLinks);
  co_await runGuarded("AppStartupService", services.handleServicesReady);
  if (services.startBackgroundTasks) services.startBackgroundTasks();
  initialised_ = true;
  co_await runGuarded("LocalApiService", services.startLocalApi);
  if (services.startAutomaticPing) services.startAutomaticPing();
  if (services.checkUpdate) runDetachedQuietly(services.checkUpdate);
}

void ServiceManager::serviceDispose() {
  const ManagedServices& services = services_;
  if (services.stopLocalApi) services.stopLocalApi();
  if (services.stopAutomaticPing) services.stopAutomaticPing();
  run_.reset();
  initialised_ = false;
  if (services.disposeTray) services.disposeTray();
  if (services.disposeLinks) services.disposeLinks();
  if (services.detachQuickActions) services.detachQuickActions();
  if (services.disposeWindow) services.disposeWindow();
  if (services.disposeBackgroundTasks) services.disposeBackgroundTasks();
}

}  // namespace tovik
