// The largest subscription the core library's call can carry, through the real services: a body
// of realistic share links served over HTTPS, downloaded by the real client, read by the built
// core library and stored in a real database. One just under the call's 16 MiB limit is added,
// listed and refreshed whole; one just over it fails with the limit's message and stores nothing.
#include <gtest/gtest.h>

#include <QFile>
#include <QUrlQuery>
#include <chrono>

#include "core/errors/failure_details.h"
#include "core/ffi/library/libxray_invoke_limits.h"
#include "core/network/https_test_server.h"
#include "core/network/net_client.h"
#include "limit_subscription.h"
#include "service/servers/catalog/server_catalog_watch.h"
#include "service/servers/subscription/subscription_service.h"
#include "subscription_db_support.h"
#include "subscription_test_support.h"

namespace tovik::test {
namespace {

using namespace std::chrono_literals;
using R = SubscriptionUpdateResult;

// Long enough for tens of thousands of servers in a sanitizer build.
constexpr std::chrono::milliseconds kLargeTask = 600s;

class SubscriptionSizeLimitTest : public HttpsServerSuite<SubscriptionDbTest> {
 protected:
  void SetUp() override {
    HttpsServerSuite::SetUp();
    if (IsSkipped()) return;
    client_ = std::make_unique<NetClient>(serverClientOptions(*server_));
    SubscriptionDownload::Dependencies download;
    download.client = client_.get();
    download.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("device-1"); };
    download.reader = core_.readerDependencies();
    SubscriptionService::Dependencies deps;
    deps.database = &db();
    deps.load = [download](SubscriptionInput input) -> QCoro::Task<SubscriptionLoadResult> {
      SubscriptionDownload loader(download);
      co_return co_await loader.readSubscription(std::move(input));
    };
    deps.schedulePing = [](std::int64_t) {};
    service_ = std::make_unique<SubscriptionService>(deps);
  }

  QString serve(const QString& name, const std::string& body) {
    QFile out(dir_.file(name));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(body.data(), static_cast<qint64>(body.size()));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("file"), dir_.file(name));
    return server_->url(QStringLiteral("/respond?") + query.toString(QUrl::FullyEncoded));
  }
  SubscriptionInsertResult add(const QString& url) {
    SubscriptionInput input;
    input.name = QStringLiteral("Large");
    input.url = url;
    return runTask(service_->insertSubscription(input), kLargeTask);
  }
  std::size_t storedServers() { return run(CoreConfigDao(db()).allServerAndProviderRows()).size(); }

  std::unique_ptr<NetClient> client_;
  StandInCore core_;
  std::unique_ptr<SubscriptionService> service_;
};

TEST_F(SubscriptionSizeLimitTest, JustUnderTheCallLimitIsStoredWholeAndJustOverStoresNothing) {
  const bench::LimitBodies bodies = bench::bodiesAroundLimit(LibXrayInvokeLimits::maxJsonBytes);
  ASSERT_FALSE(bodies.over.empty()) << "not enough links to reach the limit";
  // Both are within the download's own limit: only the call's limit tells them apart.
  ASSERT_LE(static_cast<qint64>(bodies.over.size()), NetClient::kMaxTextBytes);
  ASSERT_GT(bodies.underLinks, 70000);

  // Just under: every server is stored and listed, and a refresh keeps every one.
  const SubscriptionInsertResult added = add(serve(QStringLiteral("under"), bodies.under));
  ASSERT_EQ(added.result, R::success) << failureDetails(added.error);
  EXPECT_EQ(added.count, bodies.underLinks);
  EXPECT_EQ(storedServers(), static_cast<std::size_t>(bodies.underLinks));

  ServerCatalogWatch watch(db(), nullptr);
  std::size_t listed = 0;
  QObject::connect(&watch, &ServerCatalogWatch::snapshot,
                   [&listed](const ServerCatalog& catalog) { listed = catalog.servers().size(); });
  QDeadlineTimer deadline(kLargeTask.count());
  while (listed != static_cast<std::size_t>(bodies.underLinks) && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_EQ(listed, static_cast<std::size_t>(bodies.underLinks));

  const SubscriptionData stored = *run(SubscriptionDao(db()).searchRow(added.subscriptionId));
  const SubscriptionRefreshResult refreshed = runTask(service_->refreshSubscriptionResult(stored), kLargeTask);
  ASSERT_EQ(refreshed.result, R::success) << failureDetails(refreshed.error);
  EXPECT_EQ(refreshed.count, bodies.underLinks);
  EXPECT_EQ(storedServers(), static_cast<std::size_t>(bodies.underLinks));

  // Just over: the limit's message, and nothing stored or changed.
  const SubscriptionInsertResult refused = add(serve(QStringLiteral("over"), bodies.over));
  EXPECT_EQ(refused.result, R::invalidContent);
  EXPECT_EQ(refused.subscriptionId, 0);
  EXPECT_NE(failureDetails(refused.error).find("exceeds the 16 MiB size limit"), std::string::npos)
      << failureDetails(refused.error);
  EXPECT_EQ(run(SubscriptionDao(db()).allRows()).size(), 1u);
  EXPECT_EQ(storedServers(), static_cast<std::size_t>(bodies.underLinks));
}

}  // namespace
}  // namespace tovik::test
