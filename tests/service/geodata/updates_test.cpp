// Updates of the default and custom routing data, downloaded from a real HTTPS server.

#include <gtest/gtest.h>

#include "core/async/delay.h"
#include "core/errors/failure_details.h"
#include "support/full_disk.h"
#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "geodata_server_fixture.h"

namespace tovik::test {
namespace {

// Drives updates of default and custom sources through the service and then compares three things:
// the database rows, the published files and the stage directories left behind. A test points a
// default address at the test server through redirects_ or adds a row with a served address, then
// runs the service's task to its end. Tests about overlap start several tasks inside one coroutine
// before awaiting them. Whoever pauses the service for data clearing must resume it before further
// updates can run.
class UpdatesTest : public GeoDataServerFixture {
 public:
  void SetUp() override {
    GeoDataServerFixture::SetUp();
    // A skip in the base SetUp only leaves that function, so this one has to stop as well before
    // it uses what the base did not set up.
    if (IsSkipped()) return;
    writeSmallAssets();
    ensure();
  }

  // An exception_ptr can be read only by throwing it again. The pointer must not be null, and an
  // exception not derived from std::exception passes through.
  static std::string messageOf(std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  // A source not yet installed whose server sends one byte a second; the server's log is emptied.
  std::int64_t addTricklingRow() {
    GeoDataCompanion source =
        GeoDataCompanion::insert(QStringLiteral("slow"), QStringLiteral("domain"), server_.url(QStringLiteral("/drip")),
                                 QDateTime::fromSecsSinceEpoch(1), 0, 0);
    source.installed = false;
    const std::int64_t id = run(dao().insertRow(source));
    // Tests using this row take the first logged request as the sign that its download has begun,
    // so earlier requests must be gone by then.
    server_.takeLog();
    return id;
  }

  // Requests the server received for a path starting with /file, by the served file's name.
  int downloadsOf(const QString& name) {
    int count = 0;
    // The name may follow a plain slash or an encoded one. The condition adds 0 or 1, so a request
    // that matches both ways still counts once.
    for (const auto& request : log_) count += request.path.contains("%2F" + name) || request.path.contains("/" + name);
    return count;
  }
  // Reading the server's log empties it, so the entries are collected in log_. Counts therefore
  // add up over several runs until a test clears log_.
  void takeLog() {
    const auto more = server_.takeLog();
    log_.insert(log_.end(), more.begin(), more.end());
  }
  std::vector<LoggedRequest> log_;
};

TEST_F(UpdatesTest, DefaultsArePublishedTogetherOrNotAtAll) {
  const auto before = datContents();
  const auto rowsBefore = rows();
  // geosite fails after geoip was downloaded: nothing changes.
  redirects_[kDefaultGeoDataSources[0].url()] = serve("geoip.dat", geoListBytes({{"A", 1}, {"B", 1}, {"C", 1}}));
  redirects_[kDefaultGeoDataSources[1].url()] = server_.url("/status/404");
  EXPECT_EQ(failureOf<AppFailure>([&] { run(service_->updateDefaults()); }), "httpStatus: HTTP 404");
  EXPECT_EQ(datContents(), before);
  EXPECT_EQ(rows(), rowsBefore);
  EXPECT_TRUE(stages().isEmpty()) << stages().join(',').toStdString();

  serveDefaults(geoListBytes({{"A", 1}, {"B", 1}, {"C", 1}}), geoListBytes({{"D", 7}}));
  run(service_->updateDefaults());
  // Row -1 is geoip and row -2 is geosite. Three codes give a categoryCount of 3, and the single
  // code D brings its 7 rules into ruleCount.
  EXPECT_EQ(row(-1)->categoryCount, 3);
  EXPECT_EQ(row(-2)->ruleCount, 7);
  EXPECT_EQ(row(-1)->url, kDefaultGeoDataSources[0].url());  // the stored address is kept
  EXPECT_EQ(GeoDataService::readIndex(dat("geosite.json")).ruleCount, 7);
  EXPECT_TRUE(stages().isEmpty());
}

TEST_F(UpdatesTest, PendingCustomRowBecomesInstalled) {
  const std::int64_t id = addServedRow("mine", {{"X", 2}, {"Y", 3}}, false);
  // One second of slack, so that a stored time cut to whole seconds still counts as not before the
  // start.
  const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
  run(service_->updateCustom(*row(id)));
  const auto updated = row(id);
  EXPECT_TRUE(updated->installed);
  EXPECT_EQ(updated->categoryCount, 2);
  EXPECT_EQ(updated->ruleCount, 5);
  EXPECT_GE(updated->timestamp, start);
  EXPECT_TRUE(QFileInfo(dat("mine.dat")).isFile());
  EXPECT_EQ(GeoDataService::readIndex(dat("mine.json")).ruleCount, 5);
  EXPECT_TRUE(stages().isEmpty());

  // A default row is refused here, because updating it alone would break the rule that both
  // defaults are published together.
  EXPECT_EQ(failureOf<StateError>([&] { run(service_->updateCustom(*row(-1))); }),
            "Default routing data updates together");
}

TEST_F(UpdatesTest, RowChangedDuringDownloadKeepsOldState) {
  const std::int64_t id = addServedRow("mine", {{"X", 2}});
  writeFile(dat("mine.dat"), "old");
  // The snapshot is taken before the row changes and is what the update gets. The update has to
  // notice that the stored row no longer equals it, and must then leave the old file, the absent
  // index and the changed row as they are.
  const GeoDataData seen = *row(id);
  GeoDataData renamed = seen;
  renamed.type = QStringLiteral("ip");
  run(dao().updateRow(renamed));
  EXPECT_EQ(failureOf<StateError>([&] { run(service_->updateCustom(seen)); }),
            "Routing data source changed during update");
  EXPECT_EQ(readFile(dat("mine.dat")), "old");
  EXPECT_FALSE(QFileInfo::exists(dat("mine.json")));
  EXPECT_EQ(*row(id), renamed);
  EXPECT_TRUE(stages().isEmpty());
}

TEST_F(UpdatesTest, ConcurrentUpdatesOfOneRow) {
  const std::int64_t id = addServedRow("mine", {{"X", 2}});
  const GeoDataData seen = *row(id);
  std::vector<std::string> outcomes;
  // The captures live in the lambda object, not in the coroutine's frame, so the lambda is kept in
  // a named variable that outlives the run.
  auto both = [&]() -> QCoro::Task<void> {
    // QCoro tasks start running when they are created, so both updates are under way, with the
    // same snapshot, before the first is awaited. The one that publishes first changes the row,
    // and the other then finds its snapshot out of date.
    QCoro::Task<void> first = service_->updateCustom(seen);
    QCoro::Task<void> second = service_->updateCustom(seen);
    // Each task is awaited in its own try block, so a failure of the first does not skip the
    // second.
    for (QCoro::Task<void>* task : {&first, &second}) {
      try {
        co_await std::move(*task);
        outcomes.push_back("ok");
      } catch (const StateError& error) {
        outcomes.push_back(error.what());
      }
    }
  };
  run(both());
  // Either update may win, so the order of outcomes is not fixed. Sorting puts the message first,
  // since "R" comes before "o" in ASCII.
  std::sort(outcomes.begin(), outcomes.end());
  EXPECT_EQ(outcomes, (std::vector<std::string>{"Routing data source changed during update", "ok"}));
  EXPECT_EQ(row(id)->ruleCount, 2);
  EXPECT_TRUE(stages().isEmpty());
}

// A call made while a run is in progress joins that run and gets the same failures. The source
// answering 500 appears in them under its row id and does not stop the defaults or the good row
// from being updated.
TEST_F(UpdatesTest, ConcurrentUpdateAllShareOneRun) {
  serveDefaults(geoListBytes({{"A", 1}}), geoListBytes({{"B", 2}}));
  const std::int64_t good = addServedRow("good", {{"X", 2}});
  GeoDataCompanion bad =
      GeoDataCompanion::insert("bad", "domain", server_.url("/status/500"), QDateTime::fromSecsSinceEpoch(1), 1, 1);
  const std::int64_t badId = run(dao().insertRow(bad));
  // Requests made so far are taken from the server and thrown away, so the counts below start at
  // zero.
  takeLog();
  log_.clear();

  std::vector<GeoDataService::UpdateFailures> results;
  auto twice = [&]() -> QCoro::Task<void> {
    QCoro::Task<GeoDataService::UpdateFailures> first = service_->updateAll();
    QCoro::Task<GeoDataService::UpdateFailures> second = service_->updateAll();
    results.push_back(co_await std::move(first));
    results.push_back(co_await std::move(second));
  };
  run(twice());
  ASSERT_EQ(results.size(), 2u);
  for (const auto& failures : results) {
    ASSERT_EQ(failures.size(), 1u);
    ASSERT_TRUE(failures.count(badId));
    EXPECT_EQ(messageOf(failures.at(badId)), "httpStatus: HTTP 500");
  }
  // One run: every source was fetched once.
  takeLog();
  EXPECT_EQ(downloadsOf("geoip.dat"), 1);
  EXPECT_EQ(downloadsOf("good.dat"), 1);
  EXPECT_EQ(row(good)->ruleCount, 2);
  EXPECT_EQ(row(-2)->ruleCount, 2);

  // A call after the run has ended starts a new one.
  run(service_->updateAll());
  takeLog();
  // log_ still holds the request of the first run, so 2 means exactly one more fetch.
  EXPECT_EQ(downloadsOf("geoip.dat"), 2);
}

// The defaults fail as one unit: a single entry under -1, and none under -2, although two files
// belong to the update.
TEST_F(UpdatesTest, DefaultFailureIsKeyedMinusOne) {
  redirects_[kDefaultGeoDataSources[0].url()] = server_.url("/empty");
  const auto failures = run(service_->updateAll());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(messageOf(failures.at(-1)), "Geodata file is empty");
}

// A source that sends one byte a second: clearing (and a restore, which pauses the same way)
// must not wait for its download, which the pause ends at once.
TEST_F(UpdatesTest, DataClearingEndsATricklingDownloadAtOnce) {
  const std::int64_t id = addTricklingRow();
  std::string outcome;
  auto race = [&]() -> QCoro::Task<void> {
    QCoro::Task<void> update = service_->updateCustom(*row(id));
    // The download is under way once the server has been asked.
    while (server_.takeLog().empty()) co_await delay(std::chrono::milliseconds(50));
    // The pause starts while the update is still unfinished and is awaited only after it. Awaiting
    // the update in between shows how the pause ended it.
    QCoro::Task<void> pause = service_->pauseForDataClear();
    try {
      co_await std::move(update);
      outcome = "ok";
    } catch (const HttpClientError& error) {
      // The kind "cancel" tells a download ended by the pause from one that ran into a timeout or
      // a network error.
      outcome = httpClientErrorKindName(error.kind());
    }
    co_await std::move(pause);
  };
  run(race());
  service_->resumeAfterDataClear();
  EXPECT_EQ(outcome, "cancel");
  EXPECT_FALSE(row(id)->installed);
}

// The start-up clean-up removes the stages a crash left, never one that a running download of
// this process still writes into.
TEST_F(UpdatesTest, ARunningDownloadKeepsItsStageThroughTheStartUpCleanUp) {
  const std::int64_t id = addTricklingRow();
  // The stage names begin with a dot, so QDir::Hidden is needed for them to be listed at all.
  const auto downloadStages = [this] {
    return QDir(stagesParent())
        .entryList({QStringLiteral(".velmora-geodata-download-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
  };
  QStringList during;
  auto race = [&]() -> QCoro::Task<void> {
    QCoro::Task<void> update = service_->updateCustom(*row(id));
    while (server_.takeLog().empty()) co_await delay(std::chrono::milliseconds(50));
    co_await service_->ensureInstalled(true);
    // Taken after the clean-up and before the pause. Later the cancelled update removes its own
    // stage, and the list would be empty for another reason.
    during = downloadStages();
    QCoro::Task<void> pause = service_->pauseForDataClear();
    try {
      co_await std::move(update);
    } catch (const HttpClientError&) {
    }
    co_await std::move(pause);
  };
  run(race());
  service_->resumeAfterDataClear();
  EXPECT_EQ(during.size(), 1);
  EXPECT_TRUE(downloadStages().isEmpty()) << "the cancelled update drops its stage itself";
}

// The download of an update finds the disk full: the failure says so, and names no path (the
// stage it wrote into is the application's own).
TEST_F(UpdatesTest, ADownloadOnAFullDiskSaysSoWithoutAPath) {
  const std::int64_t id = addServedRow("mine", {{"X", 2000}}, false);
  FullDisk disk(256 * 1024, stagesParent());
  if (disk.unavailable()) GTEST_SKIP() << disk.unavailable()->toStdString();
  // The disk is filled only once the row exists, so the update is the step that runs out of space.
  disk.fill();
  std::exception_ptr failure;
  try {
    run(service_->updateCustom(*row(id)));
  } catch (...) {
    // The exception is kept rather than checked here, since both helpers below take an
    // exception_ptr. A null pointer, meaning the update succeeded, ends the test before they are
    // called.
    failure = std::current_exception();
  }
  ASSERT_TRUE(failure);
  EXPECT_TRUE(isDiskFull(failure)) << failureDetails(failure);
  // Comparing the whole text, not a part of it, is what shows that no path was added.
  EXPECT_EQ(failureDetails(failure), "The disk is full");
  EXPECT_FALSE(row(id)->installed);
  EXPECT_TRUE(stages().isEmpty()) << "the failed download leaves no stage behind";
}

TEST_F(UpdatesTest, DataClearingRefusesAndCancels) {
  run(service_->pauseForDataClear());
  EXPECT_EQ(failureOf<StateError>([&] { run(service_->updateAll()); }), "Data clearing is in progress");
  EXPECT_EQ(failureOf<StateError>([&] { run(service_->updateDefaults()); }), "Data clearing is in progress");
  service_->resumeAfterDataClear();

  // Clearing starts while the run updates the defaults: the run stops before the custom rows.
  serveDefaults(geoListBytes({{"A", 1}}), geoListBytes({{"B", 2}}));
  const std::int64_t id = addServedRow("mine", {{"X", 2}}, false);
  std::string outcome;
  auto race = [&]() -> QCoro::Task<void> {
    QCoro::Task<GeoDataService::UpdateFailures> all = service_->updateAll();
    // The pause begins right after the run has started, without waiting for a request. The run
    // then ends as an AppFailure with the code "cancelled", unlike the single update above, which
    // reports the cut-off download's own HttpClientError. The custom row stays pending.
    QCoro::Task<void> pause = service_->pauseForDataClear();
    try {
      co_await std::move(all);
      outcome = "ok";
    } catch (const AppFailure& failure) {
      outcome = failure.code();
    }
    co_await std::move(pause);
  };
  run(race());
  service_->resumeAfterDataClear();
  EXPECT_EQ(outcome, "cancelled");
  EXPECT_FALSE(row(id)->installed);
}

}  // namespace
}  // namespace tovik::test
