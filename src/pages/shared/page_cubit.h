#pragma once

// The state holder every screen keeps its state in. Once the page starts closing nothing is
// published any more, and the page's own resources are released before the state stream ends,
// so a result that arrives after the user left is dropped instead of touching a dead page.

#include <QCoroTask>
#include <QObject>
#include <utility>

namespace tovik {

class PageCubitBase : public QObject {
  Q_OBJECT

 public:
  // True until `close` starts.
  bool isPageActive() const { return !closing_ && !streamClosed_; }
  // The state stream has ended (after `close` released the page's resources).
  bool isStreamClosed() const { return streamClosed_; }

  // Stops publishing, releases the page's resources, then ends the state stream. Runs once:
  // a later call completes at once, even while the first is still releasing. A failure to
  // release still ends the stream and then reaches the caller.
  QCoro::Task<void> close();

 signals:
  // A new current state was published.
  void stateChanged();
  // The state stream has ended.
  void streamClosed();

 protected:
  using QObject::QObject;

  // Releases what the subclass owns (listeners, timers, nested holders); called once by `close`.
  // The base owns nothing.
  virtual QCoro::Task<void> disposePageResources();

 private:
  bool closing_ = false;
  bool streamClosed_ = false;
};

template <typename S>
class PageCubit : public PageCubitBase {
 public:
  // The initial state is current but not published.
  explicit PageCubit(S initial, QObject* parent = nullptr) : PageCubitBase(parent), state_(std::move(initial)) {}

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

 private:
  S state_;
  bool published_ = false;
};

}  // namespace tovik
