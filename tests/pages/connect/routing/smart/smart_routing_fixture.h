#pragma once

// The smart routing editor's holder over the real smart routing editor service and the real
// coordinator (a temporary database, the engine's real preparation, a native side that starts
// and stops at once), with the recording window port.

#include <QDir>
#include <QFile>
#include <QString>
#include <memory>
#include <string>

#include "core/db/connection_config_dao.h"
#include "pages/connect/routing/smart/smart_routing_editor_controller.h"
#include "support/core_library.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/recording_page_ui.h"
#include "support/run_task.h"
#include "support/settle.h"

namespace tovik::test {

class SmartRoutingPageTest : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    // The indexes a smart connection reads its regions from.
    QDir().mkpath(dir_.file(QStringLiteral("dat")));
    for (const char* name : {"geosite.json", "geoip.json"}) {
      QFile index(dir_.file(QStringLiteral("dat/") + QString::fromLatin1(name)));
      ASSERT_TRUE(index.open(QIODevice::WriteOnly));
      index.write(R"({"codes": [{"code": "cn", "ruleCount": 5}, {"code": "de", "ruleCount": 5},
                              {"code": "category-ru", "ruleCount": 5}]})");
    }
    serverId = storeServerForAllTraffic();
    ConnectionConfiguration config = stored();
    config.connection.trafficMode = TrafficMode::smart;
    store(config);
    coordinator = make();
  }

  void TearDown() override {
    controller.reset();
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
  std::string storedText() { return run(ConnectionConfigDao(db()).read()).configurationJson.toStdString(); }

  void connect() {
    run(coordinator->connect());
    ASSERT_EQ(coordinator->view().phase, ConnectionPhase::connected);
    starts = 0;
    stops = 0;
  }

  // The service as the page makes it, with the regions of a few installed codes and the stand-in
  // core's configuration test where the build made it.
  SmartRoutingEditorService::Dependencies dependencies() {
    SmartRoutingEditorService::Dependencies d;
    d.regions = []() -> QCoro::Task<RegionCatalog> {
      co_return RegionCatalog::fromJson(RegionCatalog::loadAsset(), {"cn", "de", "ru"}, {"cn", "category-ru"});
    };
    d.testXray = [this](std::string text) -> QCoro::Task<std::string> {
      ++coreTests;
      std::string answer = core.loaded() ? core.testXray(text) : std::string();
      co_return answer;
    };
    return d;
  }

  SmartRoutingEditorController& open() {
    controller = std::make_unique<SmartRoutingEditorController>(db(), *coordinator, ui, dependencies());
    run(controller->load());
    return *controller;
  }

  std::int64_t serverId = 0;
  std::unique_ptr<ConnectionCoordinator> coordinator;
  RecordingPageUi ui;
  std::unique_ptr<SmartRoutingEditorController> controller;
  CoreLibrary core;
  int coreTests = 0;
};

}  // namespace tovik::test
