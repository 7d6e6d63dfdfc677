#pragma once

// The one core-library worker: a background thread with a first-in, first-out queue of calls.
// It runs one call at a time in the order the calls were queued, so no two calls into the
// library ever overlap; a failing call does not disturb the calls behind it. Results come back
// to the awaiting coroutine on its own thread (the UI thread).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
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
#include "core/async/carry_tag.h"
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

  // The same queued call, with the request text made and the reply read on the worker's thread
  // in the call's turn: a large request or reply costs the caller's thread (the UI thread)
  // nothing. A failure of makeRequest or readReply fails the call with that failure; a request
  // that cannot be made never reaches the library.
  template <typename T>
  QFuture<T> submitCall(std::function<std::string()> makeRequest, std::function<T(std::string)> readReply,
                        std::optional<CancellationSignal> cancel = std::nullopt) {
    return submitWork_<T>([makeRequest = std::move(makeRequest), readReply = std::move(readReply)](
                              NativeLibrary& library) { return readReply(library.invoke(makeRequest())); },
                          std::move(cancel));
  }
  template <typename T>
  QCoro::Task<T> call(std::function<std::string()> makeRequest, std::function<T(std::string)> readReply,
                      std::optional<CancellationSignal> cancel = std::nullopt) {
    // The reply travels behind a pointer: a future hands out copies of its result, and a large
    // reply would be copied on the caller's thread.
    std::function<std::shared_ptr<T>(std::string)> read = [readReply = std::move(readReply)](std::string reply) {
      return std::make_shared<T>(readReply(std::move(reply)));
    };
    co_return co_await awaitShared_<T>(
        submitCall<std::shared_ptr<T>>(std::move(makeRequest), std::move(read), std::move(cancel)));
  }

  // Several calls in one turn of the queue: `calls` makes them one after another through the
  // function it is given (each a call of its own into the library) and returns what it read. A
  // text of thousands of short runs spares the caller a round trip per call.
  using Invoke = std::function<std::string(const std::string& request)>;
  template <typename T>
  QCoro::Task<T> callSeveral(std::function<T(const Invoke& invoke)> calls) {
    co_return co_await awaitShared_<T>(submitWork_<std::shared_ptr<T>>(
        [calls = std::move(calls)](NativeLibrary& library) {
          const Invoke invoke = [&library](const std::string& request) { return library.invoke(request); };
          return std::make_shared<T>(calls(invoke));
        },
        std::nullopt));
  }

  // Replaces the library file from the next call on (tests and the stand-in library use it).
  void setLibraryPath(QString path);

 private:
  struct Job {
    std::uint64_t id = 0;
    std::function<void(NativeLibrary&)> run;       // makes the request, calls, settles the call
    std::function<void(std::exception_ptr)> fail;  // settles the call with a failure
  };

  template <typename T>
  static QCoro::Task<T> resultOf_(QFuture<T> future) {
    T result = co_await future;
    co_return result;
  }
  // Queues a job that works with the library on the worker's thread; the future settles with
  // what `work` returns or throws.
  template <typename T>
  QFuture<T> submitWork_(std::function<T(NativeLibrary&)> work, std::optional<CancellationSignal> cancel) {
    if (cancel) cancel->throwIfCancelled();
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    Job job;
    job.run = [promise, work = std::move(work)](NativeLibrary& library) {
      try {
        promise->addResult(work(library));
      } catch (...) {
        promise->setException(std::current_exception());
      }
      promise->finish();
    };
    job.fail = [promise](std::exception_ptr error) {
      promise->setException(error);
      promise->finish();
    };
    enqueue_(std::move(job), std::move(cancel));
    return future;
  }
  // Waits for a result held behind a pointer and moves it out on the caller's side. The caller
  // goes on as the task it was (a transaction body stays inside its transaction).
  template <typename T>
  static QCoro::Task<T> awaitShared_(QFuture<std::shared_ptr<T>> future) {
    QCoro::Task<std::shared_ptr<T>> waiting = resultOf_<std::shared_ptr<T>>(std::move(future));
    std::shared_ptr<T> reply = co_await carryTag(std::move(waiting));
    T value = std::move(*reply);
    co_return value;
  }
  // Queues the job (failing with StateError once stopping) and hooks the cancel to withdraw it.
  void enqueue_(Job job, std::optional<CancellationSignal> cancel);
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
