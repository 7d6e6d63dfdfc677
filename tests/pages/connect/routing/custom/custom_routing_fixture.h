#pragma once

// The routing screens' holders over the real custom routing editor service and the real
// coordinator (a temporary database, the engine's real preparation, a native side that starts
// and stops at once, the stand-in core's configuration test where the build made it), with the
// recording window port.

#include <QDir>
#include <QFile>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "core/async/completion.h"
#include "core/db/connection_config_dao.h"
#include "core/db/geo_data_dao.h"
#include "core/errors/errors.h"
#include "core/db/routing_profile_dao.h"
#include "service/connect/routing/custom/editor/custom_routing_editor_service.h"
#include "service/connect/routing/custom/routing_profile_state.h"
#include "service/connect/routing/custom/routing_profile_state_db.h"
#include "service/shared/share/transfer/configuration_transfer_service.h"
#include "support/core_library.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/recording_page_ui.h"
#include "support/run_task.h"
#include "support/settle.h"

namespace tovik::test {

class CustomRoutingTest : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    // The indexes a smart connection reads its regions from (deleting the active route
    // reconnects with smart routing).
    QDir().mkpath(dir_.file(QStringLiteral("dat")));
    for (const char* name : {"geosite.json", "geoip.json"}) {
      QFile index(dir_.file(QStringLiteral("dat/") + QString::fromLatin1(name)));
      ASSERT_TRUE(index.open(QIODevice::WriteOnly));
      index.write(R"({"codes": [{"code": "cn", "ruleCount": 5}]})");
    }
    serverId = storeServerForAllTraffic();
    coordinator = make();
  }

  void TearDown() override {
    settle();
    coordinator.reset();
    FakeNativeCoordinatorTest::TearDown();
  }

  void store(const ConnectionConfiguration& config) {
    run(ConnectionConfigDao(db()).commit(QString::fromStdString(config.encode())));
  }
  ConnectionConfiguration stored() {
    return ConnectionConfiguration::fromJson(
        parseJson(run(ConnectionConfigDao(db()).read()).configurationJson.toStdString()));
  }
  void storeMode(TrafficMode mode, std::optional<std::int64_t> customId = std::nullopt) {
    ConnectionConfiguration config = stored();
    config.connection.trafficMode = mode;
    config.connection.customId = customId;
    store(config);
  }
  std::vector<RoutingProfileData> routes() { return run(RoutingProfileDao(db()).allRows()); }

  // A standard route stored behind the editors' backs; its id.
  std::int64_t addRoute(const std::string& name, std::vector<RoutingRuleState> rules = {}) {
    RoutingProfileState::Fields fields;
    fields.name = name;
    fields.rules = std::move(rules);
    return run(RoutingProfileDao(db()).insertRow(RoutingProfileStateDb::insertCompanion(RoutingProfileState(fields))));
  }

  static RoutingRuleState domainRule(std::string tag, std::string domain,
                                     RoutingRuleAction action = RoutingRuleAction::direct) {
    RoutingRuleState rule;
    rule.ruleTag = std::move(tag);
    rule.domain = {std::move(domain)};
    rule.action = action;
    return rule;
  }

  void connect() {
    run(coordinator->connect());
    ASSERT_EQ(coordinator->view().phase, ConnectionPhase::connected);
    starts = 0;
    stops = 0;
  }

  CustomRoutingEditorService::Dependencies serviceDependencies() {
    CustomRoutingEditorService::Dependencies d;
    d.testXray = [this](std::string text) -> QCoro::Task<std::string> {
      ++coreTests;
      // A test may hold the core's answer to close a page while its save waits for it.
      if (std::shared_ptr<Completion> gate = coreGate) co_await gate->wait();
      std::string answer = core.loaded() ? core.testXray(text) : std::string();
      co_return answer;
    };
    return d;
  }

  std::int64_t serverId = 0;
  std::unique_ptr<ConnectionCoordinator> coordinator;
  RecordingPageUi ui;
  CoreLibrary core;
  int coreTests = 0;
  std::shared_ptr<Completion> coreGate;
  // Import and export read this test's routing-data rows; nothing here downloads routing data.
  ConfigurationTransferService transfer{[](std::vector<GeoDataInput>) -> QCoro::Task<std::shared_ptr<GeoDataImport>> {
                                          throw StateError("No routing-data download in this test");
                                          co_return std::shared_ptr<GeoDataImport>();
                                        },
                                        [this](QString name) -> QCoro::Task<std::optional<GeoDataData>> {
                                          co_return co_await GeoDataDao(db()).searchRowByName(std::move(name));
                                        }};
};

}  // namespace tovik::test
