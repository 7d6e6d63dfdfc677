#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <algorithm>
#include <atomic>
#include <functional>

#include "core/db/app_database.h"
#include "core/db/subscription_dao.h"
#include "core/db/core_config_dao.h"
#include "core/db/sqlite_connection.h"
#include "core/ffi/app_host_api.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "service/servers/outbound/outbound_rows.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/ping/ping_service.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

using test::runTask;

// A TCP listener on the loopback interface: the stand-in core measures the connection to it.
struct Listener {
  Listener() { EXPECT_TRUE(server.listen(QHostAddress::LocalHost)); }
  int port() const { return server.serverPort(); }
  QTcpServer server;
};

// A loopback port with nothing listening on it.
int closedPort() {
  QTcpServer server;
  EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
  return server.serverPort();
}

Json trojan(int port, const std::string& tag = "t") {
  return Json{{"protocol", "trojan"},
              {"tag", tag},
              {"settings", {{"servers", {{{"address", "127.0.0.1"}, {"port", port}, {"password", "secret"}}}}}}};
}

class PingServiceTest : public ::testing::Test {
 protected:
  void TearDown() override { runTask(db_->close()); }

  std::int64_t addServer(const Json& outbound, std::int64_t subId = 0, std::int64_t delay = kDelayNotTested) {
    const CoreConfigCompanion companion = outboundCompanion(outbound);
    auto row = CoreConfigCompanion::insert(*companion.name, QStringLiteral("outbound"), *companion.tags, delay, subId);
    row.data = *companion.data;
    return runTask(CoreConfigDao(*db_).insertRow(row));
  }
  std::int64_t delayOf(std::int64_t id) { return runTask(CoreConfigDao(*db_).searchRow(id))->delay; }
  void storePingState(const Json& state) { runTask(preferences_.savePingState(state)); }

  // The core road, with every request recorded and an optional hook around the real call.
  PingService::Dependencies dependencies() {
    PingService::Dependencies deps;
    deps.database = db_.get();
    deps.preferences = &preferences_;
    deps.eventBus = [this] { return &bus_; };
    deps.ping = [this](PingBatchRequest request) -> QCoro::Task<PingBatchResponse> {
      requests_.push_back(request);
      if (beforeCore_) beforeCore_();
      PingBatchResponse response = co_await api_.pingBatch(request);
      ++coreAnswers_;
      if (afterCore_) co_await afterCore_(response);
      co_return response;
    };
    return deps;
  }

  std::vector<std::size_t> batchSizes() const {
    std::vector<std::size_t> sizes;
    for (const auto& request : requests_) sizes.push_back(request.configs.size());
    return sizes;
  }

  test::TempDir dir_;
  std::unique_ptr<AppDatabase> db_ = AppDatabase::createForFile(dir_.file(QStringLiteral("db.sqlite")));
  PreferencesKey preferences_{std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json")))};
  AppEventBus bus_{preferences_};
  AppHostApi api_{AppHostApi::Dependencies{
      std::make_shared<CoreLibraryWorker>(test::requiredTestPath("TOVIK_CORE_LIBRARY_PATH")), {}}};
  std::vector<PingBatchRequest> requests_;
  std::size_t coreAnswers_ = 0;
  std::function<void()> beforeCore_;
  std::function<QCoro::Task<void>(PingBatchResponse&)> afterCore_;
  PingService service_{dependencies()};
  Listener listener_;
};

// A cancel set while the core answers a batch ends the command at once: the batch's late
// answer writes nothing and no later batch is asked for; a cancel set before starts nothing.
TEST_F(PingServiceTest, ACancelEndsTheCommandDuringABatch) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 7; ++i) ids.push_back(addServer(trojan(listener_.port()), 7));
  CancellationSignal cancel;
  beforeCore_ = [&cancel] { cancel.cancel(); };
  runTask(service_.pingConfigIds(ids, false, cancel));
  EXPECT_EQ(batchSizes(), (std::vector<std::size_t>{5}));
  for (const auto id : ids) EXPECT_EQ(delayOf(id), kDelayNotTested);

  requests_.clear();
  runTask(service_.pingConfigIds(ids, false, cancel));
  EXPECT_TRUE(requests_.empty());

  // The queue goes on with the next command.
  beforeCore_ = nullptr;
  runTask(service_.pingConfigIds({ids[0]}));
  EXPECT_TRUE(isMeasuredDelay(delayOf(ids[0])));
}

// Closing the service (the application's end) during the start-up test ends that test at its
// running batch: nothing more is asked or written, nothing new is queued, and the service says
// when it is idle so that its owner can let it go.
TEST_F(PingServiceTest, ClosingEndsTheRunningTestAndQueuesNothingMore) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 7; ++i) ids.push_back(addServer(trojan(listener_.port()), 7));
  beforeCore_ = [this] { service_.close(); };
  bool calledBackAfterTest = false;
  service_.startAutomatic({}, [&calledBackAfterTest] { calledBackAfterTest = true; });
  ASSERT_TRUE(test::waitUntil([this] { return !requests_.empty() && service_.idle(); }));
  EXPECT_EQ(batchSizes(), (std::vector<std::size_t>{5}));
  for (const auto id : ids) EXPECT_EQ(delayOf(id), kDelayNotTested);
  EXPECT_FALSE(service_.isAutomatic());
  EXPECT_FALSE(calledBackAfterTest) << "the application's end is not told that a test ended";

  beforeCore_ = nullptr;
  service_.schedulePingConfigIds(ids);
  runTask(service_.pingConfigIds(ids));
  EXPECT_EQ(requests_.size(), 1u);
  EXPECT_TRUE(service_.idle());
  // The core still answers the abandoned batch; its answer is dropped.
  ASSERT_TRUE(test::waitUntil([this] { return coreAnswers_ == 1; }));
  for (const auto id : ids) EXPECT_EQ(delayOf(id), kDelayNotTested);
}

TEST_F(PingServiceTest, SlicesBySubscriptionAndWritesMeasuredDelays) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(addServer(trojan(listener_.port()), 7));
  const auto manual = addServer(trojan(listener_.port()));
  const auto otherA = addServer(trojan(listener_.port()), 8);
  const auto otherB = addServer(trojan(listener_.port()), 8);
  const auto measured = addServer(trojan(listener_.port()), 7, 120);
  std::vector<bool> pinging;
  QObject::connect(&bus_, &AppEventBus::stateChanged, [&](const AppEventBusState& s) {
    if (pinging.empty() || pinging.back() != s.pinging) pinging.push_back(s.pinging);
  });

  std::vector<std::int64_t> asked{otherA, 0, -3};
  asked.insert(asked.end(), ids.begin(), ids.end());
  asked.insert(asked.end(), {manual, otherB, otherA, ids[0], measured});
  runTask(service_.pingConfigIds(asked));
  QCoreApplication::processEvents();

  // Subscription 8 first (its id came first), then 7 in slices of five, then the manual one.
  EXPECT_EQ(batchSizes(), (std::vector<std::size_t>{2, 5, 1, 1}));
  for (const auto id : ids) {
    EXPECT_TRUE(isMeasuredDelay(delayOf(id))) << delayOf(id);
  }
  EXPECT_EQ(delayOf(measured), 120) << "measured servers are tested again only when forced";
  EXPECT_EQ(pinging, (std::vector<bool>{true, false}));
  EXPECT_TRUE(bus_.state().pingFailures.empty());

  requests_.clear();
  runTask(service_.pingConfigIds({measured}, true));
  EXPECT_EQ(batchSizes(), (std::vector<std::size_t>{1}));
  EXPECT_NE(delayOf(measured), 120);
  QCoreApplication::processEvents();

  // Nothing to test queues nothing and leaves the flag alone.
  requests_.clear();
  runTask(service_.pingConfigIds({0, -1}));
  QCoreApplication::processEvents();
  EXPECT_TRUE(requests_.empty());
  EXPECT_EQ(pinging.size(), 4u);
}

TEST_F(PingServiceTest, FailuresAreStoredAndPublished) {
  const auto open = addServer(trojan(listener_.port()));
  const auto closed = addServer(trojan(closedPort()));
  runTask(service_.pingConfigIds({open, closed}));
  EXPECT_TRUE(isMeasuredDelay(delayOf(open)));
  EXPECT_EQ(delayOf(closed), kDelayFailed);
  ASSERT_EQ(bus_.state().pingFailures.count(closed), 1u);
  EXPECT_FALSE(bus_.state().pingFailures.at(closed).error.isEmpty());

  // A reply with fewer results than configurations fails the whole batch.
  afterCore_ = [](PingBatchResponse& response) -> QCoro::Task<void> {
    response.results->pop_back();
    co_return;
  };
  runTask(service_.pingConfigIds({open, closed}, true));
  EXPECT_EQ(delayOf(open), kDelayFailed);
  EXPECT_EQ(bus_.state().pingFailures.at(open).error, QString::fromLatin1(kPingCountMismatch));

  // A core call that throws fails the batch the same way; the next test succeeds again.
  afterCore_ = [](PingBatchResponse&) -> QCoro::Task<void> {
    throw StateError("core went away");
    co_return;
  };
  runTask(service_.pingConfigIds({open}, true));
  EXPECT_EQ(delayOf(open), kDelayFailed);
  afterCore_ = nullptr;
  runTask(service_.pingConfigIds({open}, true));
  EXPECT_TRUE(isMeasuredDelay(delayOf(open)));
  EXPECT_EQ(bus_.state().pingFailures.count(open), 0u);
}

TEST_F(PingServiceTest, RowsEditedDuringTheTestKeepTheirNewValues) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(addServer(trojan(listener_.port(), "s" + std::to_string(i))));
  const QString edited = outboundCompanion(trojan(listener_.port(), "edited")).data->value_or(QString());
  // While the first batch is with the core: the editor saves row 0 (in this batch) and row 5
  // (in the next batch, chosen but not yet read again).
  afterCore_ = [&](PingBatchResponse&) -> QCoro::Task<void> {
    if (requests_.size() > 1) co_return;
    for (const auto id : {ids[0], ids[5]}) {
      CoreConfigDao servers(*db_);
      CoreConfigData row = *co_await servers.searchRow(id);
      row.data = edited;
      co_await servers.updateRow(row);
    }
  };
  runTask(service_.pingConfigIds(ids));
  EXPECT_EQ(batchSizes(), (std::vector<std::size_t>{5})) << "the edited row of the second batch is skipped";
  const CoreConfigData first = *runTask(CoreConfigDao(*db_).searchRow(ids[0]));
  EXPECT_EQ(first.data, edited);
  EXPECT_EQ(first.delay, kDelayNotTested);
  EXPECT_TRUE(isMeasuredDelay(delayOf(ids[1])));
  EXPECT_EQ(delayOf(ids[5]), kDelayNotTested);
}

TEST_F(PingServiceTest, SettingsFromThePreference) {
  const auto id = addServer(trojan(listener_.port()));
  struct Case {
    Json stored;
    std::int64_t timeout;
    std::string url;
  } cases[] = {
      {Json{{"timeout", 10}}, 8, "https://cp.cloudflare.com/"},
      {Json{{"timeout", 1}}, 3, "https://cp.cloudflare.com/"},
      {Json{{"timeout", 4.7}, {"url", "Google"}}, 4, "https://www.google.com/generate_204"},
      {Json{{"url", "Nowhere"}}, 5, "https://cp.cloudflare.com/"},
      {Json{{"url", "custom"}, {"customUrl", "http://127.0.0.1:9/probe"}}, 5, "http://127.0.0.1:9/probe"},
      {Json{{"url", "custom"}, {"customUrl", "ftp://127.0.0.1/"}}, 5, "https://cp.cloudflare.com/"},
      {Json{{"url", "custom"}, {"customUrl", "http://"}}, 5, "https://cp.cloudflare.com/"},
  };
  for (const auto& c : cases) {
    storePingState(c.stored);
    requests_.clear();
    runTask(service_.pingConfigIds({id}, true));
    ASSERT_EQ(requests_.size(), 1u) << c.stored.dump();
    EXPECT_EQ(requests_[0].timeout, c.timeout) << c.stored.dump();
    EXPECT_EQ(requests_[0].url, c.url) << c.stored.dump();
  }
  // A value of the wrong type fails the command; nothing is tested.
  storePingState(Json{{"timeout", "5"}});
  requests_.clear();
  EXPECT_THROW(runTask(service_.pingConfigIds({id}, true)), FormatError);
  EXPECT_TRUE(requests_.empty());
}

TEST_F(PingServiceTest, ProviderConfigurationsAreProbedThroughTheirEntryOutbound) {
  auto subscription = SubscriptionCompanion::insert(QStringLiteral("p"), QStringLiteral("https://p.example"),
                                                    QDateTime::currentDateTime());
  subscription.mode = QStringLiteral("providerManaged");
  const auto subId = runTask(SubscriptionDao(*db_).insertRow(subscription));
  Json dialed = trojan(closedPort(), "dialed");
  dialed["streamSettings"] = {{"sockopt", {{"dialerProxy", "chain"}}}};
  const auto addProfile = [&](const Json& outbounds) {
    const Json config = {{"outbounds", outbounds}};
    auto row =
        CoreConfigCompanion::insert(QStringLiteral("Profile"), QStringLiteral("Remnawave"), QString(), 9000, subId);
    row.data = std::optional<QString>(QString::fromUtf8(QByteArray::fromStdString(config.dump()).toBase64()));
    return runTask(CoreConfigDao(*db_).insertRow(row));
  };
  const auto entry = addProfile(Json::array({{{"protocol", "freedom"}}, dialed, trojan(listener_.port(), "entry")}));
  const auto direct = addProfile(Json::array({{{"protocol", "freedom"}}, {{"protocol", "dns"}}}));
  runTask(service_.pingConfigIds({entry, direct}));
  ASSERT_EQ(batchSizes(), (std::vector<std::size_t>{1}));
  EXPECT_NE(requests_[0].configs[0].xrayJson.find("\"entry\""), std::string::npos);
  EXPECT_TRUE(isMeasuredDelay(delayOf(entry)));
  EXPECT_EQ(delayOf(direct), kDelayNotTested);
}

TEST_F(PingServiceTest, AutomaticModeAndPausing) {
  const auto id = addServer(trojan(listener_.port()));
  service_.schedulePingConfigIds({id});
  service_.schedulePingSubscription(0);
  runTask(service_.pingConfigIds({}));
  EXPECT_TRUE(requests_.empty()) << "automatic mode is off";

  runTask(service_.pauseForDataClear());
  try {
    runTask(service_.pingConfigIds({id}));
    ADD_FAILURE() << "a paused queue takes no test";
  } catch (const StateError& error) {
    EXPECT_STREQ(error.what(), kCommandQueuePaused);
  }
  EXPECT_FALSE(bus_.state().pinging);
  service_.resumeAfterDataClear();
  runTask(service_.pingConfigIds({id}));
  EXPECT_EQ(batchSizes(), (std::vector<std::size_t>{1}));
}

// The start-up test of many servers reads its rows in one query, and each slice of five again
// in one query before it is tested, never one query per server.
TEST_F(PingServiceTest, StartUpTestReadsItsRowsInOneQueryAndEachSliceInOne) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 12; ++i) ids.push_back(addServer(trojan(listener_.port(), "s" + std::to_string(i)), 3));
  auto reads = std::make_shared<std::atomic<int>>(0);
  SqliteConnection::setStatementHookForTesting([reads](const QString& sql) {
    if (sql.startsWith(QLatin1String("SELECT")) && sql.contains(QLatin1String("\"core_config\""))) ++*reads;
  });
  service_.startAutomatic();
  const bool done = test::waitUntil([&] { return coreAnswers_ == 3 && service_.idle(); });
  SqliteConnection::setStatementHookForTesting({});
  ASSERT_TRUE(done);
  EXPECT_EQ(batchSizes(), (std::vector<std::size_t>{5, 5, 2}));
  // The ids, the rows, and one read again per slice.
  EXPECT_EQ(reads->load(), 2 + 3);
  for (const auto id : ids) EXPECT_TRUE(isMeasuredDelay(delayOf(id))) << delayOf(id);
  service_.stopAutomatic();
}

// The start's test calls back twice: once it has read every server, before the first probe, and
// once its last result is written, when every server's delay is in the database.
TEST_F(PingServiceTest, TheStartUpTestCallsBackAfterItsReadAndAgainOnceItsResultsAreWritten) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 12; ++i) ids.push_back(addServer(trojan(listener_.port(), "s" + std::to_string(i)), 3));
  std::vector<std::string> events;
  beforeCore_ = [&events] { events.push_back("probe"); };
  std::vector<std::int64_t> delaysAtTheEnd;
  service_.startAutomatic([&events] { events.push_back("read"); },
                          [&] {
                            events.push_back("written");
                            for (const auto id : ids) delaysAtTheEnd.push_back(delayOf(id));
                          });
  ASSERT_TRUE(test::waitUntil([&] { return service_.idle() && !events.empty() && events.back() == "written"; }));
  EXPECT_EQ(events, (std::vector<std::string>{"read", "probe", "probe", "probe", "written"}));
  ASSERT_EQ(delaysAtTheEnd.size(), ids.size());
  for (const auto delay : delaysAtTheEnd) EXPECT_TRUE(isMeasuredDelay(delay)) << delay;
  service_.stopAutomatic();
}

// A test of more servers than one read chooses from reads them a slice of ids at a time, and
// the servers of a later slice are chosen like those of the first, in the order asked.
TEST_F(PingServiceTest, ChoosingReadsManyServersASliceAtATime) {
  constexpr int kServers = 1004;
  std::vector<CoreConfigCompanion> rows;
  for (int i = 0; i < kServers; ++i) {
    const CoreConfigCompanion companion = outboundCompanion(trojan(listener_.port(), "s" + std::to_string(i)));
    // Servers 0 to 2 and the last one belong to subscription 5; server 2 is measured already.
    const bool five = i < 3 || i == kServers - 1;
    const std::int64_t delay = i == 2 ? 90 : kDelayNotTested;
    auto row =
        CoreConfigCompanion::insert(*companion.name, QStringLiteral("outbound"), *companion.tags, delay, five ? 5 : 4);
    row.data = *companion.data;
    rows.push_back(std::move(row));
  }
  runTask(CoreConfigDao(*db_).insertRows(std::move(rows)));
  std::vector<std::int64_t> ids = runTask(CoreConfigDao(*db_).activeServerIds());
  ASSERT_EQ(ids.size(), std::size_t(kServers));
  // Asked last to first: the first slice opens with the last server, of subscription 5, so that
  // subscription is tested first, and its other servers come only with the second slice.
  std::reverse(ids.begin(), ids.end());

  auto reads = std::make_shared<std::atomic<int>>(0);
  SqliteConnection::setStatementHookForTesting([reads](const QString& sql) {
    if (sql.startsWith(QLatin1String("SELECT")) && sql.contains(QLatin1String("\"core_config\""))) ++*reads;
  });
  CancellationSignal cancel;
  beforeCore_ = [&cancel] { cancel.cancel(); };  // one batch is enough to see what was chosen
  runTask(service_.pingConfigIds(ids, false, cancel));
  SqliteConnection::setStatementHookForTesting({});

  EXPECT_EQ(reads->load(), 2 + 1) << "two slices read to choose, the first batch's rows read again";
  ASSERT_EQ(requests_.size(), 1u);
  const auto names = [](const PingBatchItemRequest& item, const std::string& tag) {
    return item.xrayJson.find("\"" + tag + "\"") != std::string::npos;
  };
  const std::vector<PingBatchItemRequest>& first = requests_.front().configs;
  ASSERT_EQ(first.size(), 3u) << "the measured server is left out";
  EXPECT_TRUE(names(first[0], "s" + std::to_string(kServers - 1)));
  EXPECT_TRUE(names(first[1], "s1"));
  EXPECT_TRUE(names(first[2], "s0"));
}

TEST(PingBatchRunnerTest, RepliesAndLimits) {
  PingBatchRunner runner([](PingBatchRequest) -> QCoro::Task<PingBatchResponse> { co_return PingBatchResponse{}; });
  EXPECT_THROW(runTask(runner.run(std::vector<std::string>(6, "{}"), PingState{})), ArgumentError);
  EXPECT_TRUE(runTask(runner.run({}, PingState{})).empty());
  const auto missing = runTask(runner.run({"{}"}, PingState{}));
  EXPECT_EQ(missing, (std::vector<PingBatchResult>{{false, 10000, QString::fromLatin1(kPingCountMismatch)}}));

  struct Case {
    PingBatchItemResponse item;
    PingBatchResult result;
  } cases[] = {
      {{true, std::nullopt, std::nullopt}, {false, 10000, QString()}},
      {{std::nullopt, 40, std::nullopt}, {false, 40, QString()}},
      {{false, 11000, "boom"}, {false, 11000, QStringLiteral("boom")}},
      {{true, 35, ""}, {true, 35, QString()}},
  };
  for (const auto& c : cases) EXPECT_EQ(PingBatchRunner::fromResponse(c.item), c.result);
}

}  // namespace
}  // namespace tovik
