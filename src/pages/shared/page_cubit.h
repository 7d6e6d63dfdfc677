#pragma once

// The state holder every screen keeps its state in. Once the page starts closing nothing is
// published any more, and the page's own resources are released before the state stream ends,
// so a result that arrives after the user left is dropped instead of touching a dead page.
//
// What every holder needs is here, written once:
// - `update(change)`: copy the state, change the copy, publish it.
// - `guard(task)`: await a wait of the holder; it ends with CancelledError at once when the
//   holder starts closing (or is destroyed), so the code after it never runs on a closed
//   holder. Every wait inside a holder goes through `guard`; no `QPointer self(this)` checks.
// - `perform(keys, work, ...)`: one user action, guarded by pending keys. The state lists its
//   running actions in a member `PendingKeys pending;` (perform requires it): the keys are in it
//   while the work runs, and a second perform with any of those keys does nothing (the page
//   disables the controls whose key is pending). A cancellation ends silently; any other
//   failure becomes a toast with `appFailureMessage` through the window port, unless the
//   caller's onError takes it.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <concepts>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "core/async/cancellable.h"
#include "core/async/cancellation_signal.h"
#include "pages/shared/page_ui.h"

namespace tovik {

// The keys of the user actions running now ("save-qr", "server:12", ...).
using PendingKeys = QSet<QString>;

// A state that can mark running actions: it has a `PendingKeys pending` member.
template <typename S>
concept HasPendingKeys = requires(S state) {
  { state.pending } -> std::same_as<PendingKeys&>;
};

class PageCubitBase : public QObject {
  Q_OBJECT

 public:
  ~PageCubitBase() override;

  // True until `close` starts.
  bool isPageActive() const { return !closing_ && !streamClosed_; }
  // The state stream has ended (after `close` released the page's resources).
  bool isStreamClosed() const { return streamClosed_; }

  // Stops publishing, ends every guarded wait with CancelledError, releases the page's
  // resources, then ends the state stream. Runs once: a later call completes at once, even
  // while the first is still releasing. A failure to release still ends the stream and then
  // reaches the caller.
  QCoro::Task<void> close();

  // Set when `close` starts or the holder is destroyed; hand it to services that take a
  // cancellation, so that their work stops too.
  const CancellationSignal& closingSignal() const { return closingSignal_; }

  // The task's result while the holder is open; CancelledError as soon as it starts closing
  // (the task itself runs on, and its late result is dropped). Safe after the holder is gone:
  // the wait touches nothing of the holder once it resumes.
  template <typename T>
  QCoro::Task<T> guard(QCoro::Task<T> task) {
    const CancellationSignal closing = closingSignal_;
    if constexpr (std::is_void_v<T>) {
      co_await firstOf(std::move(task), closing);
      closing.throwIfCancelled();
    } else {
      T value = co_await firstOf(std::move(task), closing);
      closing.throwIfCancelled();
      co_return value;
    }
  }

 signals:
  // A new current state was published.
  void stateChanged();
  // The state stream has ended.
  void streamClosed();

 protected:
  // ui: the window port for perform's toasts and the holder's own asks; none for a holder
  // without a window (perform's failures are then only logged).
  explicit PageCubitBase(PageUi* ui = nullptr, QObject* parent = nullptr);

  PageUi* pageUi() const { return ui_; }

  // Releases what the subclass owns (listeners, timers, nested holders); called once by `close`.
  // The base owns nothing.
  virtual QCoro::Task<void> disposePageResources();

  // What perform does with a failure that is not a cancellation, once its work has ended on an
  // open holder: onError when given, else a toast (logged when there is no window port).
  void reportFailure(const std::exception_ptr& error, const std::optional<QString>& title,
                     const std::function<void(std::exception_ptr)>& onError);

 private:
  PageUi* ui_ = nullptr;
  bool closing_ = false;
  bool streamClosed_ = false;
  CancellationSignal closingSignal_;
};

template <typename S>
class PageCubit : public PageCubitBase {
 public:
  // Takes the failure of a perform instead of the toast.
  using OnError = std::function<void(std::exception_ptr error)>;

  // The initial state is current but not published.
  explicit PageCubit(S initial, QObject* parent = nullptr)
      : PageCubitBase(nullptr, parent), state_(std::move(initial)) {}
  PageCubit(S initial, PageUi& ui, QObject* parent = nullptr)
      : PageCubitBase(&ui, parent), state_(std::move(initial)) {}

  const S& state() const { return state_; }

  // Publishes `next` while the page is active; a state equal to the current one is not
  // published again once something was published. Dropped silently after `close` started.
  void emitState(S next) {
    if (!isPageActive()) return;
    if (published_ && next == state_) return;
    state_ = std::move(next);
    published_ = true;
    emit stateChanged();
  }

  // Copies the current state, lets `change` edit the copy, publishes it.
  template <typename Change>
  void update(Change&& change) {
    if (!isPageActive()) return;
    S next = state_;
    std::forward<Change>(change)(next);
    emitState(std::move(next));
  }

  // One user action (see the top of this file). `work` is a callable returning QCoro::Task<void>;
  // it is kept alive until its task ends. Never throws: the answer is true when the work ran and
  // succeeded, false when it was skipped, cancelled, failed or the holder closed meanwhile.
  // failureTitle: the operation label of the toast ("Save failed"); onError: takes the failure
  // instead of the toast.
  template <typename Work>
  QCoro::Task<bool> perform(PendingKeys keys, Work work, std::optional<QString> failureTitle = std::nullopt,
                            OnError onError = {}) {
    static_assert(HasPendingKeys<S>, "perform needs a state with a `PendingKeys pending` member");
    if (!isPageActive() || state_.pending.intersects(keys)) co_return false;
    update([&keys](S& s) { s.pending.unite(keys); });
    const QPointer<PageCubitBase> self(this);
    std::exception_ptr failure;
    try {
      co_await work();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return false;  // destroyed meanwhile: touch nothing
    update([&keys](S& s) { s.pending.subtract(keys); });
    if (!failure) co_return isPageActive();
    if (isPageActive()) reportFailure(failure, failureTitle, onError);
    co_return false;
  }

  // The same with a handler that takes every failure but cancellations.
  template <typename Work>
  QCoro::Task<bool> perform(PendingKeys keys, Work work, OnError onError) {
    return perform(std::move(keys), std::move(work), std::nullopt, std::move(onError));
  }

  bool isPending(const QString& key) const {
    static_assert(HasPendingKeys<S>, "isPending needs a state with a `PendingKeys pending` member");
    return state_.pending.contains(key);
  }

 private:
  S state_;
  bool published_ = false;
};

}  // namespace tovik
