#pragma once

// Resuming a suspended coroutine from the event loop of the current thread instead of from
// the middle of whoever completed what it waited for: no re-entrancy surprises for the code
// that sets a completion or a cancellation, and no unbounded stack growth when a long queue
// of commands completes synchronously one after another.

#include <coroutine>

#include "core/async/task_tag.h"

namespace tovik::async_detail {

// Resumes `handle` from the event loop inside a scope of `tag`: the tag the waiter had when it
// suspended (capture it then; the default is right only when called from the suspension).
void resumeLater(std::coroutine_handle<> handle, TaskTag::Ptr tag = TaskTag::current());

}  // namespace tovik::async_detail
