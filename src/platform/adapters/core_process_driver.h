#pragma once

// A core-process driver: the blocking, toolkit-free form of the core process that a platform
// layer may supply (the Windows one runs the core through scheduled tasks). Every call but
// watchExit blocks its thread; DriverCoreProcessBackend runs them on workers and turns them
// into the application's CoreProcessBackend. Failures are raised as the errors of
// core/errors (StateError, WindowsError) with their final texts.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tovik {

// The wait for the end of one process, made by CoreProcessDriver::watchExit.
class CoreExitWaiter {
 public:
  virtual ~CoreExitWaiter() = default;
  // Called once, on a thread of its own: blocks until the process has ended or was already
  // gone (true) or cancel() was called (false); raises a failed wait. Releases what the wait
  // held before it returns or raises.
  virtual bool wait() = 0;
  // From any thread; harmless after the wait has returned.
  virtual void cancel() = 0;
};

class CoreProcessDriver {
 public:
  virtual ~CoreProcessDriver() = default;

  // The image name of the core executable.
  virtual std::u16string exeName() const = 0;
  // The ids of the running cores.
  virtual std::vector<std::uint64_t> findPids() = 0;
  // Starts the core and returns the new core's id; a failed start ends every core first.
  virtual std::uint64_t start(const std::u16string& corePath, const std::vector<std::u16string>& arguments) = 0;
  // Ends every core; returns when none runs.
  virtual void stopAll() = 0;
  // Prepares the wait for one process without blocking; raises when it cannot be prepared.
  virtual std::shared_ptr<CoreExitWaiter> watchExit(std::uint64_t pid) = 0;
};

}  // namespace tovik
