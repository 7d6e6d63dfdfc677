#include "platform/adapters/driver_core_process_backend.h"

#include <thread>

#include "core/async/run_in_pool.h"

namespace tovik {

namespace {

std::u16string toU16(const QString& text) { return text.toStdU16String(); }

CorePids toPids(const std::vector<std::uint64_t>& ids) {
  CorePids pids;
  for (std::uint64_t id : ids) pids.insert(static_cast<CorePid>(id));
  return pids;
}

// The outcome of one driver wait, delivered on the UI thread. The wait runs on a thread of its
// own: it may last as long as the core runs, which no pool thread should be held for.
class DriverExitWatch : public DesktopCoreExitWatch {
 public:
  DriverExitWatch(const std::shared_ptr<CoreProcessDriver>& driver, CorePid pid) {
    try {
      waiter_ = driver->watchExit(static_cast<std::uint64_t>(pid < 0 ? 0 : pid));
    } catch (...) {
      post([error = std::current_exception()](DriverExitWatch& self) { self.fail(error); });
      return;
    }
    std::thread([waiter = waiter_, alive = std::weak_ptr<DriverExitWatch*>(alive_)] {
      std::function<void(DriverExitWatch&)> outcome;
      try {
        const bool exited = waiter->wait();
        outcome = [exited](DriverExitWatch& self) { self.complete(exited); };
      } catch (...) {
        outcome = [error = std::current_exception()](DriverExitWatch& self) { self.fail(error); };
      }
      postTo(alive, std::move(outcome));
    }).detach();
  }

  ~DriverExitWatch() override {
    // Nobody waits for the outcome any more; end the wait so its thread ends too.
    if (waiter_ && !completed()) waiter_->cancel();
  }

  void cancel() override {
    if (waiter_ && !completed()) waiter_->cancel();
  }

 private:
  using Outcome = std::function<void(DriverExitWatch&)>;

  void post(Outcome outcome) { postTo(alive_, std::move(outcome)); }

  // `alive` is only locked on the UI thread, where the watch is also destroyed.
  static void postTo(std::weak_ptr<DriverExitWatch*> alive, Outcome outcome) {
    async_detail::postToUiThread([alive = std::move(alive), outcome = std::move(outcome)] {
      const std::shared_ptr<DriverExitWatch*> self = alive.lock();
      if (self) outcome(**self);
    });
  }

  std::shared_ptr<CoreExitWaiter> waiter_;
  // Points back at this watch; expires with it.
  std::shared_ptr<DriverExitWatch*> alive_ = std::make_shared<DriverExitWatch*>(this);
};

}  // namespace

DriverCoreProcessBackend::DriverCoreProcessBackend(std::shared_ptr<CoreProcessDriver> driver)
    : driver_(std::move(driver)) {}

QString DriverCoreProcessBackend::exeName() const { return QString::fromStdU16String(driver_->exeName()); }

QCoro::Task<CorePids> DriverCoreProcessBackend::findPids() {
  auto job = [driver = driver_] { return toPids(driver->findPids()); };
  CorePids pids = co_await runInPool(std::move(job));
  co_return pids;
}

QCoro::Task<CorePid> DriverCoreProcessBackend::start(const QString& corePath, const QStringList& arguments) {
  std::vector<std::u16string> wideArguments;
  for (const QString& argument : arguments) wideArguments.push_back(toU16(argument));
  auto job = [driver = driver_, path = toU16(corePath), args = std::move(wideArguments)] {
    return static_cast<CorePid>(driver->start(path, args));
  };
  const CorePid pid = co_await runInPool(std::move(job), PoolKind::blockingJobs);
  co_return pid;
}

QCoro::Task<void> DriverCoreProcessBackend::stopAll() {
  auto job = [driver = driver_] { driver->stopAll(); };
  co_await runInPool(std::move(job), PoolKind::blockingJobs);
}

std::shared_ptr<DesktopCoreExitWatch> DriverCoreProcessBackend::watchExit(CorePid pid) {
  return std::make_shared<DriverExitWatch>(driver_, pid);
}

}  // namespace tovik
