// The local API service over an in-memory preference and a real listener on 127.0.0.1.

#include "service/advanced/local_api/local_api_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTcpServer>
#include <regex>

#include "core/errors/errors.h"
#include "raw_http_client.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using test::RawHttpConnection;
using test::rawExchange;
using test::runTask;

// Checks how LocalApiService keeps three things in step: the stored preference, the settings it
// hands out and the listener clients reach. The fixture replaces the preference store and the LAN
// proxy lookup with plain fields, which tests set before a call and inspect after it. The
// service's coroutines are run to their end with runTask, and requests over real sockets then show
// which port and token are in force. Ports come from a short-lived probe bound to port 0, which
// releases its port on return so that the service can bind it.
int freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
  return probe.serverPort();
}

QByteArray infoRequest(int port, const std::string& token) {
  return QByteArray::fromStdString("GET /api/v1/info HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                   "\r\nAuthorization: Bearer " + token + "\r\n\r\n");
}

// The whole text has to match, so 42 or 44 characters fail as well as a character outside the set.
bool isToken(const std::string& token) { return std::regex_match(token, std::regex("^[A-Za-z0-9_-]{43}$")); }

// Runs a task for its error text alone and discards its result. A task that succeeds yields "no
// failure", which then shows up in the failed comparison.
template <typename T>
std::string failureOf(QCoro::Task<T> task) {
  try {
    runTask(std::move(task));
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no failure";
}

class LocalApiServiceTest : public ::testing::Test {
 protected:
  // Stands for the saved preference; no value means that nothing was ever saved.
  std::optional<Json> stored;
  bool failSave = false;
  std::optional<int> lanProxyPort;
  // Declared last and therefore destroyed first, while the fields its lambdas refer to still
  // exist.
  std::unique_ptr<LocalApiService> service;

  void SetUp() override { service = makeService(); }

  // Can be called again within a test to get a service that has loaded nothing yet but sees the
  // same stored value.
  std::unique_ptr<LocalApiService> makeService() {
    LocalApiService::Dependencies deps;
    deps.readSettings = [this]() -> QCoro::Task<std::optional<Json>> {
      std::optional<Json> value = stored;
      co_return value;
    };
    deps.saveSettings = [this](Json settings) -> QCoro::Task<void> {
      // Thrown before the assignment, so a failed save leaves the earlier preference as it was.
      if (failSave) throw FileSystemError("Cannot write preferences", "prefs.json", "disk full");
      stored = settings;
      co_return;
    };
    deps.lanProxyPort = [this]() -> QCoro::Task<std::optional<int>> {
      std::optional<int> port = lanProxyPort;
      co_return port;
    };
    deps.information = []() -> QCoro::Task<Json> { co_return Json::object({{"platform", "linux"}}); };
    deps.validate = [](Json) -> QCoro::Task<Json> { co_return Json::object(); };
    deps.compile = deps.validate;
    return std::make_unique<LocalApiService>(std::move(deps));
  }
};

TEST_F(LocalApiServiceTest, NothingStoredMeansTheDefaultsAndNoListener) {
  EXPECT_EQ(runTask(service->load()), LocalApiSettings{});
  EXPECT_EQ(LocalApiSettings{}.endpoint(), "http://127.0.0.1:18587");
  runTask(service->start());
  EXPECT_FALSE(service->listening());
  EXPECT_EQ(service->lastError(), std::nullopt);
  // The default port counts as reserved even while the API is disabled.
  EXPECT_EQ(runTask(service->reservedPort()), 18587);
  // Loading and starting only read: the defaults are not written back.
  EXPECT_EQ(stored, std::nullopt);
}

TEST_F(LocalApiServiceTest, FirstEnableMakesATokenThatDisablingKeeps) {
  const int port = freePort();
  const LocalApiSettings enabled = runTask(service->configure(true, port));
  EXPECT_TRUE(isToken(enabled.token)) << "token has the wrong form";
  EXPECT_EQ(stored, enabled.toJson());
  EXPECT_EQ(service->port(), port);
  // A 200 shows that the new token reached the running server as well as the preference.
  EXPECT_EQ(rawExchange(port, infoRequest(port, enabled.token)).status, 200);

  const LocalApiSettings disabled = runTask(service->configure(false, port));
  EXPECT_FALSE(disabled.enabled);
  EXPECT_EQ(disabled.token, enabled.token);
  EXPECT_FALSE(service->listening());

  // Enabling again reuses the token, so clients that were set up earlier go on working.
  EXPECT_EQ(runTask(service->configure(true, port)).token, enabled.token);
  EXPECT_TRUE(service->listening());
}

TEST_F(LocalApiServiceTest, TheSamePortKeepsItsListenerAndItsOpenConnections) {
  const int port = freePort();
  const std::string token = runTask(service->configure(true, port)).token;
  // Opened before the second configure and used after it: a replaced listener would have dropped
  // this connection.
  RawHttpConnection open(port);
  ASSERT_TRUE(open.connected());
  runTask(service->configure(true, port));
  open.send(infoRequest(port, token));
  EXPECT_EQ(open.finish().status, 200);
}

TEST_F(LocalApiServiceTest, ABusyPortChangesNothing) {
  const int port = freePort();
  const LocalApiSettings before = runTask(service->configure(true, port));
  QTcpServer occupant;
  ASSERT_TRUE(occupant.listen(QHostAddress(QHostAddress::LocalHost), 0));
  // The occupant holds its port throughout, so binding fails. The checks below show that this
  // happens before the preference, the settings or the old listener are touched.
  EXPECT_THROW(runTask(service->configure(true, occupant.serverPort())), SocketError);
  EXPECT_EQ(stored, before.toJson());
  EXPECT_EQ(runTask(service->load()), before);
  EXPECT_EQ(service->port(), port);
  EXPECT_EQ(rawExchange(port, infoRequest(port, before.token)).status, 200);
}

TEST_F(LocalApiServiceTest, AFailedSaveClosesTheNewListenerAndKeepsTheOldSettings) {
  const int port = freePort();
  failSave = true;
  EXPECT_THROW(runTask(service->configure(true, port)), FileSystemError);
  EXPECT_FALSE(service->listening());
  // The settings in memory must not run ahead of the preference either: after the failed save they
  // are still the defaults.
  EXPECT_EQ(runTask(service->load()), LocalApiSettings{});
  failSave = false;
  EXPECT_TRUE(runTask(service->configure(true, port)).enabled);  // the port was released
}

TEST_F(LocalApiServiceTest, RefusedPortsFailWhetherEnablingOrNot) {
  lanProxyPort = 20000;
  struct Case {
    int port;
    const char* message;
  };
  // 1023 and 65536 lie just outside the allowed range, and 20000 is the LAN proxy's port set
  // above. Each is refused when disabling too, so a bad port is never stored for a later enable.
  const std::vector<Case> cases = {
      {1023, "Port must be between 1024 and 65535"},
      {65536, "Port must be between 1024 and 65535"},
      {20000, "Local HTTP API port conflicts with LAN proxy sharing"},
  };
  for (const Case& c : cases) {
    for (const bool enabled : {true, false}) {
      SCOPED_TRACE(std::to_string(c.port) + (enabled ? " enabling" : " disabling"));
      EXPECT_EQ(failureOf(service->configure(enabled, c.port)), c.message);
    }
  }
  EXPECT_EQ(stored, std::nullopt);
}

TEST_F(LocalApiServiceTest, AStoredInvalidValueFailsEveryLoadUntilCleared) {
  // Each text breaks the stored form somewhere: enabled without a token, a port outside the range,
  // a malformed token, a string for the flag, a fractional port or a missing token. None of them
  // is repaired or replaced by defaults.
  const std::vector<const char*> values = {
      R"({"enabled":true,"port":18587,"token":""})",
      R"({"enabled":false,"port":1023,"token":""})",
      R"({"enabled":false,"port":65536,"token":""})",
      R"({"enabled":false,"port":18587,"token":"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP"})",
      R"({"enabled":false,"port":18587,"token":"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNO+"})",
      R"({"enabled":"false","port":18587,"token":""})",
      R"({"enabled":false,"port":18587.5,"token":""})",
      R"({"enabled":false,"port":18587})",
  };
  for (const char* value : values) {
    SCOPED_TRACE(value);
    stored = Json::parse(value);
    // A new service for each value, so nothing remembered from the value before can answer.
    service = makeService();
    EXPECT_EQ(failureOf(service->load()), "Invalid local API settings");
    // The arguments are valid. The call still fails, because carrying on would overwrite the
    // unreadable preference.
    EXPECT_EQ(failureOf(service->configure(true, 18600)), "Invalid local API settings");
    EXPECT_EQ(failureOf(service->resetToken()), "Invalid local API settings");
    // Falls back to the default port, even where the stored text names another one.
    EXPECT_EQ(runTask(service->reservedPort()), 18587);
    // start() does not throw on bad settings; it leaves the reason in lastError().
    runTask(service->start());
    ASSERT_TRUE(service->lastError());
    EXPECT_THAT(*service->lastError(), ::testing::StartsWith("Unable to start the local API: "));
    EXPECT_THAT(*service->lastError(), ::testing::HasSubstr("Invalid local API settings"));
    EXPECT_EQ(stored, Json::parse(value));  // nothing was overwritten
  }
}

TEST_F(LocalApiServiceTest, ResetTokenWhileDisabledKeepsItDisabled) {
  const int port = freePort();
  const LocalApiSettings first = runTask(service->configure(true, port));
  runTask(service->configure(false, port));
  const LocalApiSettings reset = runTask(service->resetToken());
  EXPECT_FALSE(reset.enabled);
  EXPECT_EQ(reset.port, port);
  EXPECT_TRUE(isToken(reset.token));
  EXPECT_NE(reset.token, first.token);
  EXPECT_EQ(stored, reset.toJson());
}

TEST_F(LocalApiServiceTest, ResetTokenRetiresTheOldTokenAtOnce) {
  const int port = freePort();
  const std::string old = runTask(service->configure(true, port)).token;
  const std::string fresh = runTask(service->resetToken()).token;
  // No restart or new configure comes between: the running server must refuse the old token as
  // soon as the reset returns.
  EXPECT_EQ(rawExchange(port, infoRequest(port, old)).status, 401);
  EXPECT_EQ(rawExchange(port, infoRequest(port, fresh)).status, 200);
}

TEST_F(LocalApiServiceTest, StopRefusesSettingsWorkUntilTheNextStart) {
  const int port = freePort();
  runTask(service->configure(true, port));
  runTask(service->stop());
  EXPECT_FALSE(service->listening());
  // stop() pauses the queue that settings work runs through, so even load() is refused. The next
  // start() resumes it and listens again on the stored port.
  EXPECT_EQ(failureOf(service->configure(true, port)), "Command queue is paused");
  EXPECT_EQ(failureOf(service->load()), "Command queue is paused");
  runTask(service->start());
  EXPECT_TRUE(service->listening());
  EXPECT_EQ(service->port(), port);
}

TEST_F(LocalApiServiceTest, DataClearingLeavesTheDefaultsAndNoListener) {
  const int port = freePort();
  const std::string token = runTask(service->configure(true, port)).token;
  // Pausing leaves the listener open and makes it answer 503. The request carries the valid token
  // because the token is checked before readiness.
  runTask(service->pauseForDataClear());
  const test::RawReply paused = rawExchange(port, infoRequest(port, token));
  EXPECT_EQ(paused.status, 503);
  EXPECT_EQ(paused.message(), "App services are not ready");
  EXPECT_EQ(failureOf(service->resetToken()), "Command queue is paused");
  runTask(service->start());  // does nothing while paused
  // Clearing comes before resuming, so the old settings are already gone when work is accepted
  // again.
  service->clearAfterDataClear();
  service->resumeAfterDataClear();
  EXPECT_FALSE(service->listening());
  stored.reset();  // the preference itself is removed by the data clearing
  EXPECT_EQ(runTask(service->load()), LocalApiSettings{});
}

TEST(LocalApiSettingsTest, RoundTripsAndMakesDistinctTokens) {
  const LocalApiSettings settings{true, 20000, LocalApiSettings::newToken()};
  // Compares the text, which fixes the names and the order of the stored members.
  EXPECT_EQ(writeJsonCompact(settings.toJson()),
            R"({"enabled":true,"port":20000,"token":")" + settings.token + R"("})");
  EXPECT_EQ(LocalApiSettings::fromJson(settings.toJson()), settings);
  EXPECT_EQ(settings.endpoint(), "http://127.0.0.1:20000");
  EXPECT_TRUE(isToken(settings.token));
  EXPECT_NE(LocalApiSettings::newToken(), LocalApiSettings::newToken());
}

}  // namespace
}  // namespace tovik
