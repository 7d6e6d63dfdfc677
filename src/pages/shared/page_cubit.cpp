/*
 * Closes a state holder in order and routes the failures of its actions. The close cancels the
 * guarded waits first, awaits the subclass's release, and only then announces the end of the
 * stream.
 */
#include "pages/shared/page_cubit.h"

#include <QDebug>
#include <exception>

#include "core/async/launch.h"
#include "core/errors/exception_type_name.h"
#include "core/errors/failure_details.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

PageCubitBase::PageCubitBase(PageUi* ui, QObject* parent) : QObject(parent), ui_(ui) {}

// Waits still running end as cancelled instead of resuming into a destroyed holder.
PageCubitBase::~PageCubitBase() { closingSignal_.cancel(); }

QCoro::Task<void> PageCubitBase::disposePageResources() { co_return; }

QCoro::Task<void> PageCubitBase::close() {
  if (closing_ || streamClosed_) co_return;
  // Set before the first wait, so a second call made during the release returns above.
  closing_ = true;
  closingSignal_.cancel();
  std::exception_ptr failure;
  try {
    co_await disposePageResources();
  } catch (...) {
    failure = std::current_exception();
  }
  // Set before the signal, so its slots already see the stream as closed.
  streamClosed_ = true;
  emit streamClosed();
  if (failure) std::rethrow_exception(failure);
}

void PageCubitBase::reportFailure(const std::exception_ptr& error, const std::optional<QString>& title,
                                  const std::function<void(std::exception_ptr)>& onError) {
  if (!error || isCancellationFailure(error)) return;
  if (onError) {
    onError(error);
    return;
  }
  if (!ui_) {
    // The logger is given only a label, so rethrowing makes this failure the current exception
    // while it runs.
    try {
      std::rethrow_exception(error);
    } catch (...) {
      logUnexpectedFailure(metaObject()->className() + QStringLiteral(" action"));
    }
    return;
  }
  ui_->toast(appFailureMessage(ui_->texts(), error, title));
}

}  // namespace tovik
