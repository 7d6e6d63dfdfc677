// A subscription's update from the servers holder, against the real HTTPS test server and the
// built stand-in core library: the usage and the announcement arrive with the servers, the
// favourite and the chosen server survive, and a failed update is reported with its note.

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>
#include <QUrlQuery>

#include "core/db/core_config_dao.h"
#include "core/db/subscription_dao.h"
#include "core/network/https_test_server.h"
#include "core/preferences/preference_store.h"
#include "pages/servers/servers_controller.h"
#include "pages/servers/usage/usage_rules.h"
#include "platform/posix/secret/aes_gcm_secret_protector.h"
#include "service/servers/subscription/subscription_download.h"
#include "service/servers/subscription/subscription_service.h"
#include "service/servers/subscription/subscription_test_support.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/recording_page_ui.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// The tests serve a generated list of links from a file, add it as a subscription through the
// service, and then update it from the servers controller. Each link carries its name as the
// fragment, which becomes the label that named() looks up. Because the URL points to the file,
// rewriting the file changes what the next update downloads, while a URL with another status makes
// the update fail. Failures shown to the user are collected in failures, and results are read from
// the controller's state after waiting for its rows to arrive.
std::string links(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += "trojan://secret-" + name + "@example.com:443#" + name + "\n";
  return text;
}

class ServersUpdateTest : public HttpsServerSuite<FakeNativeCoordinatorTest> {
 protected:
  void SetUp() override {
    HttpsServerSuite::SetUp();
    // A skip in the base ends only the base's own SetUp. Without this return the code below would
    // go on to use a server that may not have been started.
    if (IsSkipped()) return;
    prefs_ = std::make_unique<PreferencesKey>(
        std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json"))),
        std::make_shared<AesGcmSecretProtector>([] { return QByteArray(32, 'k'); }));
    coordinator_ = make();
    client_ = std::make_unique<NetClient>(serverClientOptions(*server_));
    SubscriptionDownload::Dependencies download;
    download.client = client_.get();
    download.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("device-1"); };
    download.reader = core_.readerDependencies();
    SubscriptionService::Dependencies deps;
    deps.database = &db();
    // The dependencies are copied into the closure and a new loader is made for each download. The
    // copy still holds a raw pointer to client_, which must outlive the service's downloads.
    deps.load = [download](SubscriptionInput input) -> QCoro::Task<SubscriptionLoadResult> {
      SubscriptionDownload loader(download);
      co_return co_await loader.readSubscription(std::move(input));
    };
    deps.schedulePing = [](std::int64_t) {};
    subscriptions_ = std::make_unique<SubscriptionService>(deps);
    ServersServices services;
    services.subscriptions = subscriptions_.get();
    // Records the failure and returns at once, so an update never waits for a dialog to be
    // dismissed.
    services.dialogs.showUpdateFailure = [this](SourceUpdateFailure failure) -> QCoro::Task<void> {
      failures.push_back(failure);
      co_return;
    };
    controller_ = std::make_unique<ServersController>(db(), *coordinator_, *prefs_, nullptr, ui_, services);
  }
  // The null check also covers a skipped SetUp, after which no controller exists. The subscription
  // service is released only after twenty rounds of settling, at least 200 ms, so work still
  // queued can finish while it is there.
  void TearDown() override {
    if (controller_ && controller_->isPageActive()) run(controller_->close());
    controller_.reset();
    coordinator_.reset();
    for (int i = 0; i < 20; ++i) {
      settle();
      QThread::msleep(10);
    }
    subscriptions_.reset();
    FakeNativeCoordinatorTest::TearDown();
  }

  // Status, body file and extra headers all travel in the query. Full encoding keeps header values
  // with spaces valid inside the URL.
  QString address(const QString& name, const QStringList& headers = {}, int status = 200) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("status"), QString::number(status));
    query.addQueryItem(QStringLiteral("file"), dir_.file(name));
    for (const QString& header : headers) query.addQueryItem(QStringLiteral("h"), header);
    return server_->url(QStringLiteral("/respond?") + query.toString(QUrl::FullyEncoded));
  }
  // Truncating makes a shorter body replace a longer one completely. A failed open ends only this
  // helper, not the calling test, though the test is still marked as failed.
  void setBody(const QString& name, const std::string& body) {
    QFile out(dir_.file(name));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(body.data(), static_cast<qint64>(body.size()));
  }
  // Searches the controller's current rows, so after an update it returns the refreshed row and
  // not the one seen before.
  std::optional<CoreConfigData> named(const QString& name) {
    for (const CoreConfigData& row : controller_->state().servers()) {
      if (controller_->labels().serverName(row) == name) return row;
    }
    return std::nullopt;
  }
  // The id must exist, as the result is dereferenced unchecked.
  SubscriptionData source(std::int64_t id) { return *run(SubscriptionDao(db()).searchRow(id)); }

  StandInCore core_;
  std::unique_ptr<PreferencesKey> prefs_;
  std::unique_ptr<ConnectionCoordinator> coordinator_;
  std::unique_ptr<NetClient> client_;
  std::unique_ptr<SubscriptionService> subscriptions_;
  RecordingPageUi ui_;
  std::unique_ptr<ServersController> controller_;
  std::vector<SourceUpdateFailure> failures;
};

TEST_F(ServersUpdateTest, AnUpdateBringsUsageAndKeepsTheFavouriteAndTheChoice) {
  setBody("s", links({"one", "two"}));
  // The upload of 1073741824 bytes is 1 GiB and the total of 10737418240 is 10 GiB; with no
  // download, the meter has to begin with 1.0 GiB of 10.0 GiB.
  const QString url =
      address("s", {QStringLiteral("subscription-userinfo: upload=1073741824; download=0; total=10737418240"),
                    QStringLiteral("announce: Maintenance tonight")});
  SubscriptionInput input;
  input.name = QStringLiteral("Provider");
  input.url = url;
  const SubscriptionInsertResult added = run(subscriptions_->insertSubscription(input));
  ASSERT_EQ(added.result, SubscriptionUpdateResult::success);
  ServersController& c = *controller_;
  run(c.initialize());
  ASSERT_TRUE(waitUntil([&] { return c.state().servers().size() == 2; }));
  run(c.toggleFavorite(*named("one")));
  run(c.choose(ServerSelection::server(named("two")->id)));

  // Same file, same URL, one more link. The wait for three rows below therefore proves that the
  // new body was read.
  setBody("s", links({"one", "two", "three"}));
  run(c.sourceAction(source(added.subscriptionId), SourceAction::update));
  ASSERT_TRUE(waitUntil([&] { return c.state().servers().size() == 3; }));
  EXPECT_TRUE(failures.empty());
  EXPECT_TRUE(c.state().sourceErrors.empty());
  // Waited for, not checked once, because the favourite mark may reach the state later than the
  // rows.
  ASSERT_TRUE(waitUntil([&] { return named("one") && named("one")->favorite; }));
  // The refreshed rows are new; the stored choice follows its server.
  EXPECT_TRUE(c.chosen(*named("two")));

  // The group carries the provider's usage and announcement.
  const std::vector<ServerGroup> groups = c.groups();
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_TRUE(groups[0].source);
  EXPECT_EQ(groups[0].source->announce, QStringLiteral("Maintenance tonight"));
  const std::optional<SubscriptionUserInfo> info = SubscriptionUserInfo::fromSubscription(*groups[0].source);
  ASSERT_TRUE(info);
  // The escapes are Unicode directional isolates around each amount. Only the start of the text is
  // compared.
  EXPECT_TRUE(usageMeter(ui_.texts(), *info, QDateTime::currentDateTime())
                  .text.startsWith(QStringLiteral("\u20661.0 GiB\u2069 / \u206610.0 GiB\u2069")));
}

TEST_F(ServersUpdateTest, AFailedUpdateIsKeptWithTheSubscriptionAndReported) {
  setBody("s", links({"one"}));
  SubscriptionInput input;
  input.name = QStringLiteral("Provider");
  input.url = address("s");
  const SubscriptionInsertResult added = run(subscriptions_->insertSubscription(input));
  ASSERT_EQ(added.result, SubscriptionUpdateResult::success);
  SubscriptionData row = source(added.subscriptionId);
  // The subscription is added with a working URL so that a server is stored, then its address is
  // swapped for one answering 500. The update thus fails with something to keep.
  row.url = address("s", {}, 500);
  ASSERT_TRUE(run(SubscriptionDao(db()).updateRow(row)));
  ServersController& c = *controller_;
  run(c.initialize());
  ASSERT_TRUE(waitUntil([&] { return c.state().servers().size() == 1; }));
  // The row is read again so that the action gets the swapped address.
  run(c.sourceAction(source(added.subscriptionId), SourceAction::update));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].name, "Provider");
  EXPECT_TRUE(failures[0].serversKept);
  ASSERT_TRUE(c.state().sourceErrors.contains(added.subscriptionId));
  // The state keeps the same message the dialog was given.
  EXPECT_EQ(c.state().sourceErrors.at(added.subscriptionId), failures[0].message);
  EXPECT_EQ(c.state().servers().size(), 1u);
  // A failed update must also release its pending key, or the subscription would stay busy.
  EXPECT_TRUE(c.state().pending.isEmpty());
}

}  // namespace
}  // namespace tovik::test
