#pragma once

// The exit wait of one core process: an unnamed manual-reset event made when the watch is
// made, a wait on the process and that event on the watch's own thread, and the event closed
// as soon as the wait is over. Cancelling signals the event while it is still open.

#include <windows.h>

#include <mutex>
#include <string>

#include "platform/adapters/core_process_driver.h"
#include "platform/win/win_process.h"

namespace tovik::win {

class WindowsCoreExitWaiter : public CoreExitWaiter {
 public:
  // Fails with "CreateEvent failed: <code>" when the event cannot be made.
  WindowsCoreExitWaiter(Pid pid, std::wstring exeName);
  ~WindowsCoreExitWaiter() override;
  WindowsCoreExitWaiter(const WindowsCoreExitWaiter&) = delete;
  WindowsCoreExitWaiter& operator=(const WindowsCoreExitWaiter&) = delete;

  bool wait() override;
  void cancel() override;

  // True once the wait is over and the event is closed.
  bool closed() const;

 private:
  void close();

  Pid pid_;
  std::wstring exeName_;
  mutable std::mutex mutex_;
  HANDLE event_ = nullptr;
  bool closed_ = false;
};

}  // namespace tovik::win
