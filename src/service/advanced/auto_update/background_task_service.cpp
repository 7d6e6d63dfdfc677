/*
 * Turns timer, lifecycle and VPN events into calls of checkDataUpdate, which starts the data and
 * backup checks together and completes when both have ended. init connects the sources and dispose
 * undoes it, after which init may be called again. The connected mark is kept up to date by the
 * status events, and a running data check can ask for it at any time.
 */
#include "service/advanced/auto_update/background_task_service.h"

#include <QDebug>
#include <QGuiApplication>

#include "core/async/completion.h"
#include "core/bridge/native/app_bridge_listener.h"
#include "core/errors/failure_details.h"
#include "service/advanced/auto_update/data_update_service.h"

namespace tovik {

namespace {

// Waits for one check and logs its failure, so that the other check goes on.
QCoro::Task<void> independentCheck(std::function<QCoro::Task<void>()> check, std::shared_ptr<int> pending,
                                   std::shared_ptr<Completion> done) {
  // The exception must not leave this coroutine: the countdown below has to be reached after a
  // failure too, or the caller would wait for ever.
  std::exception_ptr failure;
  try {
    co_await check();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) qDebug().noquote() << QString::fromStdString("Background check failed: " + failureDetails(failure));
  if (--*pending == 0) done->set();
}

}  // namespace

BackgroundTaskService::BackgroundTaskService(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {
  if (!deps_.clock) deps_.clock = SchedulerClock::system();
}

BackgroundTaskService::~BackgroundTaskService() { dispose(); }

void BackgroundTaskService::init(bool vpnConnected) {
  // The hourly timer doubles as the mark of a started service; dispose resets it.
  if (hourly_) return;
  vpnConnected_ = vpnConnected;
  // The cast gives null without a GUI application, and then no resume events arrive.
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    lifecycleConnection_ =
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
          if (state == Qt::ApplicationActive) applicationResumed();
        });
  }
  observing_ = true;
  if (!statusConnection_ && deps_.statusSource) {
    if (auto* listener = qobject_cast<AppBridgeListener*>(deps_.statusSource)) {
      statusConnection_ = connect(listener, &AppBridgeListener::vpnStatus, this,
                                  [this](VpnStatus status) { vpnStatusChanged(status); });
    }
  }
  hourly_ = deps_.clock->start(kHourly, true, [this] { checkDataUpdate(); });
  checkDataUpdate();
}

void BackgroundTaskService::dispose() {
  QObject::disconnect(lifecycleConnection_);
  observing_ = false;
  hourly_.reset();
  afterConnect_.reset();
  QObject::disconnect(statusConnection_);
  statusConnection_ = {};
  vpnConnected_ = false;
}

void BackgroundTaskService::vpnStatusChanged(VpnStatus status) {
  if (status == VpnStatus::connected) {
    // A repeated connected event neither restarts the delay nor adds a second check.
    if (vpnConnected_) return;
    vpnConnected_ = true;
    afterConnect_ = deps_.clock->start(kAfterConnect, false, [this] {
      // The timer forgets itself before the check; it is destroyed after this call returns.
      std::unique_ptr<SchedulerTimer> finished = std::move(afterConnect_);
      checkDataUpdate();
      // Destroying the timer here would destroy the callback that is still running, so a queued
      // call owns it until control is back in the event loop.
      QMetaObject::invokeMethod(
          this, [timer = std::shared_ptr<SchedulerTimer>(std::move(finished))] {}, Qt::QueuedConnection);
    });
    return;
  }
  vpnConnected_ = false;
  // A connection lost within the three seconds cancels its delayed check.
  afterConnect_.reset();
}

void BackgroundTaskService::applicationResumed() {
  if (observing_) checkDataUpdate();
}

QCoro::Task<void> BackgroundTaskService::checkDataUpdate() {
  // One count for each check started below; the one that brings it to 0 completes the wait.
  auto pending = std::make_shared<int>(2);
  const auto done = Completion::create();
  // A lambda coroutine reads its captures through the closure, which must outlive it.
  // independentCheck takes the function by value and so holds it in its own frame until the check
  // ends.
  std::function<QCoro::Task<void>()> dataCheck = [this]() -> QCoro::Task<void> {
    if (!deps_.dataUpdates) co_return;
    std::function<bool()> isConnected = [this] { return vpnConnected_; };
    co_await deps_.dataUpdates->checkAndRun(isConnected, vpnConnected_);
  };
  std::function<QCoro::Task<void>()> backupCheck = deps_.backupCheck;
  if (!backupCheck) backupCheck = []() -> QCoro::Task<void> { co_return; };
  // QCoro tasks start when called, so both checks are under way before the wait below.
  independentCheck(dataCheck, pending, done);
  independentCheck(backupCheck, pending, done);
  co_await done->wait();
}

}  // namespace tovik
