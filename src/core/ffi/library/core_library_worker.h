#pragma once

// The one core-library worker: a background thread with a first-in, first-out queue of calls.
// It runs one call at a time in the order the calls were queued, so no two calls into the
// library ever overlap; a failing call does not disturb the calls behind it. Results come back
// to the awaiting coroutine on its own thread (the UI thread).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QString>

#include "core/async/cancellation_signal.h"
#include "core/ffi/library/native_library.h"

namespace tovik {

class CoreLibraryWorker : public std::enable_shared_from_this<CoreLibraryWorker> {
 public:
  // The worker of the process, started at its first use and living as long as the process.
  static std::shared_ptr<CoreLibraryWorker> processWide();

  // libraryPath: the exact library file to open; empty for the application's folder, then the
  // system's search.
  explicit CoreLibraryWorker(QString libraryPath = {});
  // Lets the running call finish; calls still queued fail with a StateError.
  ~CoreLibraryWorker();
  CoreLibraryWorker(const CoreLibraryWorker&) = delete;
  CoreLibraryWorker& operator=(const CoreLibraryWorker&) = delete;

  // Queues one call with the request text and completes with the reply text or the call's
  // error. The call is queued before this returns. Setting cancel while the call still waits
  // in the queue withdraws it: it never reaches the library and fails with CancelledError. A
  // call that is already running inside the library runs to its end.
  QFuture<std::string> submit(std::string requestText, std::optional<CancellationSignal> cancel = std::nullopt);
  QCoro::Task<std::string> invoke(std::string requestText, std::optional<CancellationSignal> cancel = std::nullopt);

  // Replaces the library file from the next call on (tests and the stand-in library use it).
  void setLibraryPath(QString path);

 private:
  struct Job {
    std::uint64_t id = 0;
    std::string request;
    QPromise<std::string> promise;
  };

  void run();
  // Fails the queued job with CancelledError; false when it is no longer queued.
  bool withdraw(std::uint64_t id);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::uint64_t nextId_ = 1;
  std::optional<QString> pendingPath_;
  bool stopping_ = false;
  NativeLibrary library_;  // touched by the worker thread only
  std::thread thread_;     // last: started once everything above exists
};

}  // namespace tovik
