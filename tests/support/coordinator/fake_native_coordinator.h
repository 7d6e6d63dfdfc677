#pragma once

// A real coordinator over the test database and the engine's real preparation, with the native
// side standing in. Test suites of the coordinator, the editors and the pages derive from these.

#include <QSet>
#include <memory>
#include <optional>
#include <string>

#include "support/coordinator/coordinator_fixture.h"
#include "core/async/completion.h"
#include "core/db/connection_config_dao.h"
#include "core/errors/app_failure.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/connect/coordinator/connection_preparation.h"
#include "service/connect/runtime/connection_host_exception.h"

namespace tovik::test {

// The reason of an AppFailure (or the text of any other failure) a task ends with.
template <typename T>
std::string failureOf(QCoro::Task<T> task) {
  try {
    run(std::move(task));
  } catch (const AppFailure& e) {
    return e.code();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

// The preparation as the tests run it: one outbound interface, the local API off, a fixed pair of
// free ports, every routing-data file present, run and data folders in the test's folder.
class PreparedServersTest : public StoredServersTest {
 protected:
  // Stores a server "a" and a configuration that sends all traffic through the VPN; the server's id.
  std::int64_t storeServerForAllTraffic() {
    const std::int64_t id = addServer("a");
    ConnectionConfiguration config;
    config.connection.trafficMode = TrafficMode::allVpn;
    run(ConnectionConfigDao(db()).commit(QString::fromStdString(config.encode())));
    return id;
  }

  ConnectionPreparation::Dependencies prepDeps() {
    ConnectionPreparation::Dependencies d;
    ConnectionPlatformRequirements::Dependencies platform;
    platform.interfaceNames = []() -> QCoro::Task<std::set<std::string>> {
      // "eth-spare" is the second interface a page may switch to; only "eth-test" is offered.
      co_return std::set<std::string>{"eth-test", "eth-spare"};
    };
    platform.interfaceOptions = []() -> QCoro::Task<std::vector<OutboundInterfaceOption>> {
      co_return std::vector<OutboundInterfaceOption>{{"eth-test", {"10.0.0.2"}, true}};
    };
    d.requirements = std::make_shared<ConnectionPlatformRequirements>(platform);
    d.localApi = LocalApiAccess::disabledDefault();
    // With a routing-data store the preparation runs the store's own check.
    if (!routingData) d.requireDependencies = [](std::vector<QString>) -> QCoro::Task<void> { co_return; };
    d.freePorts = [](std::optional<std::vector<int>>) -> QCoro::Task<std::vector<int>> {
      co_return std::vector<int>{20001, 20002};
    };
    d.runDirectory = dir_.file(QStringLiteral("run"));
    d.datDirectory = dir_.file(QStringLiteral("dat"));
    return d;
  }

  // A real routing-data store over the test's database and "dat" folder, the process's store
  // until the test ends: commands take their turns on its file queue and the preparation runs
  // its dependency check.
  void useRoutingDataStore() {
    GeoDataService::Dependencies d;
    const QString dat = dir_.file(QStringLiteral("dat"));
    d.datDir = [dat] { return dat; };
    AppDatabase* database = &db();
    d.database = [database]() -> AppDatabase& { return *database; };
    routingData = std::make_shared<GeoDataService>(d);
    GeoDataService::setInstance(routingData);
  }

  void TearDown() override {
    if (routingData) GeoDataService::setInstance(nullptr);
    routingData.reset();
    StoredServersTest::TearDown();
  }

  std::shared_ptr<GeoDataService> routingData;
};

// A coordinator whose core is connected after a start and disconnected after a stop, at once;
// it counts what it was asked, and a start fails with startFailure when that is set.
class FakeNativeCoordinatorTest : public PreparedServersTest {
 protected:
  std::unique_ptr<ConnectionCoordinator> make() {
    ConnectionCoordinator::Dependencies d;
    // The preparation joins the file-queue turn of the command it runs in, as the default one does.
    auto made = std::make_shared<ConnectionCoordinator*>(nullptr);
    d.prepare = [this, made](ConnectionConfiguration c, std::optional<CancellationSignal> cancelled,
                             std::function<void(const QSet<std::int64_t>&)> report) -> QCoro::Task<ConnectionRuntime> {
      ++prepares;
      auto preparation = std::make_shared<ConnectionPreparation>(db(), (*made)->filesTurn(), prepDeps());
      co_return co_await preparation->prepare(std::move(c), std::move(cancelled), std::move(report));
    };
    d.inspect = [this](std::optional<ConnectionRuntime>, std::optional<VpnStatus>) -> QCoro::Task<HostConnection> {
      ++inspects;
      if (std::shared_ptr<Completion> gate = inspectGate) co_await gate->wait();
      co_return observation();
    };
    d.followApplicationState = false;
    d.trafficInterval = std::chrono::hours(1);
    d.start = [this](ConnectionRuntime r, std::optional<CancellationSignal>) -> QCoro::Task<HostConnection> {
      ++starts;
      if (startFailure) throw ConnectionHostException(*startFailure);
      status = VpnStatus::connected;
      runtime = r;
      co_return observation();
    };
    d.stop = [this]() -> QCoro::Task<HostConnection> {
      ++stops;
      if (std::shared_ptr<Completion> gate = stopGate) co_await gate->wait();
      status = VpnStatus::disconnected;
      co_return observation();
    };
    d.readRuntime = [this]() -> QCoro::Task<std::optional<ConnectionRuntime>> {
      std::optional<ConnectionRuntime> copy = runtime;  // co_return of a member would move it out
      co_return copy;
    };
    d.observeVpnStatus = []() -> QCoro::Task<void> { co_return; };
    d.disposeVpnStatus = [] {};
    if (std::shared_ptr<GeoDataService> store = routingData) {
      d.withFiles = [store](std::function<QCoro::Task<void>(const FilesTurn&)> body) -> QCoro::Task<void> {
        co_await store->withFiles(std::move(body));
      };
    } else {
      d.withFiles = [](std::function<QCoro::Task<void>(const FilesTurn&)> body) -> QCoro::Task<void> {
        co_await body(FilesTurn{});
      };
    }
    auto coordinator = std::make_unique<ConnectionCoordinator>(db(), d);
    *made = coordinator.get();
    return coordinator;
  }

  HostConnection observation() const {
    HostConnection c;
    c.observedStatus = status;
    if (status != VpnStatus::disconnected) c.runtime = runtime;
    return c;
  }

  VpnStatus status = VpnStatus::disconnected;
  std::optional<ConnectionRuntime> runtime;
  std::optional<std::string> startFailure;
  // While set (and not yet completed), a look at the core or a stop waits for it: a test holds an
  // operation there.
  std::shared_ptr<Completion> inspectGate;
  std::shared_ptr<Completion> stopGate;
  int prepares = 0;
  int inspects = 0;
  int starts = 0;
  int stops = 0;
};

}  // namespace tovik::test
