#pragma once

// A real coordinator over a temporary database and the engine's real preparation, with the
// native side standing in: a core that starts and stops at once and counts what it was asked.

#include <gtest/gtest.h>

#include <QSet>
#include <memory>
#include <string>

#include "core/errors/errors.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/connect/coordinator/connection_preparation.h"
#include "service/connect/coordinator/coordinator_fixture.h"
#include "service/connect/routing/custom/routing_profile_state.h"
#include "service/connect/routing/custom/routing_profile_state_db.h"
#include "service/connect/runtime/connection_host_exception.h"

namespace tovik::test {

class EditorsTest : public StoredServersTest {
 protected:
  void SetUp() override {
    StoredServersTest::SetUp();
    serverId = addServer("a");
    ConnectionConfiguration config;
    config.connection.trafficMode = TrafficMode::allVpn;
    store(config);
    coordinator = make();
  }

  void store(const ConnectionConfiguration& config) {
    run(ConnectionConfigDao(db()).commit(QString::fromStdString(config.encode())));
  }
  ConnectionConfiguration stored() {
    return ConnectionConfiguration::fromJson(parseJson(run(ConnectionConfigDao(db()).read()).configurationJson.toStdString()));
  }
  std::string storedText() { return run(ConnectionConfigDao(db()).read()).configurationJson.toStdString(); }

  ConnectionPreparation::Dependencies prepDeps() {
    ConnectionPreparation::Dependencies d;
    ConnectionPlatformRequirements::Dependencies platform;
    platform.interfaceNames = []() -> QCoro::Task<std::set<std::string>> { co_return std::set<std::string>{"eth-test"}; };
    platform.interfaceOptions = []() -> QCoro::Task<std::vector<OutboundInterfaceOption>> {
      co_return std::vector<OutboundInterfaceOption>{{"eth-test", {"10.0.0.2"}, true}};
    };
    d.requirements = std::make_shared<ConnectionPlatformRequirements>(platform);
    d.localApi = LocalApiAccess::disabledDefault();
    d.requireDependencies = [](std::vector<QString>) -> QCoro::Task<void> { co_return; };
    d.freePorts = [](std::optional<std::vector<int>>) -> QCoro::Task<std::vector<int>> {
      co_return std::vector<int>{20001, 20002};
    };
    d.runDirectory = dir_.file(QStringLiteral("run"));
    d.datDirectory = dir_.file(QStringLiteral("dat"));
    return d;
  }

  std::shared_ptr<ConnectionPreparation> preparation() {
    return std::make_shared<ConnectionPreparation>(db(), prepDeps());
  }

  std::unique_ptr<ConnectionCoordinator> make() {
    ConnectionCoordinator::Dependencies d;
    d.prepare = [this](ConnectionConfiguration c, std::optional<CancellationSignal> cancelled,
                       std::function<void(const QSet<std::int64_t>&)> report) -> QCoro::Task<ConnectionRuntime> {
      auto prepared = preparation();
      co_return co_await prepared->prepare(std::move(c), std::move(cancelled), std::move(report));
    };
    d.inspect = [this](std::optional<ConnectionRuntime>, std::optional<VpnStatus>) -> QCoro::Task<HostConnection> {
      co_return observation();
    };
    d.followApplicationState = false;
    d.trafficInterval = std::chrono::hours(1);
    d.start = [this](ConnectionRuntime r, std::optional<CancellationSignal>) -> QCoro::Task<HostConnection> {
      ++starts;
      status = VpnStatus::connected;
      runtime = r;
      co_return observation();
    };
    d.stop = [this]() -> QCoro::Task<HostConnection> {
      ++stops;
      status = VpnStatus::disconnected;
      co_return observation();
    };
    d.readRuntime = [this]() -> QCoro::Task<std::optional<ConnectionRuntime>> { co_return runtime; };
    d.observeVpnStatus = []() -> QCoro::Task<void> { co_return; };
    d.disposeVpnStatus = [] {};
    d.withFiles = [](std::function<QCoro::Task<void>(const FilesTurn&)> body) -> QCoro::Task<void> {
      co_await body(FilesTurn{});
    };
    return std::make_unique<ConnectionCoordinator>(db(), d);
  }

  HostConnection observation() const {
    HostConnection c;
    c.observedStatus = status;
    if (status != VpnStatus::disconnected) c.runtime = runtime;
    return c;
  }

  // Connects with the stored configuration and forgets the counts of that start.
  void connect() {
    run(coordinator->connect());
    ASSERT_EQ(coordinator->view().phase, ConnectionPhase::connected);
    starts = 0;
    stops = 0;
  }

public:
  static std::shared_ptr<const RoutingConfiguration> basic(const std::string& name,
                                                           std::vector<RoutingRuleState> rules = {}) {
    RoutingProfileState::Fields fields;
    fields.name = name;
    fields.rules = std::move(rules);
    return std::make_shared<RoutingProfileState>(fields);
  }
  static RoutingRuleState rule(const std::string& tag, RoutingRuleAction action,
                               std::vector<std::string> domain = {"example.com"}) {
    RoutingRuleState r;
    r.ruleTag = tag;
    r.domain = std::move(domain);
    r.action = action;
    return r;
  }

 protected:
  std::int64_t addRoute(const RoutingConfiguration& profile) {
    return run(RoutingProfileDao(db()).insertRow(RoutingProfileStateDb::insertCompanion(profile)));
  }
  RoutingProfileData routeRow(std::int64_t id) { return run(RoutingProfileDao(db()).searchRow(id)).value(); }

  // The reason of an AppFailure (or the text of any other failure) a task ends with.
  template <typename T>
  static std::string failureOf(QCoro::Task<T> task) {
    try {
      run(std::move(task));
    } catch (const AppFailure& e) {
      return e.code();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }

  std::int64_t serverId = 0;
  VpnStatus status = VpnStatus::disconnected;
  std::optional<ConnectionRuntime> runtime;
  int starts = 0;
  int stops = 0;
  std::unique_ptr<ConnectionCoordinator> coordinator;
};

}  // namespace tovik::test
