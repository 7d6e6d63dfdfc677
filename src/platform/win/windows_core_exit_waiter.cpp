/*
 * Waits once for one core process to end and lets another thread call that wait off. wait() blocks
 * outside the mutex, so cancel() can take it and signal the event; however the wait ends, close()
 * releases the event under that mutex.
 */
#include "platform/win/windows_core_exit_waiter.h"

namespace tovik::win {

WindowsCoreExitWaiter::WindowsCoreExitWaiter(Pid pid, std::wstring exeName)
    : pid_(pid), exeName_(std::move(exeName)), event_(createExitWatchEvent()) {}

WindowsCoreExitWaiter::~WindowsCoreExitWaiter() { close(); }

bool WindowsCoreExitWaiter::wait() {
  HANDLE event = nullptr;
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return false;  // a second wait: the first one has already answered
    event = event_;
  }
  try {
    const bool exited = waitForExit(pid_, event, exeName_);
    close();
    return exited;
  } catch (...) {
    close();
    throw;
  }
}

void WindowsCoreExitWaiter::cancel() {
  const std::lock_guard lock(mutex_);
  // The flag and the signal share one lock with close(), so a closed handle is never signalled.
  if (!closed_) SetEvent(event_);
}

bool WindowsCoreExitWaiter::closed() const {
  const std::lock_guard lock(mutex_);
  return closed_;
}

void WindowsCoreExitWaiter::close() {
  const std::lock_guard lock(mutex_);
  if (closed_) return;
  closed_ = true;
  CloseHandle(event_);
  event_ = nullptr;
}

}  // namespace tovik::win
