#pragma once

// The coordinator over a real database and a real preparation, with the native side standing
// in: a host that starts and stops at once, reports the status it is given, serves counters and
// records what it was asked.

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "support/wait_until.h"

#include "support/coordinator/fake_native_coordinator.h"
#include "core/async/completion.h"
#include "core/errors/errors.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/connect/coordinator/connection_preparation.h"
#include "service/connect/runtime/connection_host_exception.h"

namespace tovik::test {

using P = ConnectionPhase;

// The native side: one core that is connected after a start and disconnected after a stop.
struct FakeHost {
  VpnStatus status = VpnStatus::disconnected;
  std::optional<ConnectionRuntime> runtime;
  int starts = 0;
  int stops = 0;
  int observes = 0;
  int inspections = 0;
  int reads = 0;
  bool failObserve = false;
  bool failInspect = false;
  bool failRead = false;
  // The core's counters and clock as the metrics read reports them.
  std::int64_t uplink = 0;
  std::int64_t downlink = 0;
  std::int64_t clockMs = 1'000'000;
  std::shared_ptr<Completion> readGate;
  bool stopLeavesConnected = false;
  bool startConfirmsOtherIdentity = false;
  std::shared_ptr<Completion> startGate;

  HostConnection observation(std::optional<VpnStatus> given = std::nullopt) const {
    HostConnection c;
    c.observedStatus = given.value_or(status);
    if (c.observedStatus != VpnStatus::disconnected) c.runtime = runtime;
    return c;
  }
};

class CoordinatorTest : public PreparedServersTest {
 protected:
  void SetUp() override {
    PreparedServersTest::SetUp();
    serverId = storeServerForAllTraffic();
  }

  std::unique_ptr<ConnectionCoordinator> make() {
    ConnectionCoordinator::Dependencies d;
    d.prepare = [this](ConnectionConfiguration c, std::optional<CancellationSignal> cancelled,
                       std::function<void(const QSet<std::int64_t>&)> report) -> QCoro::Task<ConnectionRuntime> {
      ++prepares;
      if (prepareGate) co_await prepareGate->wait();
      auto preparation = std::make_shared<ConnectionPreparation>(db(), FilesTurn{}, prepDeps());
      co_return co_await preparation->prepare(std::move(c), std::move(cancelled), std::move(report));
    };
    d.inspect = [this](std::optional<ConnectionRuntime>,
                       std::optional<VpnStatus> given) -> QCoro::Task<HostConnection> {
      ++host.inspections;
      if (host.failInspect) throw ConnectionHostException("nativeStatusFailed");
      co_return host.observation(given);
    };
    d.readTraffic = [this](ConnectionRuntime) -> QCoro::Task<ConnectionTraffic> {
      ++host.reads;
      if (host.readGate) co_await host.readGate->wait();
      if (host.failRead) throw ConnectionHostException("runtimeMetricsUnavailable");
      host.clockMs += 1000;
      co_return ConnectionTraffic{host.uplink, host.downlink, host.clockMs, {}};
    };
    d.statusSource = &listener;
    d.followApplicationState = false;
    // Ticks never come during a test: samples are taken at the timer's start and by hand.
    d.trafficInterval = std::chrono::hours(1);
    d.start = [this](ConnectionRuntime r, std::optional<CancellationSignal>) -> QCoro::Task<HostConnection> {
      ++host.starts;
      if (host.startGate) co_await host.startGate->wait();
      host.status = VpnStatus::connected;
      host.runtime = r;
      HostConnection c = host.observation();
      if (host.startConfirmsOtherIdentity) {
        ConnectionRuntime::Fields f{
            .configuration = r.configuration(), .platform = r.platform(), .request = r.request(), .xrayJson = r.xrayJson()};
        c.runtime = ConnectionRuntime(f);
      }
      co_return c;
    };
    d.stop = [this]() -> QCoro::Task<HostConnection> {
      ++host.stops;
      if (!host.stopLeavesConnected) host.status = VpnStatus::disconnected;
      co_return host.observation();
    };
    d.readRuntime = [this]() -> QCoro::Task<std::optional<ConnectionRuntime>> {
      std::optional<ConnectionRuntime> copy = host.runtime;  // co_return of a member would move it out
      co_return copy;
    };
    d.observeVpnStatus = [this]() -> QCoro::Task<void> {
      ++host.observes;
      if (host.failObserve) throw StateError("bridge unavailable");
      co_return;
    };
    d.disposeVpnStatus = [] {};
    if (!realFileQueue) {
      d.withFiles = [](std::function<QCoro::Task<void>(const FilesTurn&)> body) -> QCoro::Task<void> {
        co_await body(FilesTurn{});
      };
    }
    auto coordinator = std::make_unique<ConnectionCoordinator>(db(), d);
    QObject::connect(coordinator.get(), &ConnectionCoordinator::viewChanged,
                     [this](const ConnectionView& v) { phases.push_back(v.phase); });
    return coordinator;
  }

  static std::string reasonOf(QCoro::Task<void> task) {
    try {
      run(std::move(task));
    } catch (const ConnectionHostException& e) {
      return e.reason();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }

  // Runs the event loop until the condition holds (each step hands control to waiting tasks).
  static void until(const std::function<bool()>& condition) { ASSERT_TRUE(test::waitUntil(condition)); }

  // Lets everything already queued on the event loop run.
  static void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }

  std::int64_t serverId = 0;
  bool realFileQueue = false;  // the process-wide routing-data file queue instead of none
  AppBridgeListener listener;
  FakeHost host;
  int prepares = 0;
  std::shared_ptr<Completion> prepareGate;
  std::vector<P> phases;
};

}  // namespace tovik::test
