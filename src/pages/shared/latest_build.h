#pragma once

// Builds what a view shows of many thousands of rows off the UI thread, one build at a time on
// the server-lists worker: a request made while a build runs replaces any earlier waiting
// request and starts when that build ends, so quick changes (keystrokes, latency batches) never
// queue one build each. Each built value is handed to `ready` on the UI thread, in the order of
// the requests, unless the owner is gone by then.
//
//   rows_ = std::make_unique<LatestBuild<Rows>>(this, "Exit picker rows", [this](Rows r) { show(r); });
//   rows_->request([catalog, query] { return buildRows(catalog, query); });
//
// A job must not touch UI objects: it captures copies of what it reads.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/async/launch.h"
#include "core/async/run_in_pool.h"

namespace tovik {

template <typename Value>
class LatestBuild {
 public:
  using Job = std::function<Value()>;

  LatestBuild(QObject* owner, QString operation, std::function<void(Value)> ready) : state_(std::make_shared<State>()) {
    state_->owner = owner;
    state_->operation = std::move(operation);
    state_->ready = std::move(ready);
  }
  ~LatestBuild() { state_->alive = false; }
  LatestBuild(const LatestBuild&) = delete;
  LatestBuild& operator=(const LatestBuild&) = delete;

  void request(Job job) {
    state_->next = std::move(job);
    if (!state_->running) start(state_);
  }
  // No build runs and none waits.
  bool idle() const { return !state_->running && !state_->next; }

 private:
  struct State {
    bool alive = true;
    bool running = false;
    std::optional<Job> next;
    QPointer<QObject> owner;
    QString operation;
    std::function<void(Value)> ready;
  };

  static void start(std::shared_ptr<State> state) {
    state->running = true;
    Job job = std::move(*state->next);
    state->next.reset();
    launch(state->owner.data(), state->operation, [state, job = std::move(job)]() -> QCoro::Task<void> {
      std::optional<Value> built;
      std::exception_ptr failure;
      try {
        Job held = job;
        built = co_await runInPool(std::move(held), PoolKind::serverLists);
      } catch (...) {
        failure = std::current_exception();
      }
      if (!state->alive || !state->owner) co_return;
      state->running = false;
      // The newest request is built next. Its value is still handed over: it is newer than what
      // is shown, and with requests coming faster than builds nothing would be shown otherwise.
      // A failed build leaves the shown value as it was.
      if (state->next) start(state);
      if (failure) std::rethrow_exception(failure);
      state->ready(std::move(*built));
    });
  }

  std::shared_ptr<State> state_;
};

}  // namespace tovik
