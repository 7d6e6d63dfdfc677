#pragma once

// The server asset service over a real database, the real coordinator and preparation, the
// built stand-in core library's configuration test and a real subscription service; the native
// side is the coordinator tests' stand-in host.

#include <QDir>
#include <QFile>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "core/db/manual_server_group_dao.h"
#include "core/tools/json.h"
#include "support/coordinator/coordinator_host_fixture.h"
#include "service/servers/assets/server_asset_service.h"
#include "service/servers/subscription/subscription_service.h"
#include "support/core_library.h"

namespace tovik::test {

// A vless outbound that the core accepts; the port changes what the core would run.
inline Json validOutbound(const std::string& tag, int port = 443) {
  return Json{
      {"protocol", "vless"},
      {"tag", tag},
      {"settings",
       {{"vnext", {{{"address", "127.0.0.1"}, {"port", port}, {"users", {{{"id", "u"}, {"encryption", "none"}}}}}}}}}};
}

// A test name made of a case's description.
inline std::string caseName(const std::string& what) {
  std::string name;
  for (const char ch : what) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

class ServerAssetTest : public CoordinatorTest {
 protected:
  void SetUp() override {
    CoordinatorTest::SetUp();
    ASSERT_TRUE(core.loaded()) << "the stand-in core library tests every edit";
    // The base fixture's server carries an outbound the core would refuse as typed: the servers
    // here are edited and copied, so each test adds its own.
    run(CoreConfigDao(db()).deleteRowsByIds({serverId}));
    // The indexes a smart connection reads its regions from.
    QDir().mkpath(dir_.file(QStringLiteral("dat")));
    for (const char* name : {"geosite.json", "geoip.json"}) {
      QFile index(dir_.file(QStringLiteral("dat/") + QString::fromLatin1(name)));
      ASSERT_TRUE(index.open(QIODevice::WriteOnly));
      index.write(R"({"codes": [{"code": "cn", "ruleCount": 5}]})");
    }
    SubscriptionService::Dependencies s;
    s.database = &db();
    s.schedulePing = [](std::int64_t) {};
    subscriptions = std::make_unique<SubscriptionService>(s);
    coordinator = make();
  }

  ServerAssetService service() {
    ServerAssetService::Dependencies d;
    d.database = &db();
    d.coordinator = coordinator.get();
    d.subscriptions = subscriptions.get();
    d.testXray = [this](std::string text) -> QCoro::Task<std::string> {
      ++coreTests;
      std::string answer = core.testXray(text);
      co_return answer;
    };
    d.schedulePings = [this](std::vector<std::int64_t> ids) { pinged.push_back(std::move(ids)); };
    d.preparation = [this] { return prepDeps(); };
    d.validateRaw = [this](std::string text) -> QCoro::Task<void> {
      validatedRaw.push_back(text);
      co_return;
    };
    return ServerAssetService(d);
  }

  std::int64_t addValid(const std::string& tag, std::int64_t delay, std::int64_t subId = 0) {
    CoreConfigCompanion row = outboundCompanion(validOutbound(tag));
    row.delay = delay;
    row.subId = subId;
    return run(CoreConfigDao(db()).insertAssetRow(row));
  }
  std::optional<CoreConfigData> rowOf(std::int64_t id) { return run(CoreConfigDao(db()).searchRow(id)); }

  void useConfiguration(const std::function<void(ConnectionConfiguration&)>& change) {
    ConnectionConfiguration config = run(coordinator->configuration());
    change(config);
    run(ConnectionConfigDao(db()).commit(QString::fromStdString(config.encode())));
  }
  ConnectionConfiguration storedConfiguration() { return run(coordinator->configuration()); }

  // Connects with the stored configuration and forgets the counts of that start.
  void connect() {
    run(coordinator->connect());
    ASSERT_EQ(coordinator->view().phase, P::connected);
    host.starts = 0;
    host.stops = 0;
  }
  std::set<std::int64_t> runningNodes() const {
    const std::optional<ConnectionRuntime>& runtime = coordinator->view().runtime;
    return runtime ? runtime->nodeIds() : std::set<std::int64_t>{};
  }

  CoreLibrary core;
  std::unique_ptr<SubscriptionService> subscriptions;
  std::unique_ptr<ConnectionCoordinator> coordinator;
  std::vector<std::vector<std::int64_t>> pinged;
  std::vector<std::string> validatedRaw;
  int coreTests = 0;
};

}  // namespace tovik::test
