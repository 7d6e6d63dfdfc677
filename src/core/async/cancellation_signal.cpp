/*
 * Keeps a flag and the pending callbacks in one state that copies of a signal share. Cancelling
 * sets the flag, empties the map and then runs the callbacks in order of their ids.
 */
#include "core/async/cancellation_signal.h"

#include <QObject>
#include <map>
#include <vector>

namespace tovik {

struct CancellationSignal::State {
  bool cancelled = false;
  // Starts at 1 because subscribe returns 0 for a callback it ran at once; unsubscribing 0 erases
  // nothing.
  Subscription nextId = 1;
  std::map<Subscription, std::function<void()>> callbacks;
};

CancellationSignal::CancellationSignal() : state_(std::make_shared<State>()) {}

void CancellationSignal::cancel() const {
  if (state_->cancelled) return;
  // Set before the callbacks run: one that cancels again returns early, and one that subscribes is
  // run at once.
  state_->cancelled = true;
  // Callbacks may change the subscriptions while they run, so run a snapshot.
  auto callbacks = std::move(state_->callbacks);
  state_->callbacks.clear();
  for (auto& [id, callback] : callbacks) callback();
}

bool CancellationSignal::isCancelled() const { return state_->cancelled; }

void CancellationSignal::throwIfCancelled() const {
  if (state_->cancelled) throw CancelledError();
}

CancellationSignal::Subscription CancellationSignal::subscribe(std::function<void()> onCancelled) const {
  if (state_->cancelled) {
    onCancelled();
    return 0;
  }
  const Subscription id = state_->nextId++;
  state_->callbacks.emplace(id, std::move(onCancelled));
  return id;
}

// During cancel() the map is already empty, so this cannot stop a callback of the running
// snapshot.
void CancellationSignal::unsubscribe(Subscription subscription) const { state_->callbacks.erase(subscription); }

CancellationSignal cancelledWhenDestroyed(QObject* context) {
  CancellationSignal signal;
  if (context == nullptr) {
    signal.cancel();
    return signal;
  }
  QObject::connect(context, &QObject::destroyed, [signal] { signal.cancel(); });
  return signal;
}

}  // namespace tovik
