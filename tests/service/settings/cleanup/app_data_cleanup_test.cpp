// Data clearing over a real database, routing-data store and preference file; the native side of
// the connection stands in with a host that is connected until it is stopped.

#include "service/settings/cleanup/app_data_cleanup_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "core/async/completion.h"
#include "core/db/connection_config_dao.h"
#include "core/db/core_config_dao.h"
#include "core/errors/app_failure.h"
#include "core/errors/failure_details.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "core/db/subscription_dao.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/servers/subscription/subscription_service.h"
#include "service/settings/backup/backup_service.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/geodata/geodata_fixture.h"

namespace tovik {
namespace {

using test::run;

class AppDataCleanupTest : public test::GeoDataFixture {
 protected:
  void SetUp() override {
    GeoDataFixture::SetUp();
    writeSmallAssets();
    ensure();
    store_ = std::make_shared<PreferenceStore>(temp_->file(QStringLiteral("preferences.json")));
    preferences_ = std::make_unique<PreferencesKey>(store_);
    // The coordinator and the subscription service must exist before dependencies() is called
    // below, since it copies their raw pointers.
    coordinator_ = makeCoordinator();
    SubscriptionService::Dependencies subs;
    subs.database = database_.get();
    // A provider that answers only when the test lets it, and then with a failure.
    subs.load = [this](SubscriptionInput) -> QCoro::Task<SubscriptionLoadResult> {
      log_.push_back("subscription download started");
      // The local copy of the shared pointer keeps the gate alive while this coroutine is
      // suspended on it.
      std::shared_ptr<Completion> gate = subscriptionGate_;
      co_await gate->wait();
      log_.push_back("subscription download ended");
      throw StateError("provider unavailable");
    };
    subs.schedulePing = [](std::int64_t) {};
    subscriptions_ = std::make_unique<SubscriptionService>(subs);
    cleanup_ = std::make_unique<AppDataCleanupService>(dependencies());
  }
  void TearDown() override {
    // Users go before what they use: the cleanup service was given raw pointers to the other two,
    // and all of them rest on the database that belongs to the base fixture.
    cleanup_.reset();
    subscriptions_.reset();
    coordinator_.reset();
    GeoDataFixture::TearDown();
  }

  // Hands out raw pointers to the fixture's objects, so it is valid only after SetUp has built
  // them. A test may call it again, add to the result and build a cleanup service of its own.
  AppDataCleanupService::Dependencies dependencies() {
    AppDataCleanupService::Dependencies d;
    d.coordinator = coordinator_.get();
    d.geoData = service_.get();
    d.database = database_.get();
    d.preferences = preferences_.get();
    d.subscriptions = subscriptions_.get();
    d.pauseGroups = [this]() -> QCoro::Task<void> {
      // The flag is read at call time, so a test can set it after SetUp has already built the
      // service.
      if (pauseFails_) throw StateError("groups are stuck");
      co_return;
    };
    d.resumeGroups = [this] { log_.push_back("groups resumed"); };
    d.unregisterLaunchAtLogin = [this]() -> QCoro::Task<void> {
      // Logged before the possible throw, so the log shows the attempt even when it fails.
      log_.push_back("launch at login off");
      if (launchAtLoginStuck_) throw StateError("disable launch at login during data cleanup failed: denied");
      co_return;
    };
    const QString vpn = stagesParent();
    d.vpnDataDir = [vpn] { return vpn; };
    const QString cache = cacheDir();
    d.cacheDir = [cache] { return cache; };
    return d;
  }

  std::unique_ptr<ConnectionCoordinator> makeCoordinator() {
    ConnectionCoordinator::Dependencies d;
    d.inspect = [this](std::optional<ConnectionRuntime>,
                       std::optional<VpnStatus> given) -> QCoro::Task<HostConnection> {
      HostConnection c;
      // A status handed in by the caller wins; without one, the host answers with its current
      // state.
      c.observedStatus = given.value_or(status_);
      co_return c;
    };
    d.stop = [this]() -> QCoro::Task<HostConnection> {
      log_.push_back("core stopped");
      // Later inspections read the same field, so once stopped the host keeps reporting
      // disconnected.
      status_ = VpnStatus::disconnected;
      HostConnection c;
      c.observedStatus = status_;
      co_return c;
    };
    d.readRuntime = []() -> QCoro::Task<std::optional<ConnectionRuntime>> { co_return std::nullopt; };
    d.observeVpnStatus = []() -> QCoro::Task<void> { co_return; };
    d.disposeVpnStatus = [] {};
    d.statusSource = &listener_;
    d.followApplicationState = false;
    // An hour is far longer than a test runs, which keeps periodic traffic readings out of the
    // results.
    d.trafficInterval = std::chrono::hours(1);
    GeoDataService* geo = service_.get();
    // The coordinator takes its files turn from the same routing-data service as the cleanup, so
    // their file work queues in one place.
    d.withFiles = [geo](std::function<QCoro::Task<void>(const FilesTurn&)> body) -> QCoro::Task<void> {
      co_await geo->withFiles(std::move(body));
    };
    return std::make_unique<ConnectionCoordinator>(*database_, d);
  }

  QString cacheDir() const { return temp_->file(QStringLiteral("cache")); }
  QString runDir() const { return QDir(stagesParent()).filePath(QStringLiteral("run")); }

  // Leaves something in each place a clearing may touch: one server, one custom routing-data
  // source, a saved connection configuration, two files under the run directory (one nested) and
  // one in the cache. Tests rely on these counts, for example one core_config row when nothing was
  // deleted.
  void addUserData() {
    CoreConfigCompanion row =
        CoreConfigCompanion::insert(QStringLiteral("a"), QStringLiteral("outbound"), QString(), 9000, 0);
    run(CoreConfigDao(*database_).insertRow(row));
    addRow(QStringLiteral("custom"));
    ConnectionConfiguration config;
    config.connection.trafficMode = TrafficMode::allVpn;
    run(ConnectionConfigDao(*database_).commit(QString::fromStdString(config.encode())));
    test::writeFile(QDir(runDir()).filePath(QStringLiteral("start.json")), "{}");
    test::writeFile(QDir(runDir()).filePath(QStringLiteral("logs/error.log")), "x");
    test::writeFile(QDir(cacheDir()).filePath(QStringLiteral("images/a.png")), "x");
  }
  // The table name becomes part of the SQL text because a bound parameter cannot stand for an
  // identifier, so pass fixed names only. COUNT(*) gives one row even for an empty table, so
  // front() has a value to read.
  std::int64_t count(const char* table) {
    const SqlResult result =
        run(database_->select(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(QLatin1String(table))));
    return std::get<std::int64_t>(result.rows().front().front());
  }
  // Only positive ids count as custom. The default sources also appear in rows(), so that list may
  // be filled while this returns 0.
  std::int64_t customSources() {
    std::int64_t n = 0;
    for (const GeoDataData& r : rows()) n += r.id > 0 ? 1 : 0;
    return n;
  }
  // Hidden entries are included so that a leftover dot file is noticed. A missing directory gives
  // an empty list too, so a test that needs the directory itself must check for it separately.
  static QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  std::shared_ptr<PreferenceStore> store_;
  std::unique_ptr<PreferencesKey> preferences_;
  AppBridgeListener listener_;
  std::unique_ptr<ConnectionCoordinator> coordinator_;
  std::unique_ptr<SubscriptionService> subscriptions_;
  std::shared_ptr<Completion> subscriptionGate_ = Completion::create();
  bool pauseFails_ = false;
  std::unique_ptr<AppDataCleanupService> cleanup_;
  VpnStatus status_ = VpnStatus::connected;
  bool launchAtLoginStuck_ = false;
  std::vector<std::string> log_;
};

TEST_F(AppDataCleanupTest, ClearingWaitsForRunningWorkThenStopsTheCoreAndRemovesTheData) {
  addUserData();
  const QString hwid = run(preferences_->readOrCreateHwid());
  // A routing-data update that is still downloading when the clearing starts.
  auto gate = Completion::create();
  auto update = [this, gate]() -> QCoro::Task<void> {
    co_await gate->wait();
    log_.push_back("update ended");
  };
  // Tracked work is what the clearing has to wait for; the update stays suspended on its gate
  // until the timer below fires.
  QCoro::Task<void> running = service_->tracker().track(update);
  // A subscription refresh that is still downloading.
  const std::int64_t subId =
      run(SubscriptionDao(*database_)
              .insertRow(SubscriptionCompanion::insert(QStringLiteral("s"), QStringLiteral("https://127.0.0.1/s"),
                                                       QDateTime::currentDateTime())));
  const SubscriptionData subscription = *run(SubscriptionDao(*database_).searchRow(subId));
  // QCoro tasks start when called, so the refresh is already under way before the clearing begins.
  QCoro::Task<SubscriptionRefreshResult> refreshing = subscriptions_->refreshSubscriptionResult(subscription);
  // A zero timer fires only once the event loop runs, which first happens inside the clearing's
  // run() below. Opening the gates directly here would let the work end early, and the order
  // checks would prove nothing.
  QTimer::singleShot(0, [this, gate] {
    log_.push_back("work released");
    gate->set();
    subscriptionGate_->set();
  });
  ASSERT_TRUE(run(cleanup_->clearFromSettings()));
  // Both tasks are awaited so that neither is still using the fixture when it is torn down.
  run(std::move(running));
  run(std::move(refreshing));

  // Both pieces of work ended before the core was stopped; the rest follows in the frame's order.
  auto at = [this](const std::string& entry) { return std::find(log_.begin(), log_.end(), entry) - log_.begin(); };
  EXPECT_LT(at("work released"), at("update ended"));
  EXPECT_LT(at("update ended"), at("core stopped"));
  EXPECT_LT(at("subscription download ended"), at("core stopped"));
  const std::vector<std::string> tail{"core stopped", "launch at login off", "groups resumed"};
  // Must hold before the next line, where end() - 3 would point outside a shorter log.
  ASSERT_GE(log_.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(log_.end() - 3, log_.end()), tail);
  EXPECT_EQ(coordinator_->view().phase, ConnectionPhase::disconnected);
  EXPECT_EQ(count("core_config"), 0);
  EXPECT_EQ(count("subscription"), 0);
  EXPECT_EQ(count("connection_config"), 0);
  EXPECT_EQ(customSources(), 0);
  EXPECT_FALSE(rows().empty()) << "the default routing data is installed again";
  EXPECT_TRUE(entries(runDir()).isEmpty());
  // The clearing empties the run directory but keeps it; the entry list alone could not tell that
  // from a removed one.
  EXPECT_TRUE(QFileInfo(runDir()).isDir());
  EXPECT_TRUE(entries(cacheDir()).isEmpty());
  // The device id created before the clearing survives it, although the rest of the user's data is
  // gone.
  EXPECT_EQ(run(preferences_->readOrCreateHwid()), hwid);
  EXPECT_FALSE(cleanup_->busy());

  // Everything runs again afterwards.
  auto after = []() -> QCoro::Task<int> { co_return 1; };
  EXPECT_EQ(run(service_->tracker().track(after)), 1);
  const SubscriptionInsertResult added = run(subscriptions_->insertSubscription(
      SubscriptionInput{QStringLiteral("n"), QStringLiteral("https://127.0.0.1/n")}));
  EXPECT_NE(added.result, SubscriptionUpdateResult::success) << "the provider still fails, but the service takes work";
  // Clearing again with nothing left to remove also succeeds.
  EXPECT_TRUE(run(cleanup_->clearConnectionResources()));
}

TEST_F(AppDataCleanupTest, ASecondClearWhileOneRunsIsRefusedAndARestoreFails) {
  auto gate = Completion::create();
  auto update = [gate]() -> QCoro::Task<void> { co_await gate->wait(); };
  QCoro::Task<void> running = service_->tracker().track(update);
  // The first clear runs up to its wait for the gated update as soon as it is called, so it is
  // busy before the event loop turns.
  QCoro::Task<bool> first = cleanup_->clearFromSettings();
  EXPECT_TRUE(cleanup_->busy());
  EXPECT_FALSE(run(cleanup_->clearFromSettings()));
  EXPECT_FALSE(run(cleanup_->clearConnectionResources()));
  auto step = [](const FilesTurn&) -> QCoro::Task<void> { co_return; };
  // The two refused clears answer false, while a restore throws, so its caller cannot mistake a
  // skipped step for a finished one.
  EXPECT_EQ(test::failureOf<StateError>([&] { run(cleanup_->runForRestore(step)); }), kAppDataBusy);
  // Opened only after all three refusals, because the first clear cannot finish while the update
  // waits.
  gate->set();
  EXPECT_TRUE(run(std::move(first)));
  run(std::move(running));
}

TEST_F(AppDataCleanupTest, FailuresNameWhetherDeletionHadStarted) {
  addUserData();
  // Launch at login cannot be switched off: the core was stopped, nothing is deleted yet.
  launchAtLoginStuck_ = true;
  try {
    run(cleanup_->clearFromSettings());
    FAIL() << "no failure";
  } catch (const AppFailure& failure) {
    EXPECT_EQ(failure.code(), "cleanup");
  }
  EXPECT_EQ(count("core_config"), 1);
  // The failure does not bring the connection back: the core had been stopped before the launch at
  // login step.
  EXPECT_EQ(status_, VpnStatus::disconnected);
  EXPECT_FALSE(cleanup_->busy());

  // A file named "run" fails the connection clearing before anything changes.
  QDir(runDir()).removeRecursively();
  test::writeFile(runDir(), "not a directory");
  try {
    run(cleanup_->clearConnectionResources());
    FAIL() << "no failure";
  } catch (const AppFailure& failure) {
    EXPECT_EQ(failure.code(), "cleanup");
    // launchAtLoginStuck_ is still set from the first half, so the failure code alone would not
    // show the cause; the message does.
    EXPECT_NE(std::string(failure.what()).find(kRuntimeDirectoryNotDirectory), std::string::npos);
  }
  EXPECT_EQ(count("core_config"), 1);
  EXPECT_EQ(customSources(), 1);
  // The producers run again after a failure.
  auto after = []() -> QCoro::Task<int> { co_return 2; };
  EXPECT_EQ(run(service_->tracker().track(after)), 2);
}

// Pausing comes first in the frame, so a failure there leaves the connection up and carries the
// code "cleanupBeforeDelete", unlike the later failures, which carry "cleanup".
TEST_F(AppDataCleanupTest, AFailedPauseDeletesNothingAndResumesEveryProducer) {
  addUserData();
  pauseFails_ = true;
  try {
    run(cleanup_->clearFromSettings());
    FAIL() << "no failure";
  } catch (const AppFailure& failure) {
    EXPECT_EQ(failure.code(), "cleanupBeforeDelete");
    const std::string details = failureDetails(std::current_exception());
    EXPECT_NE(details.find("No app data was deleted."), std::string::npos) << details;
  }
  EXPECT_EQ(status_, VpnStatus::connected);
  EXPECT_EQ(count("core_config"), 1);
  // The whole log is compared: the single entry shows that neither the core stop nor the launch at
  // login step was reached, and that the groups are resumed even though their own pause failed.
  EXPECT_EQ(log_, std::vector<std::string>{"groups resumed"});
  EXPECT_FALSE(service_->tracker().isPaused());
  EXPECT_FALSE(cleanup_->busy());
}

TEST_F(AppDataCleanupTest, ConnectionResourcesGoAndSettingsStay) {
  addUserData();
  const QString hwid = run(preferences_->readOrCreateHwid());
  ASSERT_TRUE(run(cleanup_->clearConnectionResources()));
  EXPECT_EQ(count("core_config"), 0);
  EXPECT_EQ(customSources(), 0);
  EXPECT_TRUE(entries(runDir()).isEmpty());
  EXPECT_FALSE(entries(cacheDir()).isEmpty()) << "the cache stays";
  // The saved configuration is compared in encoded form with a default one, which shows that it
  // was reset along with the servers.
  EXPECT_EQ(run(coordinator_->configuration()).encode(), ConnectionConfiguration{}.encode());
  EXPECT_EQ(run(preferences_->readOrCreateHwid()), hwid);
  // No run directory at all: none is created.
  QDir(runDir()).removeRecursively();
  ASSERT_TRUE(run(cleanup_->clearConnectionResources()));
  EXPECT_FALSE(QFileInfo::exists(runDir()));
}

TEST_F(AppDataCleanupTest, ARestoreStepRunsInsideTheFrameWithTheFilesTurn) {
  // Set on the step's last line, so the test also fails if the step is skipped or stops early and
  // its inner checks never run.
  bool ran = false;
  auto step = [this, &ran](const FilesTurn& turn) -> QCoro::Task<void> {
    EXPECT_FALSE(turn.holdsNothing());
    EXPECT_TRUE(service_->tracker().isPaused());
    EXPECT_EQ(status_, VpnStatus::disconnected);
    // A nested routing-data operation with the turn runs at once instead of waiting behind it.
    co_await service_->previewRestore({}, turn);
    ran = true;
  };
  run(cleanup_->runForRestore(step));
  EXPECT_TRUE(ran);
  EXPECT_FALSE(service_->tracker().isPaused());
}

// The backup service's restore as the application wires it: inside this frame, and the traffic
// view and the latency failures of the replaced servers cleared afterwards.
TEST_F(AppDataCleanupTest, AnAttachedRestoreRunsInTheFrameAndClearsTheViewsAfterwards) {
  AppEventBus bus(*preferences_);
  AppDataCleanupService::Dependencies d = dependencies();
  d.eventBus = [&bus] { return &bus; };
  // Replaces the service from SetUp, which has no event bus, with one that shares the same fixture
  // objects.
  cleanup_ = std::make_unique<AppDataCleanupService>(d);
  BackupService::Dependencies b;
  b.preferences = preferences_.get();
  b.database = database_.get();
  b.geoData = service_.get();
  b.platform = ConnectionPlatform::linux;
  BackupService backup(b);
  // Has to come before the restore below, which otherwise would not run inside this service's
  // frame.
  cleanup_->attachRestores(backup);

  // Lets the coordinator pick up the host's connected state first, so that the stop during the
  // restore appears as a change of view.
  run(coordinator_->initialize());
  ASSERT_EQ(coordinator_->view().phase, ConnectionPhase::connected);
  // One failure for server id 7 is put in and confirmed, so the empty map after the restore can
  // only mean that it was cleared.
  bus.updatePingResults({{7, PingBatchResult{false, 10000, QStringLiteral("timeout")}}});
  ASSERT_EQ(bus.state().pingFailures.size(), 1u);
  std::vector<ConnectionView> views;
  QObject::connect(coordinator_.get(), &ConnectionCoordinator::viewChanged,
                   [&views](const ConnectionView& view) { views.push_back(view); });

  // The backup is captured from the current state, and the plan is previewed from that same
  // document, so the two match when the restore takes them together.
  BackupDocument document = run(BackupAssets(*database_, *service_, ConnectionPlatform::linux).capture());
  GeoDataRestorePlan plan = run(service_->previewRestore(backupSources(document)));
  EXPECT_EQ(run(backup.restore(BackupPreview{document, plan})), 0);
  EXPECT_EQ(status_, VpnStatus::disconnected) << "the frame stopped the core";
  EXPECT_TRUE(bus.state().pingFailures.empty());
  // Guards the back() calls below, which need at least one recorded view. The last view is the one
  // checked, since the restore may pass through others on the way.
  ASSERT_FALSE(views.empty());
  EXPECT_EQ(views.back().phase, ConnectionPhase::disconnected);
  EXPECT_FALSE(views.back().issue.has_value());
  EXPECT_FALSE(views.back().traffic.has_value());
  EXPECT_FALSE(cleanup_->busy());
}

}  // namespace
}  // namespace tovik
