// The data-update scheduler over a clock moved by hand, and the stored automatic-update settings.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "core/async/completion.h"
#include "core/bridge/native/app_bridge_listener.h"
#include "core/errors/errors.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "service/advanced/auto_update/auto_update_state.h"
#include "service/advanced/auto_update/background_task_service.h"
#include "service/advanced/auto_update/data_update_service.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::runTask;

// Stands in for time in both services. Nothing fires by itself: timers wait in a list until
// advance passes their due time, so delays of hours are tested exactly and without waiting.
class FakeClock final : public SchedulerClock {
 public:
  struct Timer {
    // Counted in milliseconds on the elapsed scale and not as a wall-clock time.
    std::int64_t due;
    std::chrono::milliseconds every;
    bool repeat;
    std::function<void()> fire;
    bool cancelled = false;
  };
  // Owns the running state of a timer as seen by the service: destroying the handle cancels it.
  // The record is shared because the clock's list keeps it after the handle is gone.
  class Handle final : public SchedulerTimer {
   public:
    explicit Handle(std::shared_ptr<Timer> timer) : timer_(std::move(timer)) {}
    ~Handle() override { timer_->cancelled = true; }

   private:
    std::shared_ptr<Timer> timer_;
  };

  QDateTime current = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
  std::int64_t elapsed = 0;
  std::vector<std::shared_ptr<Timer>> timers;

  QDateTime now() const override { return current; }
  std::unique_ptr<SchedulerTimer> start(std::chrono::milliseconds delay, bool repeat,
                                        std::function<void()> fire) override {
    // The first firing comes one full delay from now, and the same delay serves as the interval of
    // a repeating timer.
    auto timer = std::make_shared<Timer>(Timer{elapsed + delay.count(), delay, repeat, std::move(fire)});
    timers.push_back(timer);
    return std::make_unique<Handle>(timer);
  }
  // Moves time on, firing what falls due in order.
  void advance(std::chrono::milliseconds by) {
    const std::int64_t end = elapsed + by.count();
    // The list is searched afresh after each firing, because a callback may start or cancel
    // timers. One started on the way still fires in this call if it falls due before the end.
    for (;;) {
      std::shared_ptr<Timer> next;
      for (const auto& timer : timers) {
        // The strict comparison lets the timer started first win when two are due at the same
        // moment.
        if (!timer->cancelled && timer->due <= end && (!next || timer->due < next->due)) next = timer;
      }
      if (!next) break;
      // Time stands at the due moment during the callback, so a timer it starts counts from there
      // and not from the end of the span.
      elapsed = next->due;
      // The state is updated before the callback runs, so the next search can't pick the same
      // firing again. A repeating timer needs an interval above zero, or its due time would never
      // pass the end.
      if (next->repeat) {
        next->due += next->every.count();
      } else {
        next->cancelled = true;
      }
      auto fire = next->fire;
      fire();
      // Lets work the callback queued on the event loop run before the next timer fires.
      QCoreApplication::processEvents();
    }
    elapsed = end;
    // The wall clock moves after the firing is done, so a callback asking for now() gets the time
    // from before this advance.
    current = current.addMSecs(by.count());
  }
};

// An installed row is judged by the age of its timestamp. With installed false the row counts as
// due even when the timestamp is the present moment.
GeoDataData geoRow(std::int64_t id, QDateTime timestamp, bool installed = true) {
  GeoDataData row;
  row.id = id;
  row.name = QStringLiteral("source%1").arg(id);
  row.timestamp = timestamp;
  row.installed = installed;
  return row;
}

class SchedulerTest : public ::testing::Test {
 protected:
  // Wires the service to the fixture's fields. The callbacks capture the fixture and read its
  // fields when called, so a test can change rows or flags after the service is built.
  DataUpdateService::Dependencies deps() {
    DataUpdateService::Dependencies d;
    d.clock = clock_;
    d.preferences = &preferences_;
    d.downloading = [this] { return downloading_; };
    d.refreshOutdatedSubscriptions = [this](AutoUpdateState, CancellationSignal cancel) -> QCoro::Task<void> {
      calls_.push_back("subscriptions");
      if (subscriptionGate_) {
        // The copy keeps the gate alive for this coroutine even if the test replaces the field.
        const auto gate = subscriptionGate_;
        co_await gate->wait();
      }
      // Checked after the gate, so a cancellation that arrives during the wait is seen and
      // recorded.
      if (cancel.isCancelled()) calls_.push_back("cancelled");
    };
    d.publishedDefaultRows = [this]() -> QCoro::Task<std::vector<GeoDataData>> { co_return defaults_; };
    d.customRows = [this]() -> QCoro::Task<std::vector<GeoDataData>> { co_return custom_; };
    d.updateDefaults = [this]() -> QCoro::Task<void> {
      calls_.push_back("defaults");
      co_return;
    };
    d.updateCustom = [this](GeoDataData row) -> QCoro::Task<void> {
      // The call is recorded before the row's special effect, so a failing update still shows as
      // attempted.
      calls_.push_back("custom" + std::to_string(row.id));
      if (row.id == 2) connected_ = false;  // the connection ends during this update
      if (row.id == 5) throw StateError("download failed");
      co_return;
    };
    return d;
  }

  // The checks run detached and the status stream delivers in a later turn; the preference read
  // may hop through a worker. The bound only keeps a stuck check from hanging the program.
  static void settleChecks(const DataUpdateService& service) {
    QElapsedTimer elapsed;
    elapsed.start();
    // At least three turns run even when no check is running yet, which gives a queued status
    // event time to arrive and start one. After that the loop goes on while the service is busy.
    for (int turn = 0; turn < 3 || (service.running() && elapsed.elapsed() < 30000); ++turn) {
      QEventLoop loop;
      QTimer::singleShot(1, &loop, &QEventLoop::quit);
      loop.exec();
    }
  }

  // Declared before the preferences so that the folder exists when the store gets its path and is
  // removed after the store is gone.
  test::TempDir dir_;
  PreferencesKey preferences_{std::make_shared<PreferenceStore>(dir_.file("preferences.json"))};
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  // The updates in the order they were started. Most tests compare the whole list, so an extra
  // call or a wrong order fails as well.
  std::vector<std::string> calls_;
  std::vector<GeoDataData> defaults_;
  std::vector<GeoDataData> custom_;
  std::shared_ptr<Completion> subscriptionGate_;
  bool downloading_ = false;
  bool connected_ = true;
};

TEST_F(SchedulerTest, RoutingDataIsLookedAtOnlyWhileConnectedAndByWholeHours) {
  DataUpdateService service(deps());
  const QDateTime now = clock_->current;
  // The age is 71 hours, 59 minutes and 59 seconds. Rounding to the nearest hour would give 72 and
  // make the row due.
  defaults_ = {geoRow(-1, now.addSecs(-71 * 3600 - 3599))};  // 71 whole hours: not due at 72
  // Row 1 is exactly 72 hours old and so just due, while row 3 lies an hour ahead. Row 5 is due
  // but its update throws, and row 6 behind it shows whether the run goes on.
  custom_ = {geoRow(1, now.addSecs(-72 * 3600)), geoRow(3, now.addSecs(3600)), geoRow(4, now, false),
             geoRow(5, now.addSecs(-100 * 3600)), geoRow(6, now.addSecs(-200 * 3600))};
  auto isConnected = [this] { return connected_; };

  // The callback reports a connection, yet the false argument alone keeps routing data out of this
  // check. Subscriptions are refreshed either way.
  runTask(service.checkAndRun(isConnected, false));
  EXPECT_EQ(calls_, std::vector<std::string>{"subscriptions"});

  calls_.clear();
  runTask(service.checkAndRun(isConnected, true));
  // A future timestamp is never due; a row never installed always is; a failure goes on.
  EXPECT_EQ(calls_, (std::vector<std::string>{"subscriptions", "custom1", "custom4", "custom5", "custom6"}));

  calls_.clear();
  // At exactly 72 hours the default rows are due and lead to one update call, ahead of the custom
  // rows.
  defaults_ = {geoRow(-1, now.addSecs(-72 * 3600))};
  // Updating row 2 sets connected_ to false. Row 6 is long overdue, so its absence shows that the
  // connection is asked about again between rows.
  custom_ = {geoRow(2, now.addSecs(-80 * 3600)), geoRow(6, now.addSecs(-200 * 3600))};
  runTask(service.checkAndRun(isConnected, true));
  // The disconnect during the first row stops the rest.
  EXPECT_EQ(calls_, (std::vector<std::string>{"subscriptions", "defaults", "custom2"}));
}

TEST_F(SchedulerTest, ACheckWhileOneRunsOrWhileDownloadingIsSkipped) {
  DataUpdateService service(deps());
  auto isConnected = [this] { return connected_; };
  subscriptionGate_ = Completion::create();
  // The check starts running at once and stops at the gate, so it is still in progress when the
  // second one is asked for.
  auto first = service.checkAndRun(isConnected, false);
  EXPECT_TRUE(service.running());
  runTask(service.checkAndRun(isConnected, false));  // returns at once, not queued
  // The gate must open before the first check is awaited, or that wait would not end.
  subscriptionGate_->set();
  runTask(std::move(first));
  EXPECT_EQ(calls_, std::vector<std::string>{"subscriptions"});

  // No check is running now, so the download flag is the sole reason for the skip.
  downloading_ = true;
  runTask(service.checkAndRun(isConnected, false));
  EXPECT_EQ(calls_.size(), 1u);
}

TEST_F(SchedulerTest, PausingWaitsForTheRunAndStopsIt) {
  DataUpdateService service(deps());
  auto isConnected = [this] { return connected_; };
  runTask(service.pauseForDataClear());  // idle: completes at once
  // A paused service refreshes nothing, not even subscriptions, and the call returns instead of
  // waiting for the pause to end.
  runTask(service.checkAndRun(isConnected, true));
  EXPECT_TRUE(calls_.empty());
  service.resumeAfterDataClear();

  // The row is due, so its missing update below shows that the cancelled run stopped before the
  // routing data.
  custom_ = {geoRow(4, clock_->current, false)};
  subscriptionGate_ = Completion::create();
  auto run = service.checkAndRun(isConnected, true);
  // Requested while the run is held at the gate. The pause cancels the run but completes after it
  // has ended, so the gate has to open before the pause is awaited.
  auto pause = service.pauseForDataClear();
  subscriptionGate_->set();
  runTask(std::move(pause));
  // Looked at before the run itself is awaited, so it is the pause that guarantees the run has
  // ended.
  EXPECT_FALSE(service.running());
  runTask(std::move(run));
  EXPECT_EQ(calls_, (std::vector<std::string>{"subscriptions", "cancelled"}));
}

TEST_F(SchedulerTest, BackgroundTasksCheckAtOnceHourlyAndOnceAfterConnecting) {
  DataUpdateService service(deps());
  BackgroundTaskService::Dependencies background;
  background.clock = clock_;
  background.dataUpdates = &service;
  int backups = 0;
  background.backupCheck = [&]() -> QCoro::Task<void> {
    ++backups;
    throw StateError("backup failed");  // never stops the data check
    // Never reached, but it makes the lambda a coroutine, so the error arrives through the
    // returned task and not from the call itself.
    co_return;
  };
  BackgroundTaskService tasks(background);
  auto settle = [&] { settleChecks(service); };
  tasks.init(false);
  // A second start must add neither another immediate check nor another hourly timer.
  tasks.init(false);  // idempotent
  settle();
  EXPECT_EQ(calls_, std::vector<std::string>{"subscriptions"});
  EXPECT_EQ(backups, 1);

  // Two connected events without a disconnect: one delayed check, three seconds later.
  custom_ = {geoRow(4, clock_->current, false)};
  tasks.vpnStatusChanged(VpnStatus::connected);
  clock_->advance(std::chrono::milliseconds(1000));
  // This event comes 1000 ms into the delay. If it restarted the delay, the check would come at
  // 4000 ms instead of 3000.
  tasks.vpnStatusChanged(VpnStatus::connected);
  // Brings the time to 2999 ms, one short of the delay.
  clock_->advance(std::chrono::milliseconds(1999));
  settle();
  EXPECT_EQ(calls_.size(), 1u);
  clock_->advance(std::chrono::milliseconds(1));
  settle();
  // The delayed check runs with the VPN up, so it also updates the row that was never installed.
  // The first check had no connection and stopped at subscriptions.
  EXPECT_EQ(calls_, (std::vector<std::string>{"subscriptions", "subscriptions", "custom4"}));
  // Would bring out a second delayed check from the repeated connected event.
  clock_->advance(std::chrono::milliseconds(10'000));
  settle();
  EXPECT_EQ(calls_.size(), 3u);

  // A disconnect before the delay cancels the delayed check; the hour still ticks.
  tasks.vpnStatusChanged(VpnStatus::disconnected);
  tasks.vpnStatusChanged(VpnStatus::connected);
  // The disconnecting state is enough to cancel the delayed check; the final disconnected state is
  // not needed.
  tasks.vpnStatusChanged(VpnStatus::disconnecting);
  calls_.clear();
  // The clock stood at 13 seconds, so this span reaches one hourly tick and stays short of the
  // second. Row 4 is still due, and its absence shows that the tick ran without a connection.
  clock_->advance(BackgroundTaskService::kHourly);
  settle();
  EXPECT_EQ(calls_, std::vector<std::string>{"subscriptions"});

  tasks.dispose();
  calls_.clear();
  // Two more hourly ticks would fall in this span if the timer had survived dispose.
  clock_->advance(BackgroundTaskService::kHourly * 2);
  settle();
  EXPECT_TRUE(calls_.empty());
  EXPECT_FALSE(tasks.running());
}

TEST_F(SchedulerTest, TheNativeStatusStreamBringsTheRoutingDataCheckAfterConnecting) {
  // The service and the stream are declared before the tasks, which hold plain pointers to them,
  // so they are destroyed after them.
  DataUpdateService service(deps());
  AppBridgeListener stream;
  BackgroundTaskService::Dependencies background;
  background.clock = clock_;
  background.dataUpdates = &service;
  background.statusSource = &stream;
  BackgroundTaskService tasks(background);
  tasks.init(false);
  settleChecks(service);
  ASSERT_EQ(calls_, std::vector<std::string>{"subscriptions"});

  // A custom source never installed is due as soon as the VPN is up.
  custom_ = {geoRow(4, clock_->current, false)};
  stream.vpnStatusChanged(VpnStatus::connecting);
  stream.vpnStatusChanged(VpnStatus::connected);
  // The stream delivers in a later turn. Without this step the delay would not have started when
  // the clock moves, and the millisecond checks below would miss.
  settleChecks(service);
  EXPECT_TRUE(tasks.vpnConnected());
  // Stops one millisecond before the delay ends, so the next single millisecond must bring the
  // check.
  clock_->advance(BackgroundTaskService::kAfterConnect - std::chrono::milliseconds(1));
  settleChecks(service);
  EXPECT_EQ(calls_.size(), 1u);
  clock_->advance(std::chrono::milliseconds(1));
  settleChecks(service);
  EXPECT_EQ(calls_, (std::vector<std::string>{"subscriptions", "subscriptions", "custom4"}));

  stream.vpnStatusChanged(VpnStatus::disconnected);
  settleChecks(service);
  EXPECT_FALSE(tasks.vpnConnected());

  // After dispose the stream is no longer followed.
  tasks.dispose();
  // The tasks saw a disconnect before dispose, so had this event still reached them, vpnConnected
  // would turn true and a delayed check would follow.
  stream.vpnStatusChanged(VpnStatus::connected);
  settleChecks(service);
  clock_->advance(BackgroundTaskService::kAfterConnect);
  settleChecks(service);
  EXPECT_FALSE(tasks.vpnConnected());
  EXPECT_EQ(calls_.size(), 3u);
}

TEST_F(SchedulerTest, StoredSettingsReadByNameAndHours) {
  struct Case {
    const char* stored;
    AutoUpdateInterval subscriptionInterval;
    bool geoDataEnabled;
  };
  // The 48 reads as the same three days that an empty object gives, while 24.9 loses its fraction
  // and matches one day. Missing keys take their defaults, so geoDataEnabled stays true unless
  // stored as false.
  for (const Case& c :
       {Case{R"({"subscriptionInterval":48})", AutoUpdateInterval::threeDays, true},
        Case{R"({"subscriptionInterval":24.9,"geoDataEnabled":false})", AutoUpdateInterval::oneDay, false},
        Case{R"({"subscriptionInterval":168})", AutoUpdateInterval::oneWeek, true},
        Case{R"({})", AutoUpdateInterval::threeDays, true}}) {
    SCOPED_TRACE(c.stored);
    // Stores raw JSON instead of saving a state object, which allows values and gaps that a typed
    // save would not produce.
    runTask(preferences_.saveAutoUpdate(parseJson(c.stored)));
    AutoUpdateState state;
    runTask(state.readFromPreferences(preferences_));
    EXPECT_EQ(state.subscriptionInterval, c.subscriptionInterval);
    EXPECT_EQ(state.geoDataEnabled, c.geoDataEnabled);
  }

  AutoUpdateState saved;
  saved.geoDataInterval = AutoUpdateInterval::oneWeek;
  saved.subscriptionEnabled = false;
  runTask(saved.saveToPreferences(preferences_));
  // A fresh state takes the read, so equality with the saved one can come only from what was
  // stored.
  AutoUpdateState read;
  runTask(read.readFromPreferences(preferences_));
  EXPECT_EQ(read, saved);

  // A wrong type fails the read, and the run that made it logs and ends.
  runTask(preferences_.saveAutoUpdate(parseJson(R"({"geoDataEnabled":"yes"})")));
  AutoUpdateState broken;
  EXPECT_THROW(runTask(broken.readFromPreferences(preferences_)), FormatError);
  // The failed read leaves the state at its defaults, with no field half applied.
  EXPECT_EQ(broken, AutoUpdateState{});
  DataUpdateService service(deps());
  // The settings are read before any update, so not even subscriptions are refreshed. The error
  // stays inside the check, and the service is idle again afterwards.
  runTask(service.checkAndRun([] { return true; }, true));
  EXPECT_TRUE(calls_.empty());
  EXPECT_FALSE(service.running());
}

}  // namespace
}  // namespace tovik
