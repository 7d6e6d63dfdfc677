/*
 * Runs the start's steps one at a time and lets overlapping callers wait on one shared Run.
 * serviceInit() joins the current Run or begins one, and drive() works through it. The outcome is
 * settled before the waiters wake, so each sees the same result.
 */
#include "main/service_start.h"

#include <QDebug>

#include "core/errors/failure_details.h"

namespace tovik {

ServiceStart::ServiceStart(std::vector<Step> steps, std::function<QCoro::Task<void>()> showMainWindow)
    : steps_(std::move(steps)), showMainWindow_(std::move(showMainWindow)) {}

QCoro::Task<void> ServiceStart::serviceInit() {
  if (up_) co_return;
  std::shared_ptr<Run> run = running_;
  if (!run) {
    run = std::make_shared<Run>();
    running_ = run;
    drive(run);
  }
  co_await run->done->wait();
  if (run->error) std::rethrow_exception(run->error);
}

QCoro::Task<void> ServiceStart::drive(std::shared_ptr<Run> run) {
  for (const Step& step : steps_) {
    try {
      // A local copy keeps the closure alive while its coroutine is suspended.
      auto body = step.run;
      co_await body();
    } catch (...) {
      const QString details = QString::fromStdString(failureDetails(std::current_exception()));
      qWarning().noquote() << QString::fromStdString(step.name) << "init error:" << details;
      if (step.required) {
        run->error = std::current_exception();
        break;
      }
    }
  }
  // Cleared before the window is shown: after a failure, a call made meanwhile begins a new start.
  if (running_ == run) running_.reset();
  if (run->error) {
    try {
      auto show = showMainWindow_;
      if (show) co_await show();
    } catch (...) {
      qWarning().noquote() << "show window after startup failure error:"
                           << QString::fromStdString(failureDetails(std::current_exception()));
    }
  } else {
    up_ = true;
  }
  run->done->set();
}

}  // namespace tovik
