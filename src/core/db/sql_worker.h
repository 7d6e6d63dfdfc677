#pragma once

// The one background thread of a database: jobs run one at a time in the order they were posted.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tovik {

class SqlWorker {
 public:
  SqlWorker();
  ~SqlWorker();  // runs the jobs already posted, then ends the thread
  SqlWorker(const SqlWorker&) = delete;
  SqlWorker& operator=(const SqlWorker&) = delete;

  // False when the worker has stopped; the job is then dropped.
  bool post(std::function<void()> job);
  // Ends the thread after the jobs already posted; later posts run nothing.
  void stop();
  bool onWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tovik
