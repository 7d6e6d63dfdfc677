/*
 * Runs the start-up decision as one coroutine over the callbacks it is handed. markHandled() gates
 * it, so a second call ends before anything is touched. A failed tray, a missing permission, a
 * failed connect and a connection that is not up all end by showing the window, while
 * connect-on-launch being off or suppressed ends without it.
 */
#include "service/manager/services_ready_decision.h"

#include <QDebug>
#include <QString>
#include <string>

#include "core/errors/failure_log_text.h"

namespace tovik {

namespace {

void logFailure(const char* prefix, const std::exception_ptr& error) {
  qWarning().noquote() << QLatin1String(prefix) + failureLogText(error);
}

QCoro::Task<void> show(const ServicesReadyDecision& decision) {
  if (decision.showMainWindow) co_await decision.showMainWindow();
}

}  // namespace

QCoro::Task<void> handleServicesReady(ServicesReadyDecision decision) {
  if (!decision.markHandled()) co_return;

  std::exception_ptr trayFailure;
  try {
    if (decision.refreshTray) co_await decision.refreshTray();
  } catch (...) {
    // The exception is kept and dealt with below because co_await is not allowed inside a catch
    // handler, and showing the window has to be awaited.
    trayFailure = std::current_exception();
  }
  if (trayFailure) {
    logFailure("initialize startup tray failed: ", trayFailure);
    co_await show(decision);
    co_return;
  }

  if (!decision.connectOnLaunch() || decision.connectSuppressed()) co_return;
  if (decision.currentView().issue == std::optional<std::string>("permissionRequired")) {
    co_await show(decision);
    co_return;
  }

  std::exception_ptr connectFailure;
  try {
    co_await decision.connect();
  } catch (...) {
    connectFailure = std::current_exception();
  }
  if (connectFailure) {
    logFailure("connect on app launch failed: ", connectFailure);
    co_await show(decision);
    co_return;
  }
  // connect() can return without throwing while the phase is still something else, so the view is
  // read afresh.
  if (decision.currentView().phase != ConnectionPhase::connected) co_await show(decision);
}

}  // namespace tovik
