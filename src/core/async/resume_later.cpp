#include "core/async/resume_later.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

namespace tovik::async_detail {

void resumeLater(std::coroutine_handle<> handle) {
  // Without an event loop in this thread there is nothing to post to; resume right away.
  if (QAbstractEventDispatcher::instance() == nullptr) {
    handle.resume();
    return;
  }
  QTimer::singleShot(0, [handle] { handle.resume(); });
}

}  // namespace tovik::async_detail
