/*
 * Runs the launch bootstrap as a coroutine and turns its outcome into page state: a route on
 * success, or the failed flag with the exception. A cancelled attempt rethrows from either await
 * and emits nothing further.
 */
#include "pages/launch/splash/splash_controller.h"

#include <QDebug>
#include <QTimer>

#include "core/async/cancellation_signal.h"
#include "core/async/launch.h"
#include "core/errors/failure_details.h"

namespace tovik {

SplashController::SplashController(Bootstrap bootstrap, ShowMainWindow showMainWindow, QObject* parent)
    : PageCubit<SplashPageState>(SplashPageState{}, parent),
      bootstrap_(std::move(bootstrap)),
      showMainWindow_(std::move(showMainWindow)) {
  QTimer::singleShot(0, this, [this] { launch(this, QStringLiteral("Launch bootstrap"), retry()); });
}

QCoro::Task<void> SplashController::retry() {
  // Clears the route or failure of an earlier attempt, so the page has neither to show while this
  // one runs.
  emitState(SplashPageState{});
  std::exception_ptr failure;
  try {
    const LaunchDestination destination = co_await guard(bootstrap_());
    emitState(state().navigate(destination == LaunchDestination::connect ? QStringLiteral("/connect")
                                                                         : QStringLiteral("/setup")));
    co_return;
  } catch (const CancelledError&) {
    throw;
  } catch (...) {
    // Kept for after the handler, because C++ does not allow co_await inside a catch block.
    failure = std::current_exception();
  }
  qWarning().noquote() << "initRouter error:" << QString::fromStdString(failureDetails(failure));
  try {
    if (showMainWindow_) co_await guard(showMainWindow_());
  } catch (const CancelledError&) {
    throw;
  } catch (...) {
    // The window could not be shown; the failure text is still the thing to show.
    logUnexpectedFailure(QStringLiteral("Showing the main window"));
  }
  emitState(SplashPageState{std::nullopt, true, failure});
}

}  // namespace tovik
