#include "core/async/resume_later.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

namespace tovik::async_detail {

void resumeLater(std::coroutine_handle<> handle, TaskTag::Ptr tag) {
  // Without an event loop in this thread there is nothing to post to; resume right away.
  if (QAbstractEventDispatcher::instance() == nullptr) {
    TaskTag::Scope scope(std::move(tag));
    handle.resume();
    return;
  }
  // The waiter goes on as the task it was when it suspended, whoever completes its wait.
  QTimer::singleShot(0, [handle, tag = std::move(tag)] {
    TaskTag::Scope scope(tag);
    handle.resume();
  });
}

}  // namespace tovik::async_detail
