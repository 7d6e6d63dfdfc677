#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "core/db/app_database.h"
#include "core/db/connection_config_dao.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "service/manager/setup/setup_failure.h"
#include "service/manager/setup/setup_service.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::runTask;

// Answers every connection on 127.0.0.1 with one fixed raw reply, then closes.
class FixedReplyServer {
 public:
  explicit FixedReplyServer(QByteArray reply) : reply_(std::move(reply)) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          request_ += socket->readAll();
          if (!request_.contains("\r\n\r\n")) return;
          socket->write(reply_);
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/ignored?x=1").arg(server_.serverPort())); }
  const QByteArray& request() const { return request_; }

 private:
  QTcpServer server_;
  QByteArray reply_;
  QByteArray request_;
};

QByteArray reply(int status, const QByteArray& body) {
  return "HTTP/1.1 " + QByteArray::number(status) +
         " X\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

class SetupServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { database_ = AppDatabase::createForFile(dir_.file(QStringLiteral("db.sqlite"))); }

  SetupService service(ConnectionPlatform platform = ConnectionPlatform::linux) {
    SetupService::Dependencies deps;
    deps.platform = platform;
    deps.database = database_.get();
    deps.prepareStorage = []() -> QCoro::Task<bool> { co_return false; };
    deps.installRoutingData = [](bool) -> QCoro::Task<void> { co_return; };
    deps.listInterfaces = []() -> QCoro::Task<std::vector<OutboundInterfaceOption>> {
      co_return std::vector<OutboundInterfaceOption>{{"eth0", {"10.0.0.2"}, true}, {"wlan0", {}, false}};
    };
    deps.listRegionCodes = []() -> QCoro::Task<std::vector<std::string>> {
      co_return std::vector<std::string>{"CN", "IR", "RU"};
    };
    return SetupService(preferences_, std::move(deps));
  }

  std::string storedText() { return runTask(ConnectionConfigDao(*database_).read()).configurationJson.toStdString(); }

  test::TempDir dir_;
  PreferencesKey preferences_{std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json")))};
  std::unique_ptr<AppDatabase> database_;
};

TEST_F(SetupServiceTest, StepFollowsThePrivacyAndFirstRunMarks) {
  SetupService s = service();
  EXPECT_EQ(runTask(s.currentStep()), SetupStep::welcome);
  runTask(s.acceptPrivacy());
  EXPECT_EQ(runTask(s.currentStep()), SetupStep::configuration);  // no first-run mark stored yet
  runTask(preferences_.saveFirstRun());
  EXPECT_EQ(runTask(s.currentStep()), SetupStep::complete);
}

TEST_F(SetupServiceTest, PreparationBeforePrivacyFailsOnThePrivacyField) {
  SetupService s = service();
  try {
    runTask(s.prepareLocal());
    FAIL() << "expected a failure";
  } catch (const SetupFailure& failure) {
    EXPECT_EQ(failure.category(), FailureCategory::permission);
    EXPECT_EQ(failure.code(), "privacy");
    EXPECT_EQ(failure.field(), "privacy");
  }
}

TEST_F(SetupServiceTest, RefusedChoicesStoreNothing) {
  SetupService s = service();
  runTask(s.acceptPrivacy());
  const std::string before = storedText();
  struct Case {
    std::string interfaceName;
    std::optional<std::vector<std::string>> regions;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"tun9", std::nullopt, "interface"},
      {"eth0", std::vector<std::string>{"CN", "IR"}, "region"},
      {"eth0", std::vector<std::string>{"XX"}, "region"},
  };
  for (const auto& c : cases) {
    try {
      runTask(s.finish(c.interfaceName, c.regions));
      ADD_FAILURE() << c.interfaceName << " was accepted";
    } catch (const SetupFailure& failure) {
      EXPECT_EQ(failure.code(), c.code);
      EXPECT_EQ(failure.field(), c.code);
      if (c.code == "region")
        EXPECT_EQ(failure.toString(), "region: Select one region from the installed routing data.");
    }
  }
  EXPECT_EQ(storedText(), before);
  EXPECT_TRUE(runTask(preferences_.readFirstRun()));
  EXPECT_EQ(runTask(s.currentStep()), SetupStep::configuration);
}

TEST_F(SetupServiceTest, FinishStoresTheInterfaceAndRegionsAndEndsTheFirstRun) {
  SetupService s = service();
  runTask(s.acceptPrivacy());
  // Without regions the smart-routing regions stay as they were.
  runTask(s.finish("eth0", std::nullopt));
  ConnectionConfiguration stored = runTask(s.configuration());
  EXPECT_EQ(stored.policy.xrayOutboundInterfaceName(), "eth0");
  EXPECT_EQ(stored.connection.smart.directRegions(), std::vector<std::string>{"CN"});
  EXPECT_EQ(runTask(s.currentStep()), SetupStep::complete);

  runTask(s.finish("wlan0", std::vector<std::string>{"IR"}));
  stored = runTask(s.configuration());
  EXPECT_EQ(stored.policy.xrayOutboundInterfaceName(), "wlan0");
  EXPECT_EQ(stored.connection.smart.directRegions(), std::vector<std::string>{"IR"});

  runTask(s.finish("wlan0", std::vector<std::string>{}));
  EXPECT_TRUE(runTask(s.configuration()).connection.smart.directRegions().empty());
}

TEST_F(SetupServiceTest, OtherPlatformsSkipTheInterface) {
  SetupService s = service(ConnectionPlatform::macos);
  runTask(s.acceptPrivacy());
  EXPECT_TRUE(runTask(s.interfaces()).empty());
  runTask(s.finish("", std::nullopt));
  EXPECT_EQ(runTask(s.currentStep()), SetupStep::complete);
}

TEST_F(SetupServiceTest, SuggestionIsTheCountryOrNothing) {
  struct Case {
    const char* name;
    QByteArray reply;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"lower-case country", reply(200, R"({"ip":"192.0.2.1","country":"ru"})"), "RU"},
      {"no content", reply(204, ""), std::nullopt},
      {"server error", reply(500, R"({"country":"RU"})"), std::nullopt},
      {"json list", reply(200, R"(["RU"])"), std::nullopt},
      {"numeric country", reply(200, R"({"country":7})"), std::nullopt},
      {"not json", reply(200, "RU"), std::nullopt},
      {"bad utf-8", reply(200, "{\"country\":\"\xff\xfe\"}"), std::nullopt},
      {"oversized", reply(200, "{\"country\":\"RU\",\"pad\":\"" + QByteArray(70'000, 'a') + "\"}"), std::nullopt},
      {"no reply", QByteArray(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixedReplyServer server(c.reply);
    SetupService::Dependencies deps;
    deps.geolocationUrl = server.url();
    SetupService s(preferences_, std::move(deps));
    EXPECT_EQ(runTask(s.suggestRegion()), c.expected);
    if (c.name == std::string("lower-case country")) {
      // Only the request itself: the root path, no query and no identifying header of ours.
      EXPECT_TRUE(server.request().startsWith("GET / HTTP/1.1\r\n")) << server.request().toStdString();
    }
  }
}

TEST_F(SetupServiceTest, UnreachableServiceGivesNoSuggestion) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  closed.close();
  SetupService::Dependencies deps;
  deps.geolocationUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
  SetupService s(preferences_, std::move(deps));
  EXPECT_EQ(runTask(s.suggestRegion()), std::nullopt);
}

}  // namespace
}  // namespace tovik
