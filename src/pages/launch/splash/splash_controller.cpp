#include "pages/launch/splash/splash_controller.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include "core/async/launch.h"
#include "core/errors/failure_details.h"

namespace tovik {

SplashController::SplashController(Bootstrap bootstrap, ShowMainWindow showMainWindow, QObject* parent)
    : PageCubit<SplashPageState>(SplashPageState{}, parent),
      bootstrap_(std::move(bootstrap)),
      showMainWindow_(std::move(showMainWindow)) {
  QTimer::singleShot(0, this, [this] { retry(); });
}

QCoro::Task<void> SplashController::retry() {
  QPointer<SplashController> self(this);
  emitState(SplashPageState{});
  std::exception_ptr failure;
  try {
    Bootstrap bootstrap = bootstrap_;
    const LaunchDestination destination = co_await bootstrap();
    if (self && self->isPageActive()) {
      self->emitState(self->state().navigate(destination == LaunchDestination::connect ? QStringLiteral("/connect")
                                                                                        : QStringLiteral("/setup")));
    }
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  qWarning().noquote() << "initRouter error:" << QString::fromStdString(failureDetails(failure));
  if (!self) co_return;
  try {
    ShowMainWindow show = self->showMainWindow_;
    if (show) co_await show();
  } catch (...) {
    // The window could not be shown; the failure text is still the thing to show.
    logUnexpectedFailure(QStringLiteral("Showing the main window"));
  }
  if (self && self->isPageActive()) self->emitState(SplashPageState{std::nullopt, true, failure});
}

}  // namespace tovik
