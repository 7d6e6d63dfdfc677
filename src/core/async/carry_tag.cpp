/*
 * Resumes a coroutine under a tag, whose scope closes once target suspends or ends.
 */
#include "core/async/carry_tag.h"

namespace tovik::async_detail {

TagTrampoline resumeUnderTag(TaskTag::Ptr tag, std::coroutine_handle<> target) {
  {
    TaskTag::Scope scope(std::move(tag));
    target.resume();
  }
  co_return;
}

}  // namespace tovik::async_detail
