#pragma once

// Starting a task that nobody awaits: a button's slot, a timer, a signal handler. The one way to
// do it, so that no failure of such a task is ever lost or shown twice:
//
//   launch(this, "Save QR image", saveQr());
//   launch(this, "Refresh", [this]() -> QCoro::Task<void> { co_await refresh(); });
//
// - The task is bound to `context`: once the context is destroyed the launch ends, and whatever
//   the task does later (its result, its failure) is dropped. The task's own frame still runs
//   on to its next wait; code that touches the context after a wait must check that it is still
//   there (a page holder does it with `guard`, page_cubit.h).
// - A cancellation (isCancellationFailure) ends silently.
// - Any other failure is logged once: "<operation> failed: <type>: <details>", the details with
//   the user information and query of every address in them shown as "[redacted]".
//
// The callable form keeps the callable (and what its lambda captures) alive until the task ends;
// write a coroutine lambda only in that form, never as `[this]() -> Task {...}()` (the lambda
// object would die at the end of the statement while its coroutine still runs).

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <concepts>
#include <exception>
#include <type_traits>
#include <utility>

namespace tovik {

// A cancelled wait (CancelledError), an AppFailure coded "cancelled", or a cancelled download.
bool isCancellationFailure(const std::exception_ptr& error) noexcept;

// Logs the failure being handled in the current catch block as a failure of `operation`:
// "<operation> failed: <type>: <details>", nothing for a cancellation. Call it from inside a
// catch block only (it reads the handled exception's type).
void logUnexpectedFailure(const QString& operation);

// Runs `task` to its end without anyone awaiting it (see above). `context` may be null for a task
// bound to nothing.
void launch(QObject* context, const QString& operation, QCoro::Task<void> task);

namespace async_detail {

// Keeps `start` in its own frame while the task it started runs.
template <typename Start>
QCoro::Task<void> runStarted(Start start) {
  co_await start();
}

}  // namespace async_detail

// The same for a callable that starts the task; the callable lives until the task ends.
template <typename Start>
requires std::same_as < std::invoke_result_t < std::decay_t<Start>
& >, QCoro::Task < void >> void launch(QObject* context, const QString& operation, Start&& start) {
  launch(context, operation, async_detail::runStarted<std::decay_t<Start>>(std::forward<Start>(start)));
}

}  // namespace tovik
