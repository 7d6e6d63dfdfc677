/*
 * Keeps a set of pids in memory in place of the process table: a query copies it and a stop
 * empties it. A start does not add to it, so the test's onStart hook has to insert nextPid if the
 * core is to show as running. Calls are counted or recorded before a configured error is thrown,
 * so a failed call can still be checked. Watches stay reachable under their pid for the test to
 * finish or fail.
 */
#pragma once

// A core-process backend without processes: the test decides which cores run, what a start
// does, and when each exit watch completes.

#include <QFile>
#include <QCoroTimer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>

#include "core/errors/errors.h"
#include "core/interfaces/core_process_backend.h"

namespace tovik::test {

class FakeExitWatch : public DesktopCoreExitWatch {
 public:
  void cancel() override {
    if (completed() || cancelled) return;
    cancelled = true;
    // Completion is posted to the event loop, so cancel() returns before the watch completes. The
    // watch may be destroyed in between, and the expired token then keeps the lambda from touching
    // it.
    QTimer::singleShot(0, [weak = std::weak_ptr<int>(alive_), this] {
      if (!weak.expired()) complete(false);
    });
  }
  void finish(bool exited) { complete(exited); }
  void failWith(std::exception_ptr error) { fail(std::move(error)); }
  bool cancelled = false;

 private:
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class FakeCoreBackend : public CoreProcessBackend {
 public:
  QString exeName() const override { return QStringLiteral("TovikCore"); }

  QCoro::Task<CorePids> findPids() override {
    ++queries;
    if (failQueries) throw StateError("query failed");
    if (queryDelay.count() > 0) co_await QCoro::sleepFor(queryDelay);  // holds the query in flight
    CorePids snapshot = running;  // a copy: returning the member itself would move it out
    co_return snapshot;
  }

  QCoro::Task<CorePid> start(const QString& corePath, const QStringList& arguments) override {
    startedPath = corePath;
    startedArguments = arguments;
    // The hook runs before the error is thrown, so a test can combine the two: a start that leaves
    // a pid behind and still fails.
    if (onStart) onStart(arguments);
    if (startError) throw StateError(*startError);
    const CorePid pid = nextPid;
    co_return pid;
  }

  QCoro::Task<void> stopAll() override {
    ++stops;
    // Thrown before the set is cleared, so a failed stop leaves its cores running.
    if (stopError) throw StateError(*stopError);
    running.clear();
    co_return;
  }

  std::shared_ptr<DesktopCoreExitWatch> watchExit(CorePid pid) override {
    auto watch = std::make_shared<FakeExitWatch>();
    watches[pid] = watch;
    return watch;
  }

  CorePids running;
  CorePid nextPid = 4242;
  std::function<void(const QStringList&)> onStart;
  std::optional<std::string> startError;
  std::optional<std::string> stopError;
  bool failQueries = false;
  std::chrono::milliseconds queryDelay{0};
  int queries = 0;
  int stops = 0;
  QString startedPath;
  QStringList startedArguments;
  std::map<CorePid, std::shared_ptr<FakeExitWatch>> watches;
};

}  // namespace tovik::test
