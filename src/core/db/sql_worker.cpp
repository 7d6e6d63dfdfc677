/*
 * Runs posted jobs on one thread in order, with mutex_ guarding both the queue and the stop flag.
 */
#include "core/db/sql_worker.h"

namespace tovik {

SqlWorker::SqlWorker() : thread_([this] { loop(); }) {}

SqlWorker::~SqlWorker() { stop(); }

bool SqlWorker::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void SqlWorker::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  // A job may call stop() itself; a thread cannot join itself, so that call only sets the flag.
  if (thread_.joinable() && !onWorkerThread()) thread_.join();
}

void SqlWorker::loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Tested instead of stopping_, so that jobs queued before the stop still run.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace tovik
