/*
 * Runs the calls queued for the core library one after another on a background thread. A job
 * enters the queue under the mutex; the thread takes the front one, releases the mutex and runs
 * it, and the job settles its own future. Whoever removes a job from the queue settles it: the
 * thread by running it, withdraw and the destructor by failing it.
 */
#include "core/ffi/library/core_library_worker.h"

#include <algorithm>
#include <exception>

#include <QCoroFuture>

#include "core/async/carry_tag.h"
#include "core/errors/errors.h"

namespace tovik {

std::shared_ptr<CoreLibraryWorker> CoreLibraryWorker::processWide() {
  // Never destroyed: a call may still be running inside the library when the process exits,
  // and joining it from a static destructor could hold up the exit.
  static auto* worker = new std::shared_ptr<CoreLibraryWorker>(std::make_shared<CoreLibraryWorker>());
  return *worker;
}

CoreLibraryWorker::CoreLibraryWorker(QString libraryPath)
    : library_(std::move(libraryPath)), thread_([this] { run(); }) {}

CoreLibraryWorker::~CoreLibraryWorker() {
  std::deque<Job> abandoned;
  {
    // The jobs are taken out under the lock but failed only after the join, when the running call
    // has ended and the mutex is free.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    abandoned.swap(jobs_);
  }
  wake_.notify_all();
  thread_.join();
  for (Job& job : abandoned) job.fail(std::make_exception_ptr(StateError("Core library worker has stopped")));
}

QFuture<std::string> CoreLibraryWorker::submit(std::string requestText, std::optional<CancellationSignal> cancel) {
  // Moves the text out, so the request can be made only once; a job runs at most once.
  auto request = [text = std::move(requestText)]() mutable { return std::move(text); };
  auto reply = [](std::string text) { return text; };
  return submitCall<std::string>(std::move(request), std::move(reply), std::move(cancel));
}

void CoreLibraryWorker::enqueue_(Job job, std::optional<CancellationSignal> cancel) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) throw StateError("Core library worker has stopped");
    // The id is kept aside because the job is moved away on the next line. Ids are not reused, so
    // a late cancel cannot hit another call.
    id = job.id = nextId_++;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  if (cancel) {
    // The hook holds the worker weakly: a cancel after the worker is gone does nothing. It
    // stays subscribed after the call ends; withdrawing a finished call does nothing.
    std::weak_ptr<CoreLibraryWorker> weak = weak_from_this();
    cancel->subscribe([weak, id] {
      if (auto worker = weak.lock()) worker->withdraw(id);
    });
  }
}

QCoro::Task<std::string> CoreLibraryWorker::invoke(std::string requestText, std::optional<CancellationSignal> cancel) {
  std::function<std::string()> request = [text = std::move(requestText)]() mutable { return std::move(text); };
  std::function<std::string(std::string)> reply = [](std::string text) { return text; };
  std::string answer = co_await call<std::string>(std::move(request), std::move(reply), std::move(cancel));
  co_return answer;
}

bool CoreLibraryWorker::withdraw(std::uint64_t id) {
  Job withdrawn;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(jobs_.begin(), jobs_.end(), [id](const Job& job) { return job.id == id; });
    // Already taken by the thread or settled: the call keeps its own outcome.
    if (it == jobs_.end()) return false;
    withdrawn = std::move(*it);
    jobs_.erase(it);
  }
  // Failed outside the lock, since settling a future can run continuations at once, and one that
  // queued another call would block on the mutex.
  withdrawn.fail(std::make_exception_ptr(CancelledError()));
  return true;
}

void CoreLibraryWorker::setLibraryPath(QString path) {
  std::lock_guard lock(mutex_);
  pendingPath_ = std::move(path);
}

void CoreLibraryWorker::run() {
  for (;;) {
    Job job;
    std::optional<QString> path;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Stopping wins over waiting jobs; the destructor fails those.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      // Taking the path with the job applies it once, before the next job to start, even if that
      // job was queued earlier. Of several paths set meanwhile, the last counts.
      path.swap(pendingPath_);
    }
    if (path) library_.setPath(std::move(*path));
    job.run(library_);
  }
}

}  // namespace tovik
