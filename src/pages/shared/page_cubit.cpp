#include "pages/shared/page_cubit.h"

#include <exception>

namespace tovik {

QCoro::Task<void> PageCubitBase::disposePageResources() { co_return; }

QCoro::Task<void> PageCubitBase::close() {
  if (closing_ || streamClosed_) co_return;
  closing_ = true;
  std::exception_ptr failure;
  try {
    co_await disposePageResources();
  } catch (...) {
    failure = std::current_exception();
  }
  streamClosed_ = true;
  emit streamClosed();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tovik

