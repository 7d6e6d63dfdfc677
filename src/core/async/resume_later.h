#pragma once

// Resuming a suspended coroutine from the event loop of the current thread instead of from
// the middle of whoever completed what it waited for: no re-entrancy surprises for the code
// that sets a completion or a cancellation, and no unbounded stack growth when a long queue
// of commands completes synchronously one after another.

#include <coroutine>

namespace tovik::async_detail {

void resumeLater(std::coroutine_handle<> handle);

}  // namespace tovik::async_detail
