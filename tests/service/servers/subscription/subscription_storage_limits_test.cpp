// Subscriptions when the world does not cooperate: a provider that sends one byte a second must
// not hold up data clearing (the pause ends the download itself), and a refresh whose servers
// cannot be stored on a full disk says so instead of claiming that no server was recognised.

#include <gtest/gtest.h>

#include "core/async/delay.h"
#include "core/errors/failure_details.h"
#include "core/network/https_test_server.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "l10n/app_localizations.h"
#include "service/servers/subscription/subscription_messages.h"
#include "service/servers/subscription/subscription_service.h"
#include "subscription_db_support.h"
#include "support/full_disk.h"
#include "support/run_task.h"

namespace tovik::test {
namespace {

using test::run;

class SubscriptionClearingTest : public HttpsServerSuite<SubscriptionDbTest> {
 protected:
  void SetUp() override {
    HttpsServerSuite::SetUp();
    if (IsSkipped()) return;
    // The service's own download, as the application builds it: the process's client and device id.
    client_ = std::make_unique<NetClient>(serverClientOptions(*server_));
    NetClient::setInstance(client_.get());
    preferences_ = std::make_unique<PreferencesKey>(
        std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json"))));
    PreferencesKey::setInstance(preferences_.get());
    SubscriptionService::Dependencies deps;
    deps.database = &db();
    deps.schedulePing = [](std::int64_t) {};
    service_ = std::make_unique<SubscriptionService>(deps);
  }
  void TearDown() override {
    service_.reset();
    PreferencesKey::setInstance(nullptr);
    NetClient::setInstance(nullptr);
    HttpsServerSuite::TearDown();
  }

  std::unique_ptr<NetClient> client_;
  std::unique_ptr<PreferencesKey> preferences_;
  std::unique_ptr<SubscriptionService> service_;
};

// Clearing all data (and a restore, which pauses the same way) waits for the running work of the
// subscriptions; a provider trickling its answer would make that wait last for ever.
TEST_F(SubscriptionClearingTest, APauseEndsATricklingDownloadAtOnce) {
  const std::int64_t id = addSubscription(QStringLiteral("slow"), server_->url(QStringLiteral("/drip")));
  const SubscriptionData row = *run(SubscriptionDao(db()).searchRow(id));
  server_->takeLog();
  SubscriptionRefreshResult refreshed;
  auto race = [&]() -> QCoro::Task<void> {
    QCoro::Task<SubscriptionRefreshResult> refresh = service_->refreshSubscriptionResult(row);
    while (server_->takeLog().empty()) co_await delay(std::chrono::milliseconds(50));
    QCoro::Task<void> pause = service_->pauseForDataClear();
    refreshed = co_await std::move(refresh);
    co_await std::move(pause);
  };
  run(race());
  service_->resumeAfterDataClear();
  EXPECT_NE(refreshed.result, SubscriptionUpdateResult::success);
  EXPECT_TRUE(isCancellation(refreshed.error)) << failureDetails(refreshed.error);
}

// Twenty thousand servers recognised, none stored: the message tells of the full disk, not of
// servers that were never recognised.
TEST(SubscriptionFullDisk, ARefreshThatCannotBeStoredSaysTheDiskIsFull) {
  FullDisk disk(2 * 1024 * 1024);
  if (disk.unavailable()) GTEST_SKIP() << disk.unavailable()->toStdString();
  auto database = AppDatabase::createForFile(disk.file(QStringLiteral("db.sqlite")));
  int servers = 1;
  SubscriptionService::Dependencies deps;
  deps.database = database.get();
  deps.schedulePing = [](std::int64_t) {};
  deps.load = [&servers](SubscriptionInput) -> QCoro::Task<SubscriptionLoadResult> {
    SubscriptionLoadResult load;
    for (int i = 0; i < servers; ++i) {
      CoreConfigCompanion row = CoreConfigCompanion::insert(
          QStringLiteral("server %1").arg(i), QStringLiteral("outbound"), QStringLiteral("trojan"), 9000, 0);
      row.data = QString(600, u'x');
      load.rows.push_back(row);
    }
    co_return load;
  };
  SubscriptionService service(deps);
  SubscriptionInput input;
  input.name = QStringLiteral("Provider");
  input.url = QStringLiteral("https://provider.example/sub");
  const SubscriptionInsertResult added = run(service.insertSubscription(input));
  ASSERT_EQ(added.result, SubscriptionUpdateResult::success);

  servers = 20000;
  disk.fill();
  const SubscriptionData row = *run(SubscriptionDao(*database).searchRow(added.subscriptionId));
  const SubscriptionRefreshResult refreshed = run(service.refreshSubscriptionResult(row));
  EXPECT_EQ(refreshed.result, SubscriptionUpdateResult::writeFailed);
  EXPECT_TRUE(isDiskFull(refreshed.error)) << failureDetails(refreshed.error);
  const AppLocalizationsEn english;
  EXPECT_EQ(subscriptionFailureMessage(english, refreshed.result, refreshed.error, true),
            QStringLiteral("Save failed\nThe disk is full. Free some space and try again."));
  EXPECT_EQ(run(CoreConfigDao(*database).allRowsBySubId(added.subscriptionId)).size(), 1u) << "the old server stays";
  run(database->close());
}

}  // namespace
}  // namespace tovik::test
