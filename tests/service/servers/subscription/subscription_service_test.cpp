// The subscription service against a real HTTPS server on 127.0.0.1 and a real database: add,
// refresh with row replacement, shared and superseded refreshes, the automatic pass, migration,
// and the editing operations.
#include <gtest/gtest.h>

#include <QFile>
#include <QUrlQuery>

#include "core/async/completion.h"
#include "core/async/heap_hold.h"
#include "core/db/connection_config_dao.h"
#include "core/db/core_config_slice.h"
#include "core/db/db_test_support.h"
#include "core/errors/app_failure.h"
#include "core/errors/failure_details.h"
#include "core/network/https_test_server.h"
#include "core/network/net_client.h"
#include "core/db/sql_codec.h"
#include "core/tools/json.h"
#include "service/servers/subscription/subscription_service.h"
#include "subscription_db_support.h"
#include "subscription_test_support.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

using R = SubscriptionUpdateResult;

std::string links(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += "trojan://secret-" + name + "@example.com:443#" + name + "\n";
  return text;
}

class SubscriptionServiceTest : public HttpsServerSuite<SubscriptionDbTest> {
 protected:
  void SetUp() override {
    HttpsServerSuite::SetUp();
    if (IsSkipped()) return;
    client_ = std::make_unique<NetClient>(serverClientOptions(*server_));
    service_ = std::make_unique<SubscriptionService>(dependenciesOver(db()));
  }

  // The service's neighbours over a database: each load counts, waits for the gate when one is
  // set, and downloads from the test server through the stand-in core.
  SubscriptionService::Dependencies dependenciesOver(AppDatabase& database) {
    SubscriptionDownload::Dependencies download;
    download.client = client_.get();
    download.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("device-1"); };
    download.reader = core_.readerDependencies();

    SubscriptionService::Dependencies deps;
    deps.database = &database;
    deps.load = [this, download](SubscriptionInput input) -> QCoro::Task<SubscriptionLoadResult> {
      ++loads_;
      std::shared_ptr<Completion> gate = gate_;
      if (gate) co_await gate->wait();
      SubscriptionDownload loader(download);
      co_return co_await loader.readSubscription(std::move(input));
    };
    deps.schedulePing = [this](std::int64_t id) { pinged_.push_back(id); };
    deps.now = [this] { return now_; };
    return deps;
  }

  // An address serving the file (rewritten by setBody), with extra response headers.
  QString address(const QString& name, const QStringList& headers = {}, int status = 200) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("status"), QString::number(status));
    query.addQueryItem(QStringLiteral("file"), dir_.file(name));
    for (const QString& header : headers) query.addQueryItem(QStringLiteral("h"), header);
    return server_->url(QStringLiteral("/respond?") + query.toString(QUrl::FullyEncoded));
  }
  void setBody(const QString& name, const std::string& body) {
    QFile out(dir_.file(name));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(body.data(), static_cast<qint64>(body.size()));
  }

  SubscriptionInsertResult add(const QString& url, const QString& name = QString()) {
    SubscriptionInput input;
    input.name = name;
    input.url = url;
    return run(service_->insertSubscription(input));
  }
  SubscriptionData row(std::int64_t id) { return *run(SubscriptionDao(db()).searchRow(id)); }
  std::vector<CoreConfigData> servers(std::int64_t id) { return run(CoreConfigDao(db()).allRowsBySubId(id)); }
  std::optional<CoreConfigData> serverNamed(std::int64_t id, const QString& name) {
    for (const auto& server : servers(id)) {
      if (server.name == name) return server;
    }
    return std::nullopt;
  }
  SubscriptionRefreshResult refresh(std::int64_t id) { return run(service_->refreshSubscriptionResult(row(id))); }
  Json storedConfiguration() {
    return parseJson(run(ConnectionConfigDao(db()).read()).configurationJson.toStdString());
  }

  std::unique_ptr<NetClient> client_;
  StandInCore core_;
  std::unique_ptr<SubscriptionService> service_;
  std::shared_ptr<Completion> gate_;
  int loads_ = 0;
  std::vector<std::int64_t> pinged_;
  QDateTime now_ = QDateTime::fromSecsSinceEpoch(1'800'000'000);
};

TEST_F(SubscriptionServiceTest, AddStoresTheSubscriptionItsServersAndProviderData) {
  setBody("a", "#support-url: https://help.example/\n" + links({"one", "two"}));
  const QString url = address("a", {QStringLiteral("profile-title: Provider A"),
                                    QStringLiteral("subscription-userinfo: upload=1; download=2; total=30"),
                                    QStringLiteral("fallback-domain: backup.example.com")});
  const SubscriptionInsertResult added = add(url);
  ASSERT_EQ(added.result, R::success) << failureDetails(added.error);
  EXPECT_EQ(added.count, 2);
  EXPECT_EQ(pinged_, std::vector<std::int64_t>{added.subscriptionId});

  const SubscriptionData stored = row(added.subscriptionId);
  EXPECT_EQ(stored.name, QStringLiteral("Provider A"));  // no name given: the provider's title
  EXPECT_EQ(stored.url, url);
  EXPECT_EQ(stored.mode, QStringLiteral("appManaged"));
  EXPECT_TRUE(stored.hwidEnabled);
  EXPECT_EQ(stored.supportUrl, QStringLiteral("https://help.example/"));
  EXPECT_EQ(stored.totalBytes, 30);
  EXPECT_EQ(stored.fallbackDomain, QStringLiteral("backup.example.com"));
  EXPECT_EQ(stored.timestamp, now_);
  EXPECT_EQ(servers(added.subscriptionId).size(), 2u);

  // The same address again is refused before anything is downloaded.
  server_->takeLog();
  const int loadsBefore = loads_;
  EXPECT_EQ(add(url).result, R::duplicateUrl);
  EXPECT_EQ(loads_, loadsBefore);
  EXPECT_TRUE(server_->takeLog().empty());

  // Nothing usable: nothing is stored.
  setBody("bad", "nothing here");
  EXPECT_EQ(add(address("bad")).result, R::invalidContent);
  EXPECT_EQ(run(SubscriptionDao(db()).allRows()).size(), 1u);
}

TEST_F(SubscriptionServiceTest, RefreshKeepsDelayOrderFavouriteAndRepointsTheChoices) {
  setBody("r", links({"keep", "fav", "exit", "gone"}));
  const auto id = add(address("r"), QStringLiteral("Mine")).subscriptionId;
  ASSERT_GT(id, 0);
  CoreConfigDao configs(db());
  CoreConfigData keep = *serverNamed(id, QStringLiteral("keep"));
  keep.delay = 120;
  keep.manualSortOrder = 7;
  run(configs.updateRow(keep));
  CoreConfigData fav = *serverNamed(id, QStringLiteral("fav"));
  fav.favorite = true;
  run(configs.updateRow(fav));
  const auto exitId = serverNamed(id, QStringLiteral("exit"))->id;
  const auto goneId = serverNamed(id, QStringLiteral("gone"))->id;

  Json configuration = parseJson(R"({"connection": {"selection": {"kind": "server", "id": 0},
      "rememberedOrdinarySelection": {"kind": "server", "id": 0}, "smart": {"finalExitId": 0}, "extra": [1]},
      "policy": {"x": true}})");
  configuration["connection"]["selection"]["id"] = keep.id;
  configuration["connection"]["rememberedOrdinarySelection"]["id"] = keep.id;
  configuration["connection"]["smart"]["finalExitId"] = exitId;
  run(ConnectionConfigDao(db()).commit(QString::fromStdString(writeJsonCompact(configuration))));

  // The provider drops "gone" and "fav"; the others come again.
  setBody("r", links({"keep", "exit", "new"}));
  now_ = now_.addSecs(3600);
  const SubscriptionRefreshResult refreshed = refresh(id);
  ASSERT_EQ(refreshed.result, R::success) << failureDetails(refreshed.error);
  EXPECT_EQ(refreshed.count, 3);

  const auto newKeep = serverNamed(id, QStringLiteral("keep"));
  ASSERT_TRUE(newKeep);
  EXPECT_NE(newKeep->id, keep.id);
  EXPECT_EQ(newKeep->delay, 120);
  EXPECT_EQ(newKeep->manualSortOrder, 7);
  EXPECT_TRUE(serverNamed(id, QStringLiteral("fav")));  // a favourite stays though no longer offered
  EXPECT_FALSE(serverNamed(id, QStringLiteral("gone")));
  EXPECT_TRUE(serverNamed(id, QStringLiteral("new")));
  const auto newExit = serverNamed(id, QStringLiteral("exit"));
  ASSERT_TRUE(newExit);
  EXPECT_FALSE(run(configs.searchRow(goneId)));

  const Json stored = storedConfiguration();
  EXPECT_EQ(stored["connection"]["selection"]["id"], newKeep->id);
  EXPECT_EQ(stored["connection"]["rememberedOrdinarySelection"]["id"], newKeep->id);
  EXPECT_EQ(stored["connection"]["smart"]["finalExitId"], newExit->id);
  EXPECT_EQ(stored["connection"]["extra"], Json::array({1}));
  EXPECT_EQ(stored["policy"], parseJson(R"({"x": true})"));
  EXPECT_EQ(row(id).timestamp, now_);
}

TEST_F(SubscriptionServiceTest, ServersInUseByTheConnectionStay) {
  setBody("u", links({"running", "other"}));
  const auto id = add(address("u")).subscriptionId;
  const auto running = serverNamed(id, QStringLiteral("running"))->id;
  service_->setReferenceReader([running](SqlExecutor&) -> QCoro::Task<SubscriptionNodeReferences> {
    SubscriptionNodeReferences references;
    references.nodeIds = {running};
    co_return references;
  });

  // Still offered: kept with its old id, not written twice.
  ASSERT_EQ(refresh(id).result, R::success);
  EXPECT_EQ(serverNamed(id, QStringLiteral("running"))->id, running);
  EXPECT_EQ(servers(id).size(), 2u);
  // No longer offered: kept all the same.
  setBody("u", links({"other"}));
  ASSERT_EQ(refresh(id).result, R::success);
  EXPECT_EQ(serverNamed(id, QStringLiteral("running"))->id, running);

  // The core runs but nothing is known of its nodes: the refresh changes nothing.
  const auto before = servers(id);
  service_->setReferenceReader([](SqlExecutor&) -> QCoro::Task<SubscriptionNodeReferences> {
    throw AppFailure(FailureCategory::runtime, "runtimeMetadataUnavailable");
    co_return SubscriptionNodeReferences{};
  });
  setBody("u", links({"third"}));
  const SubscriptionRefreshResult refused = refresh(id);
  EXPECT_EQ(refused.result, R::writeFailed);
  EXPECT_FALSE(refused.superseded);
  EXPECT_EQ(servers(id), before);
}

TEST_F(SubscriptionServiceTest, ConcurrentRefreshesShareOneDownloadAndASaveWins) {
  setBody("c", links({"a", "b"}));
  const auto id = add(address("c"), QStringLiteral("Old name")).subscriptionId;
  const auto serversBefore = servers(id);
  server_->takeLog();
  loads_ = 0;

  gate_ = Completion::create();
  auto first = service_->refreshSubscriptionResult(row(id));
  auto second = service_->refreshSubscriptionResult(row(id));
  gate_->set();
  const SubscriptionRefreshResult a = run(std::move(first));
  const SubscriptionRefreshResult b = run(std::move(second));
  EXPECT_EQ(loads_, 1);
  EXPECT_EQ(server_->takeLog().size(), 1u);
  EXPECT_EQ(a.result, R::success);
  EXPECT_EQ(b.result, a.result);
  EXPECT_EQ(b.count, a.count);

  // A save while a refresh downloads takes the subscription over: the refresh writes nothing.
  const auto idsBefore = servers(id);
  setBody("c", links({"x", "y", "z"}));
  gate_ = Completion::create();
  auto refreshing = service_->refreshSubscriptionResult(row(id));
  SubscriptionInput edit = SubscriptionInput::fromRow(row(id));
  edit.name = QStringLiteral("New name");
  EXPECT_EQ(run(service_->saveSubscriptionInput(id, edit)), R::success);
  gate_->set();
  const SubscriptionRefreshResult late = run(std::move(refreshing));
  EXPECT_TRUE(late.superseded);
  EXPECT_EQ(late.result, R::writeFailed);
  EXPECT_EQ(row(id).name, QStringLiteral("New name"));
  EXPECT_EQ(servers(id), idsBefore);

  // A refresh asked while a save holds the subscription ends at once, superseded.
  gate_.reset();
  const SubscriptionData current = row(id);
  auto saving = service_->saveSubscriptionInput(id, edit);
  const SubscriptionRefreshResult refused = run(service_->refreshSubscriptionResult(current));
  EXPECT_TRUE(refused.superseded);
  EXPECT_EQ(run(std::move(saving)), R::success);
}

TEST_F(SubscriptionServiceTest, AutomaticPassRefreshesAtTheIntervalBoundary) {
  setBody("i", links({"a"}));
  const auto own = add(address("i")).subscriptionId;
  setBody("j", links({"b"}));
  const auto global = add(address("j")).subscriptionId;
  SubscriptionDao dao(db());
  SubscriptionData ownRow = row(own);
  ownRow.updateIntervalHours = 6;
  run(dao.updateRow(ownRow));
  const QDateTime start = now_;

  loads_ = 0;
  now_ = start.addSecs(6 * 3600 - 60);  // 5 h 59 min
  run(service_->refreshOutdatedSubscription({true, 24}));
  EXPECT_EQ(loads_, 0);
  now_ = start.addSecs(6 * 3600);
  run(service_->refreshOutdatedSubscription({true, 24}));
  EXPECT_EQ(loads_, 1);
  EXPECT_EQ(row(own).timestamp, now_);
  EXPECT_EQ(row(global).timestamp, start);  // the global 24 hours have not passed

  loads_ = 0;
  now_ = start.addSecs(24 * 3600);
  run(service_->refreshOutdatedSubscription({false, 24}));
  EXPECT_EQ(loads_, 0);  // automatic updates off
  CancellationSignal stopped;
  stopped.cancel();
  run(service_->refreshOutdatedSubscription({true, 24}, stopped));
  EXPECT_EQ(loads_, 0);  // stopped before the first row
  run(service_->refreshOutdatedSubscription({true, 24}));
  EXPECT_EQ(loads_, 1);
  EXPECT_EQ(row(global).timestamp, now_);
}

TEST_F(SubscriptionServiceTest, MigrationHeadersAreFollowedOrKeptPending) {
  setBody("new", links({"moved"}));
  const QString target = address("new");
  setBody("old", links({"before"}));
  const QString old = address("old", {QStringLiteral("new-url: ") + target});
  const SubscriptionInsertResult added = add(old);
  ASSERT_EQ(added.result, R::success);
  const SubscriptionData moved = row(added.subscriptionId);
  EXPECT_EQ(moved.url, target);
  EXPECT_FALSE(moved.pendingMigrationUrl);
  EXPECT_TRUE(serverNamed(added.subscriptionId, QStringLiteral("moved")));

  // The announced address already belongs to that subscription: this one keeps its own
  // address and remembers the target for later.
  setBody("other", links({"o"}));
  const QString other = address("other", {QStringLiteral("new-url: ") + target});
  const SubscriptionInsertResult second = add(other);
  ASSERT_EQ(second.result, R::success);
  EXPECT_EQ(row(second.subscriptionId).url, other);
  EXPECT_EQ(row(second.subscriptionId).pendingMigrationUrl, target);

  // When the stored address fails, the pending one is tried and becomes the address.
  setBody("p1", links({"p"}));
  const QString failing = address("p1", {}, 500);
  setBody("p2", links({"q"}));
  const QString pendingTarget = address("p2");
  const auto third = add(address("p1"));
  SubscriptionData thirdRow = row(third.subscriptionId);
  thirdRow.url = failing;
  thirdRow.pendingMigrationUrl = pendingTarget;
  run(SubscriptionDao(db()).updateRow(thirdRow));
  ASSERT_EQ(refresh(third.subscriptionId).result, R::success);
  EXPECT_EQ(row(third.subscriptionId).url, pendingTarget);
  EXPECT_FALSE(row(third.subscriptionId).pendingMigrationUrl);
  EXPECT_TRUE(serverNamed(third.subscriptionId, QStringLiteral("q")));
}

TEST_F(SubscriptionServiceTest, FailedRefreshChangesNothing) {
  setBody("f", links({"a"}));
  const auto id = add(address("f", {QStringLiteral("profile-title: T")})).subscriptionId;
  const SubscriptionData before = row(id);
  const auto serversBefore = servers(id);
  setBody("f", "not servers");
  const SubscriptionRefreshResult failed = refresh(id);
  EXPECT_EQ(failed.result, R::invalidContent);
  EXPECT_EQ(row(id), before);
  EXPECT_EQ(servers(id), serversBefore);
}

TEST_F(SubscriptionServiceTest, ReinstallLosesNothingWhenItsLoadFails) {
  setBody("re", links({"a", "b"}));
  const QString url = address("re");
  const auto id = add(url, QStringLiteral("My name")).subscriptionId;
  CoreConfigDao configs(db());
  CoreConfigData fav = *serverNamed(id, QStringLiteral("a"));
  fav.favorite = true;
  run(configs.updateRow(fav));
  const SubscriptionData before = row(id);
  const auto serversBefore = servers(id);
  int asked = 0;
  auto agree = [&asked](SubscriptionData) -> QCoro::Task<bool> {
    ++asked;
    co_return true;
  };

  setBody("re", "unusable");
  const SubscriptionInsertResult failed = run(service_->reinstallSubscription(id, {}, agree));
  EXPECT_EQ(failed.result, R::invalidContent);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(row(id), before);
  EXPECT_EQ(servers(id), serversBefore);

  setBody("re", links({"c"}));
  auto decline = [](SubscriptionData) -> QCoro::Task<bool> { co_return false; };
  const SubscriptionInsertResult declined = run(service_->reinstallSubscription(id, {}, decline));
  EXPECT_EQ(declined.result, R::success);
  EXPECT_EQ(declined.subscriptionId, 0);
  EXPECT_EQ(servers(id), serversBefore);

  const SubscriptionInsertResult done = run(service_->reinstallSubscription(id, {}, agree));
  ASSERT_EQ(done.result, R::success) << failureDetails(done.error);
  EXPECT_EQ(done.subscriptionId, id);
  EXPECT_EQ(row(id).name, QStringLiteral("My name"));
  // Fresh servers; only the favourite that is no longer offered stays beside them.
  EXPECT_TRUE(serverNamed(id, QStringLiteral("c")));
  EXPECT_TRUE(serverNamed(id, QStringLiteral("a")));
  EXPECT_FALSE(serverNamed(id, QStringLiteral("b")));
  EXPECT_EQ(servers(id).size(), 2u);
}

TEST_F(SubscriptionServiceTest, SaveDeleteAndModeAvailability) {
  setBody("s", links({"a"}));
  const auto id = add(address("s", {QStringLiteral("profile-title: Title"), QStringLiteral("announce: hi")}),
                      QStringLiteral("Named"))
                      .subscriptionId;
  // A new name only keeps the provider data; a blank name takes the provider's title.
  SubscriptionInput edit = SubscriptionInput::fromRow(row(id));
  edit.name = QStringLiteral("  ");
  EXPECT_EQ(run(service_->saveSubscriptionInput(id, edit)), R::success);
  EXPECT_EQ(row(id).name, QStringLiteral("Title"));
  EXPECT_EQ(row(id).announce, QStringLiteral("hi"));
  // Another address clears it; the blank name then comes from the host.
  setBody("s2", links({"a"}));
  edit.url = address("s2");
  EXPECT_EQ(run(service_->saveSubscriptionInput(id, edit)), R::success);
  EXPECT_EQ(row(id).name, QStringLiteral("127.0.0.1"));
  EXPECT_FALSE(row(id).announce);
  EXPECT_FALSE(row(id).profileTitle);
  // Another subscription's address is refused.
  setBody("t", links({"t"}));
  const auto otherId = add(address("t")).subscriptionId;
  edit.url = address("t");
  EXPECT_EQ(run(service_->saveSubscriptionInput(id, edit)), R::duplicateUrl);

  const SubscriptionModeAvailability available = run(service_->modeAvailability(id));
  EXPECT_EQ(available.count, 1);
  EXPECT_TRUE(available.selectionValid);
  EXPECT_THROW(run(service_->modeAvailability(9999)), FormatError);

  // Deleting after the row changed under the confirmation deletes nothing.
  auto changeThenAgree = [this, otherId](SubscriptionData) -> QCoro::Task<bool> {
    SubscriptionData changed = row(otherId);
    changed.name = QStringLiteral("changed");
    co_await SubscriptionDao(db()).updateRow(changed);
    co_return true;
  };
  EXPECT_EQ(run(service_->deleteSubscription(otherId, changeThenAgree)), 0);
  EXPECT_TRUE(run(SubscriptionDao(db()).searchRow(otherId)));
  auto agree = [](SubscriptionData) -> QCoro::Task<bool> { co_return true; };
  EXPECT_EQ(run(service_->deleteSubscription(otherId, agree)), 1);
  EXPECT_TRUE(servers(otherId).empty());
}

}  // namespace
}  // namespace tovik::test

namespace tovik::test {
namespace {

TEST_F(SubscriptionServiceTest, RefreshAllInIdOrderAndDataClearing) {
  setBody("x", links({"x"}));
  const auto first = add(address("x"), QStringLiteral("First")).subscriptionId;
  setBody("y", links({"y"}));
  const auto second = add(address("y"), QStringLiteral("Second")).subscriptionId;
  setBody("y", "broken");

  const SubscriptionService::RefreshResults results = run(service_->refreshAll());
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].first.id, first);
  EXPECT_EQ(results[0].second.result, R::success);
  EXPECT_EQ(results[1].first.id, second);
  EXPECT_EQ(results[1].second.result, R::invalidContent);

  // Paused for data clearing: new operations are refused, a running refresh-all is cancelled.
  gate_ = Completion::create();
  auto all = service_->refreshAll();
  auto pausing = service_->pauseForDataClear();
  gate_->set();
  run(std::move(pausing));
  try {
    run(std::move(all));
    ADD_FAILURE() << "not cancelled";
  } catch (const AppFailure& failure) {
    EXPECT_EQ(failure.code(), "cancelled");
  }
  EXPECT_THROW(run(service_->insertSubscription(SubscriptionInput{})), StateError);
  service_->resumeAfterDataClear();
  EXPECT_EQ(run(service_->refreshAll()).size(), 2u);
}

}  // namespace
}  // namespace tovik::test

namespace tovik::test {
namespace {

TEST_F(SubscriptionServiceTest, AgeSecretKeysAreStoredProtected) {
  setBody("k", links({"k"}));
  SubscriptionInput input;
  input.url = address("k");
  input.ageSecretKey = QStringLiteral(" AGE-SECRET-KEY-1CLEARTEXT ");
  input.agePublicKey = QStringLiteral("age1public");
  const SubscriptionInsertResult added = run(service_->insertSubscription(input));
  ASSERT_EQ(added.result, R::success) << failureDetails(added.error);

  const SqlResult raw = run(db().select(QStringLiteral("SELECT age_secret_key FROM subscription WHERE id = ?"),
                                        {SqlValue(added.subscriptionId)}));
  const QString stored = SqlCodec<QString>::read(raw.rows().at(0).at(0));
  EXPECT_FALSE(stored.contains(QStringLiteral("CLEARTEXT"))) << stored.toStdString();
  EXPECT_EQ(row(added.subscriptionId).ageSecretKey, QStringLiteral("AGE-SECRET-KEY-1CLEARTEXT"));
  // A refresh reads the key back in the clear and sends the public key with the download.
  server_->takeLog();
  ASSERT_EQ(refresh(added.subscriptionId).result, R::success);
  const auto log = server_->takeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].header(QStringLiteral("x-age-public-key")), QStringLiteral("age1public"));
}

}  // namespace
}  // namespace tovik::test

namespace tovik::test {
namespace {

// Every server id the stored connection configuration names is a stored row.
void expectChoicesNameStoredRows(const Json& stored, CoreConfigDao& configs) {
  const Json& connection = stored["connection"];
  for (const Json* id : {&connection["selection"]["id"], &connection["rememberedOrdinarySelection"]["id"],
                         &connection["smart"]["finalExitId"]}) {
    ASSERT_TRUE(id->is_number_integer()) << id->dump();
    EXPECT_TRUE(run(configs.searchRow(id->get<std::int64_t>()))) << "dangling id " << id->dump();
  }
}

TEST_F(SubscriptionServiceTest, RefreshKeepsTheLatencyAndOrderOfEveryServerThatStays) {
  setBody("l", links({"plain", "other", "dropped"}));
  const auto id = add(address("l")).subscriptionId;
  ASSERT_GT(id, 0);
  CoreConfigDao configs(db());
  CoreConfigData plain = *serverNamed(id, QStringLiteral("plain"));
  plain.delay = 140;
  plain.manualSortOrder = 3;
  run(configs.updateRow(plain));
  CoreConfigData other = *serverNamed(id, QStringLiteral("other"));
  other.delay = 260;
  run(configs.updateRow(other));

  // Neither is a favourite nor chosen: both are written anew, their latency carried over.
  setBody("l", links({"other", "plain", "fresh"}));
  ASSERT_EQ(refresh(id).result, R::success);
  const auto newPlain = serverNamed(id, QStringLiteral("plain"));
  const auto newOther = serverNamed(id, QStringLiteral("other"));
  const auto fresh = serverNamed(id, QStringLiteral("fresh"));
  ASSERT_TRUE(newPlain && newOther && fresh);
  EXPECT_FALSE(run(configs.searchRow(plain.id)));
  EXPECT_EQ(newPlain->delay, 140);
  EXPECT_EQ(newPlain->manualSortOrder, 3);
  EXPECT_EQ(newOther->delay, 260);
  EXPECT_EQ(fresh->delay, serverNamed(id, QStringLiteral("fresh"))->delay);
  EXPECT_NE(fresh->delay, 140);
  EXPECT_NE(fresh->delay, 260);
  EXPECT_FALSE(serverNamed(id, QStringLiteral("dropped")));
  EXPECT_EQ(servers(id).size(), 3u);

  // The same data under a name given twice: each old row lends its latency once, in order.
  setBody("l", links({"other", "other"}));
  ASSERT_EQ(refresh(id).result, R::success);
  std::vector<std::int64_t> delays;
  for (const auto& server : servers(id)) delays.push_back(server.delay);
  ASSERT_EQ(delays.size(), 2u);
  EXPECT_EQ(std::count(delays.begin(), delays.end(), 260), 1);
}

// A refresh reads an old row's stored configuration only when the provider still offers a
// server of its name: names beyond ASCII must still meet their stored form, a favourite the
// provider dropped stays whole, and a server offered under a new name is a new server.
TEST_F(SubscriptionServiceTest, RefreshMatchesNamesBeyondAsciiAndKeepsADroppedFavouriteWhole) {
  const auto line = [](const std::string& secret, const std::string& fragment) {
    return "trojan://" + secret + "@example.com:443#" + fragment + "\n";
  };
  const std::string wide = "%D8%B3%D8%B1%D9%88%D8%B1%20%F0%9F%9A%80";
  const QString wideName = QString::fromUtf8("\xD8\xB3\xD8\xB1\xD9\x88\xD8\xB1 \xF0\x9F\x9A\x80");
  setBody("w", line("one", wide) + line("two", "fav") + line("three", "before"));
  const auto id = add(address("w")).subscriptionId;
  ASSERT_GT(id, 0);
  CoreConfigDao configs(db());
  const std::optional<CoreConfigData> wideRow = serverNamed(id, wideName);
  ASSERT_TRUE(wideRow);
  CoreConfigData changed = *wideRow;
  changed.delay = 150;
  changed.manualSortOrder = 5;
  run(configs.updateRow(changed));
  CoreConfigData fav = *serverNamed(id, QStringLiteral("fav"));
  fav.favorite = true;
  fav.delay = 80;
  run(configs.updateRow(fav));
  CoreConfigData before = *serverNamed(id, QStringLiteral("before"));
  before.delay = 170;
  run(configs.updateRow(before));

  setBody("w", line("one", wide) + line("three", "after"));
  const SubscriptionRefreshResult refreshed = refresh(id);
  ASSERT_EQ(refreshed.result, R::success) << failureDetails(refreshed.error);

  const std::optional<CoreConfigData> newWide = serverNamed(id, wideName);
  ASSERT_TRUE(newWide);
  EXPECT_NE(newWide->id, wideRow->id);
  EXPECT_EQ(newWide->delay, 150);
  EXPECT_EQ(newWide->manualSortOrder, 5);
  const std::optional<CoreConfigData> keptFav = serverNamed(id, QStringLiteral("fav"));
  ASSERT_TRUE(keptFav);
  EXPECT_EQ(*keptFav, fav);  // the same row, its stored configuration included
  const std::optional<CoreConfigData> after = serverNamed(id, QStringLiteral("after"));
  ASSERT_TRUE(after);
  EXPECT_EQ(after->delay, 9000);
  EXPECT_FALSE(serverNamed(id, QStringLiteral("before")));
  EXPECT_EQ(servers(id).size(), 3u);
}

TEST_F(SubscriptionServiceTest, ReinstallKeepsFavouritesAndLeavesNoChoiceOnADeletedRow) {
  setBody("ri", links({"fav", "chosen", "exit", "plain", "remembered"}));
  const QString url = address("ri");
  const auto id = add(url, QStringLiteral("Mine")).subscriptionId;
  ASSERT_GT(id, 0);
  CoreConfigDao configs(db());
  CoreConfigData fav = *serverNamed(id, QStringLiteral("fav"));
  fav.favorite = true;
  fav.delay = 90;
  run(configs.updateRow(fav));
  CoreConfigData plain = *serverNamed(id, QStringLiteral("plain"));
  plain.delay = 210;
  run(configs.updateRow(plain));
  const auto chosenId = serverNamed(id, QStringLiteral("chosen"))->id;
  const auto exitId = serverNamed(id, QStringLiteral("exit"))->id;
  const auto rememberedId = serverNamed(id, QStringLiteral("remembered"))->id;

  Json configuration = parseJson(R"({"connection": {"selection": {"kind": "server", "id": 0},
      "rememberedOrdinarySelection": {"kind": "server", "id": 0}, "smart": {"finalExitId": 0}}})");
  configuration["connection"]["selection"]["id"] = chosenId;
  configuration["connection"]["rememberedOrdinarySelection"]["id"] = rememberedId;
  configuration["connection"]["smart"]["finalExitId"] = exitId;
  run(ConnectionConfigDao(db()).commit(QString::fromStdString(writeJsonCompact(configuration))));

  // The provider panel offers "chosen", "plain" and "remembered" again, and a new one; no
  // longer the favourite or the final exit.
  setBody("ri", links({"chosen", "plain", "remembered", "new"}));
  auto agree = [](SubscriptionData) -> QCoro::Task<bool> { co_return true; };
  const SubscriptionInsertResult done = run(service_->reinstallSubscription(id, {}, agree));
  ASSERT_EQ(done.result, R::success) << failureDetails(done.error);
  EXPECT_EQ(done.subscriptionId, id);

  const auto keptFav = serverNamed(id, QStringLiteral("fav"));
  ASSERT_TRUE(keptFav);
  EXPECT_TRUE(keptFav->favorite);
  EXPECT_EQ(keptFav->delay, 90);
  const auto newPlain = serverNamed(id, QStringLiteral("plain"));
  ASSERT_TRUE(newPlain);
  EXPECT_EQ(newPlain->delay, 210);
  EXPECT_TRUE(serverNamed(id, QStringLiteral("new")));

  const Json stored = storedConfiguration();
  expectChoicesNameStoredRows(stored, configs);
  const auto newChosen = serverNamed(id, QStringLiteral("chosen"));
  const auto newRemembered = serverNamed(id, QStringLiteral("remembered"));
  ASSERT_TRUE(newChosen && newRemembered);
  EXPECT_EQ(stored["connection"]["selection"]["id"], newChosen->id);
  EXPECT_EQ(stored["connection"]["rememberedOrdinarySelection"]["id"], newRemembered->id);
}

TEST_F(SubscriptionServiceTest, RowsStoredAsTheyWouldBeWrittenStayInPlace) {
  setBody("s", links({"a", "b", "c", "d"}));
  const auto id = add(address("s")).subscriptionId;
  ASSERT_GT(id, 0);
  CoreConfigDao configs(db());
  std::vector<CoreConfigData> first = servers(id);
  ASSERT_EQ(first.size(), 4u);
  for (std::size_t i = 0; i < first.size(); ++i) {
    first[i].delay = 100 + static_cast<std::int64_t>(i);
    first[i].manualSortOrder = 40 - static_cast<std::int64_t>(i);
    run(configs.updateRow(first[i]));
  }
  Json configuration = parseJson(R"({"connection": {"selection": {"kind": "server", "id": 0}}})");
  configuration["connection"]["selection"]["id"] = first[3].id;
  run(ConnectionConfigDao(db()).commit(QString::fromStdString(writeJsonCompact(configuration))));

  // The same list again: every row stays as it is, ids included.
  ASSERT_EQ(refresh(id).result, R::success);
  EXPECT_EQ(servers(id), first);

  // "c" changes: the rows before it stay; it and those after it are written anew, in the
  // provider's order, carrying their latency and place, and the choice follows "d".
  std::string changed = links({"a", "b"}) + "trojan://other@example.com:443#c\n" + links({"d", "e"});
  setBody("s", changed);
  ASSERT_EQ(refresh(id).result, R::success);
  const std::vector<CoreConfigData> second = servers(id);
  ASSERT_EQ(second.size(), 5u);
  EXPECT_EQ(second[0], first[0]);
  EXPECT_EQ(second[1], first[1]);
  std::vector<QString> names;
  for (const auto& server : second) names.push_back(server.name);
  EXPECT_EQ(names, (std::vector<QString>{"a", "b", "c", "d", "e"}));
  EXPECT_GT(second[2].id, first[3].id);
  EXPECT_LT(second[2].id, second[3].id);
  EXPECT_EQ(second[2].delay, 9000);  // new data: nothing carried
  EXPECT_EQ(second[3].delay, first[3].delay);
  EXPECT_EQ(second[3].manualSortOrder, first[3].manualSortOrder);
  EXPECT_FALSE(run(configs.searchRow(first[3].id)));
  EXPECT_EQ(storedConfiguration()["connection"]["selection"]["id"], second[3].id);

  // A failed refresh leaves every row as it was, and the next one still keeps them.
  setBody("s", "not servers");
  EXPECT_EQ(refresh(id).result, R::invalidContent);
  EXPECT_EQ(servers(id), second);
  setBody("s", changed);
  ASSERT_EQ(refresh(id).result, R::success);
  EXPECT_EQ(servers(id), second);
}

// A refresh reads the stored rows while it downloads and converts the new ones, and its
// replacement takes them only when nothing changed since: a write in between, by this
// connection or another program, leaves the file exactly as the same write made before the
// refresh began (ids, favourites, rows added or deleted, the rows of others), and the rows are
// read once more; with no write in between they are read once, and only the configurations of
// the rows needed whole are read again. The provider serves the same list again (every stored
// row is needed whole, to be compared), a list with one server changed, or one in which every
// server is renamed (no stored row is needed whole, and no configuration is read).
TEST_F(SubscriptionServiceTest, AWriteWhileTheNewRowsAreMadeEndsAsTheSameWriteBeforeTheRefresh) {
  // Writes into the database, given its file and the subscription's id.
  using Write = std::function<void(AppDatabase&, const QString&, std::int64_t)>;
  // Found by a query of its own, not the replacement's read of the subscription's rows.
  const auto named = [](AppDatabase& db, std::int64_t sub, const char* name) {
    for (const CoreConfigData& row : run(CoreConfigDao(db).allServerRowsWithDataBySubId(sub))) {
      if (row.name == QLatin1String(name)) return row;
    }
    ADD_FAILURE() << "no row " << name;
    return CoreConfigData{};
  };
  struct Case {
    const char* what;
    Write write;  // none: nothing is written between the read and the replacement
    int ownerReads;
  };
  const std::vector<Case> cases{
      {"nothing written", nullptr, 1},
      {"this connection marks a favourite and adds a server to the subscription",
       [&](AppDatabase& db, const QString&, std::int64_t sub) {
         CoreConfigData kept = named(db, sub, "a");
         kept.favorite = true;
         run(CoreConfigDao(db).updateRow(kept));
         CoreConfigCompanion extra =
             CoreConfigCompanion::insert(QStringLiteral("extra"), QStringLiteral("outbound"), QString(), 9000, sub);
         extra.data = std::optional<QString>(QStringLiteral("e30="));
         run(CoreConfigDao(db).insertRow(extra));
       },
       2},
      {"another program deletes a server, marks a favourite and adds its own",
       [](AppDatabase& db, const QString& file, std::int64_t) {
         // Whatever the database has queued runs first, as it would before another program's turn.
         run(db.select(QStringLiteral("SELECT 1")));
         runSqlite(file,
                   "DELETE FROM core_config WHERE name = 'c';"
                   "UPDATE core_config SET favorite = 1 WHERE name = 'd';"
                   "INSERT INTO core_config (name, type, tags, data, delay, sub_id, manual_sort_order, favorite) "
                   "VALUES ('manual', 'outbound', '', 'e30=', 55, 0, 0, 0);");
       },
       2},
  };
  const QString ownerQuery = QStringLiteral("SELECT %1 FROM \"core_config\" WHERE \"sub_id\" = ?")
                                 .arg(QLatin1String(CoreConfigSlice::columns()));
  const QString dataQuery = QStringLiteral("SELECT \"id\", \"data\" FROM \"core_config\" WHERE \"sub_id\" = ?");
  auto reads = std::make_shared<std::atomic<int>>(0);
  auto dataReads = std::make_shared<std::atomic<int>>(0);
  SqliteConnection::setStatementHookForTesting([reads, dataReads, ownerQuery, dataQuery](const QString& sql) {
    if (sql == ownerQuery) ++*reads;
    if (sql == dataQuery) ++*dataReads;
  });
  struct Served {
    const char* what;
    std::string body;
    int dataReads;  // when nothing is written in between
  };
  const std::vector<Served> served{
      {"the same servers", links({"a", "b", "c", "d", "e"}), 1},
      {"one server changed", links({"a", "b"}) + "trojan://other@example.com:443#c\n" + links({"d", "e"}), 1},
      {"every server renamed", links({"v", "w", "x", "y", "z"}), 0},
  };
  for (std::size_t i = 0; i < cases.size() * served.size(); ++i) {
    const Case& c = cases[i % cases.size()];
    const Served& list = served[i / cases.size()];
    const std::string& refreshedBody = list.body;
    SCOPED_TRACE(c.what);
    SCOPED_TRACE(list.what);
    // The same provider and write, the write made while the refresh downloads or before it.
    const QString body = QStringLiteral("ahead%1").arg(i);
    // The full reads and the reads of configurations of the subscription's rows, and the file.
    const auto refreshed = [&](bool writeWhileLoading) -> std::tuple<int, int, QString> {
      const QString file =
          dir_.file(body + (writeWhileLoading ? QStringLiteral("-during.sqlite") : QStringLiteral("-before.sqlite")));
      auto database = AppDatabase::createForFile(file);
      SubscriptionService service(dependenciesOver(*database));
      setBody(body, links({"a", "b", "c", "d", "e"}));
      SubscriptionInput input;
      input.url = address(body);
      const std::int64_t sub = run(service.insertSubscription(input)).subscriptionId;
      if (sub <= 0) {
        ADD_FAILURE() << "the subscription was not added";
        run(database->close());
        return {0, 0, QString()};
      }
      std::int64_t delay = 100;
      for (CoreConfigData row : run(CoreConfigDao(*database).allRowsBySubId(sub))) {
        row.delay = delay++;
        run(CoreConfigDao(*database).updateRow(row));
      }
      setBody(body, refreshedBody);
      const SubscriptionData stored = *run(SubscriptionDao(*database).searchRow(sub));
      if (c.write && !writeWhileLoading) c.write(*database, file, sub);
      gate_ = Completion::create();
      loads_ = 0;
      reads->store(0);
      dataReads->store(0);
      auto refreshing = service.refreshSubscriptionResult(stored);
      EXPECT_TRUE(settle([this] { return loads_ == 1; }));
      if (c.write && writeWhileLoading) c.write(*database, file, sub);
      gate_->set();
      const SubscriptionRefreshResult result = run(std::move(refreshing));
      EXPECT_EQ(result.result, R::success) << failureDetails(result.error);
      const int ownerReads = reads->load();
      const int configurationReads = dataReads->load();
      run(database->close());
      return std::make_tuple(ownerReads, configurationReads, dumpOf(file));
    };
    const auto before = refreshed(false);
    const auto during = refreshed(true);
    EXPECT_TRUE(std::get<2>(during) == std::get<2>(before)) << "the stored file";
    EXPECT_EQ(std::get<0>(during), c.ownerReads) << "reads of the subscription's rows";
    // A write in between has them read whole once more instead.
    EXPECT_EQ(std::get<1>(during), c.write ? 0 : list.dataReads) << "reads of their configurations";
  }
  gate_.reset();
}

TEST_F(SubscriptionServiceTest, FreedMemoryIsKeptWhileAddsAndRefreshesRunAndHandedBackAfterTheLast) {
  using namespace std::chrono_literals;
  const auto delay = HeapHold::handBackDelay();
  HeapHold::setHandBackDelayForTesting(1s);
  struct RestoreDelay {
    std::chrono::milliseconds delay;
    ~RestoreDelay() { HeapHold::setHandBackDelayForTesting(delay); }
  } restore{delay};
  const auto handedBack = [] { return waitUntil([] { return !HeapHold::keeping(); }, 10s); };

  setBody("k", links({"a"}));
  const auto id = add(address("k")).subscriptionId;
  ASSERT_GT(id, 0);
  ASSERT_TRUE(handedBack());

  // Kept from the refresh's start, still right after it ends, and handed back a while later.
  gate_ = Completion::create();
  auto refreshing = service_->refreshSubscriptionResult(row(id));
  EXPECT_TRUE(waitUntil([] { return HeapHold::keeping(); }));
  gate_->set();
  EXPECT_EQ(run(std::move(refreshing)).result, R::success);
  EXPECT_TRUE(HeapHold::keeping());
  EXPECT_TRUE(handedBack());

  // An add that starts before a refresh's hand-back keeps the memory past it, until after the
  // add's own end.
  gate_.reset();
  EXPECT_EQ(refresh(id).result, R::success);
  setBody("l", links({"b"}));
  SubscriptionInput input;
  input.url = address("l");
  gate_ = Completion::create();
  auto adding = service_->insertSubscription(input);
  EXPECT_FALSE(waitUntil([] { return !HeapHold::keeping(); }, 2500ms));
  gate_->set();
  EXPECT_EQ(run(std::move(adding)).result, R::success);
  EXPECT_TRUE(handedBack());
}

}  // namespace
}  // namespace tovik::test
