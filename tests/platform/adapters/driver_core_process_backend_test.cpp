// The application's core process over a stand-in driver: values and failures pass through with
// their own types and texts, the blocking calls leave the UI thread, and each exit watch
// reports once, can be cancelled, and ends its wait when it is dropped.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "core/errors/errors.h"
#include "platform/adapters/driver_core_process_backend.h"
#include "support/run_task.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

using test::run;

// A wait the test ends: with an exit, by cancelling, or with a failure.
class FakeWaiter : public CoreExitWaiter {
 public:
  // Blocks the calling thread until settle or cancel has stored a result. A result stored before
  // the call is returned at once, because the predicate is checked before sleeping. A failure is
  // thrown in preference to returning an outcome.
  bool wait() override {
    std::unique_lock lock(mutex_);
    // Set and announced while the mutex is held, which is only released inside the wait below.
    // Whoever sees waiting_ as true therefore knows that the worker has reached its blocking wait.
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return outcome_.has_value() || error_; });
    waitEnded_ = true;
    if (error_) std::rethrow_exception(error_);
    return *outcome_;
  }
  void cancel() override {
    const std::lock_guard lock(mutex_);
    ++cancels_;
    // The first result stands: cancelling makes wait() return false only when neither an exit nor
    // a failure is stored yet. The call is counted either way, so cancels() also shows a cancel
    // that had no effect.
    if (!outcome_ && !error_) outcome_ = false;
    changed_.notify_all();
  }
  void exit() { settle(true, nullptr); }
  void failWith(std::exception_ptr error) { settle(std::nullopt, std::move(error)); }
  void waitUntilWaiting() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_; });
  }
  int cancels() {
    const std::lock_guard lock(mutex_);
    return cancels_;
  }
  bool waitEnded() {
    const std::lock_guard lock(mutex_);
    return waitEnded_;
  }

 private:
  // Unlike cancel, this overwrites whatever is stored. After a cancel, exit() turns outcome_ from
  // false to true, which matters only to a wait() that has not returned yet.
  void settle(std::optional<bool> outcome, std::exception_ptr error) {
    const std::lock_guard lock(mutex_);
    outcome_ = outcome;
    error_ = std::move(error);
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<bool> outcome_;
  std::exception_ptr error_;
  bool waiting_ = false;
  bool waitEnded_ = false;
  int cancels_ = 0;
};

class FakeDriver : public CoreProcessDriver {
 public:
  std::u16string exeName() const override { return u"TovikCore.exe"; }
  std::vector<std::uint64_t> findPids() override {
    record();
    // The thread is recorded before a failure is thrown, so a call that fails is still checked for
    // where it ran.
    if (findError) std::rethrow_exception(findError);
    return pids;
  }
  std::uint64_t start(const std::u16string& corePath, const std::vector<std::u16string>& arguments) override {
    record();
    startedPath = corePath;
    startedArguments = arguments;
    if (startError) std::rethrow_exception(startError);
    return 4242;
  }
  void stopAll() override {
    record();
    ++stops;
    if (stopError) std::rethrow_exception(stopError);
  }
  std::shared_ptr<CoreExitWaiter> watchExit(std::uint64_t pid) override {
    watchedPid = pid;
    // Thrown before a waiter is made, so after a failure here the waiter field still holds its
    // earlier value, null at the start.
    if (watchError) std::rethrow_exception(watchError);
    // Each watch gets a fresh waiter, so a result from an earlier watch cannot end this one. The
    // driver keeps a reference as well, which is how a test steers the wait from outside.
    waiter = std::make_shared<FakeWaiter>();
    return waiter;
  }

  std::vector<std::uint64_t> pids;
  // A null pointer lets the matching call succeed. A set one makes every later call fail until the
  // test clears it.
  std::exception_ptr findError, startError, stopError, watchError;
  std::u16string startedPath;
  std::vector<std::u16string> startedArguments;
  // Atomic because the backend's worker threads write these while the test reads them on its own
  // thread.
  std::atomic<int> stops = 0;
  std::atomic<bool> ranOnUiThread = false;
  std::uint64_t watchedPid = 0;
  std::shared_ptr<FakeWaiter> waiter;

 private:
  void record() {
    // The UI thread is the one the application object lives in, so a QCoreApplication must exist
    // before the driver is called. The flag is never reset: one call on the wrong thread is enough
    // to leave it true.
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) ranOnUiThread = true;
  }
};

// What a watch delivered, in order.
struct Delivered {
  std::vector<bool> values;
  std::vector<std::string> errors;
};

// The handlers keep a reference to delivered, so it must stay alive for as long as the watch can
// still report. The prefix on each error records its type next to its text.
void listen(DesktopCoreExitWatch& watch, Delivered& delivered) {
  watch.onOutcome([&delivered](bool exited) { delivered.values.push_back(exited); },
                  [&delivered](std::exception_ptr error) {
                    try {
                      std::rethrow_exception(error);
                    } catch (const StateError& e) {
                      delivered.errors.push_back(std::string("state: ") + e.what());
                    } catch (...) {
                      delivered.errors.push_back("other");
                    }
                  });
}

// Runs the event loop until the watch has an outcome (bounded by time, so a fault fails instead of
// hanging while the wait's own thread may still be waking on a loaded machine).
void settle(DesktopCoreExitWatch& watch) {
  test::waitUntil([&watch] { return watch.completed(); });
  // One more pass lets anything still queued reach the handlers, so a second report would show up
  // in the checks that follow.
  QCoreApplication::processEvents();
}

// Turns the failure of a task into text that carries its type. A task that succeeds gives "no
// failure", which makes the comparison fail readably; an exception of another type leaves the
// function and fails the test.
template <typename Task>
std::string failureOf(Task task) {
  try {
    run(std::move(task));
    return "no failure";
  } catch (const StateError& e) {
    return std::string("state: ") + e.what();
  } catch (const WindowsError& e) {
    return std::string("windows: ") + e.what();
  }
}

TEST(DriverCoreProcessBackend, PassesValuesAndFailuresThrough) {
  auto driver = std::make_shared<FakeDriver>();
  DriverCoreProcessBackend backend(driver);
  EXPECT_EQ(backend.exeName(), QStringLiteral("TovikCore.exe"));

  driver->pids = {12, 7};
  // The driver lists 12 before 7 and the result must still equal CorePids{7, 12}, so the order of
  // discovery does not count.
  EXPECT_EQ(run(backend.findPids()), (CorePids{7, 12}));
  EXPECT_EQ(run(backend.start(QStringLiteral("C:\\Programme\\Tövik\\TovikCore.exe"),
                              {QStringLiteral("run"), QStringLiteral("-config"), QStringLiteral("C:\\d\\x y.json")})),
            4242);
  EXPECT_EQ(driver->startedPath, u"C:\\Programme\\Tövik\\TovikCore.exe");
  EXPECT_EQ(driver->startedArguments, (std::vector<std::u16string>{u"run", u"-config", u"C:\\d\\x y.json"}));
  run(backend.stopAll());
  EXPECT_EQ(driver->stops, 1);
  // The three driver calls above each went through record(), so this one flag covers findPids,
  // start and stopAll.
  EXPECT_FALSE(driver->ranOnUiThread);

  driver->findError = std::make_exception_ptr(WindowsError("NtQuerySystemInformation failed", 0xD0000001u));
  driver->startError = std::make_exception_ptr(StateError("Windows Core did not start: spawn 2"));
  driver->stopError = std::make_exception_ptr(StateError("Elevated Core termination failed: 1"));
  // The expected text comes from an equal WindowsError, so the test does not depend on how that
  // class words its code.
  EXPECT_EQ(failureOf(backend.findPids()),
            "windows: " + std::string(WindowsError("NtQuerySystemInformation failed", 0xD0000001u).what()));
  EXPECT_EQ(failureOf(backend.start("C:\\TovikCore.exe", {})), "state: Windows Core did not start: spawn 2");
  EXPECT_EQ(failureOf(backend.stopAll()), "state: Elevated Core termination failed: 1");
}

TEST(DriverCoreProcessBackend, ExitIsReportedOnceOnTheUiThread) {
  auto driver = std::make_shared<FakeDriver>();
  DriverCoreProcessBackend backend(driver);
  const auto watch = backend.watchExit(31);
  EXPECT_EQ(driver->watchedPid, 31u);
  Delivered delivered;
  listen(*watch, delivered);
  // An exit stored earlier would be returned too; waiting first makes sure that a wait already
  // blocked is woken.
  driver->waiter->waitUntilWaiting();
  driver->waiter->exit();
  settle(*watch);
  EXPECT_EQ(delivered.values, std::vector<bool>{true});
  EXPECT_TRUE(delivered.errors.empty());

  watch->cancel();  // after the outcome: nothing more
  QCoreApplication::processEvents();
  EXPECT_EQ(delivered.values, std::vector<bool>{true});
  // The late cancel must not even reach the waiter, whose count would otherwise be 1.
  EXPECT_EQ(driver->waiter->cancels(), 0);
}

TEST(DriverCoreProcessBackend, CancelEndsTheWaitWithFalse) {
  auto driver = std::make_shared<FakeDriver>();
  DriverCoreProcessBackend backend(driver);
  const auto watch = backend.watchExit(31);
  Delivered delivered;
  listen(*watch, delivered);
  driver->waiter->waitUntilWaiting();
  watch->cancel();
  settle(*watch);
  EXPECT_EQ(delivered.values, std::vector<bool>{false});
  // The fake's stored outcome becomes true here, but its wait() has already returned false.
  driver->waiter->exit();  // a late end of the process changes nothing
  QCoreApplication::processEvents();
  EXPECT_EQ(delivered.values, std::vector<bool>{false});
}

TEST(DriverCoreProcessBackend, FailuresOfTheWaitReachTheErrorHandler) {
  auto driver = std::make_shared<FakeDriver>();
  DriverCoreProcessBackend backend(driver);

  // The wait cannot even be prepared: the failure arrives later, not inside watchExit.
  driver->watchError = std::make_exception_ptr(StateError("CreateEvent failed: 8"));
  const auto unprepared = backend.watchExit(31);
  Delivered early;
  listen(*unprepared, early);
  // The event loop has not run since watchExit, so an error seen here would have been delivered
  // from inside a call.
  EXPECT_TRUE(early.errors.empty());
  settle(*unprepared);
  EXPECT_EQ(early.errors, std::vector<std::string>{"state: CreateEvent failed: 8"});

  // The stored failure would otherwise hit the next watch as well.
  driver->watchError = nullptr;
  const auto watch = backend.watchExit(32);
  Delivered delivered;
  listen(*watch, delivered);
  driver->waiter->waitUntilWaiting();
  driver->waiter->failWith(std::make_exception_ptr(StateError("WaitForMultipleObjects failed: 6")));
  settle(*watch);
  EXPECT_EQ(delivered.errors, std::vector<std::string>{"state: WaitForMultipleObjects failed: 6"});
  EXPECT_TRUE(delivered.values.empty());
}

TEST(DriverCoreProcessBackend, ADroppedWatchEndsItsWaitAndDeliversNothing) {
  auto driver = std::make_shared<FakeDriver>();
  DriverCoreProcessBackend backend(driver);
  auto watch = backend.watchExit(31);
  bool called = false;
  watch->onOutcome([&](bool) { called = true; }, [&](std::exception_ptr) { called = true; });
  // This copy and the driver's own make two references. A count above two in the loop below means
  // that the wait's thread still holds the waiter; the loop gives it 5000 sleeps of 1 ms, about
  // five seconds.
  const std::shared_ptr<FakeWaiter> waiter = driver->waiter;
  waiter->waitUntilWaiting();
  watch.reset();
  // Dropping the watch has to cancel the wait, since nothing else in this test would ever end it.
  EXPECT_EQ(waiter->cancels(), 1);
  // The wait's thread lets go of the waiter once it has posted its outcome.
  for (int i = 0; i < 5000 && waiter.use_count() > 2; ++i) QThread::msleep(1);
  EXPECT_TRUE(waiter->waitEnded());
  // Gives an outcome posted before the thread ended the chance to arrive, so the check below is
  // not passed merely because no events ran.
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace tovik
