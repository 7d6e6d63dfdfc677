#include "core/async/completion.h"

#include "core/async/resume_later.h"

namespace tovik {

std::shared_ptr<Completion> Completion::completed() {
  auto completion = create();
  completion->set();
  return completion;
}

void Completion::set() {
  if (set_) return;
  set_ = true;
  auto waiters = std::move(waiters_);
  waiters_.clear();
  for (auto& waiter : waiters) async_detail::resumeLater(waiter.handle, std::move(waiter.tag));
}

QCoro::Task<void> Completion::wait() {
  // The awaiter holds a strong reference, so the completion outlives every waiter.
  // A named awaiter: g++ 12 destroys a braced temporary inside co_await twice.
  Awaiter awaiter{shared_from_this()};
  co_await awaiter;
}

}  // namespace tovik
