// Starting the services once and in order, surviving guarded failures, recovering from an
// unguarded one with a retry, and stopping in order.
#include "service/manager/service_manager.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <string>
#include <vector>

#include "core/async/completion.h"
#include "core/db/app_database.h"
#include "core/db/storage_preparation.h"
#include "core/errors/errors.h"
#include "core/interfaces/secret_protector.h"
#include "support/clear_secret_protector.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::runTask;

// Every step records its name; the steps named in `failing` throw.
struct Recorder {
  std::vector<std::string> calls;
  std::vector<std::string> failing;

  bool fails(const std::string& name) const { return std::find(failing.begin(), failing.end(), name) != failing.end(); }
  std::function<QCoro::Task<void>()> task(std::string name) {
    return [this, name]() -> QCoro::Task<void> {
      calls.push_back(name);
      if (fails(name)) throw StateError(name + " broke");
      co_return;
    };
  }
  std::function<void()> plain(std::string name) {
    return [this, name] {
      calls.push_back(name);
      if (fails(name)) throw StateError(name + " broke");
    };
  }

  ManagedServices services() {
    ManagedServices s;
    s.activateWidgets = task("widgets");
    s.prepareStorage = [this]() -> QCoro::Task<bool> {
      calls.push_back("storage");
      if (fails("storage")) throw SqliteError(14, "unable to open database file");
      co_return true;
    };
    s.initNetClient = task("netClient");
    s.installGeoData = [this](bool fresh) -> QCoro::Task<void> {
      calls.push_back(fresh ? "geoData(fresh)" : "geoData");
      if (fails("geoData")) throw StateError("geoData broke");
      co_return;
    };
    s.ensureRuntime = task("runtime");
    s.initCoordinator = task("coordinator");
    s.activateAutomation = task("automation");
    s.initNotifications = task("notifications");
    s.initTray = plain("tray");
    s.initWindow = task("window");
    s.initLinks = task("links");
    s.handleServicesReady = task("ready");
    s.startBackgroundTasks = plain("background");
    s.startLocalApi = task("localApi");
    s.startAutomaticPing = plain("ping");
    s.checkUpdate = task("update");
    s.showMainWindow = task("showWindow");
    s.stopLocalApi = plain("stopLocalApi");
    s.stopAutomaticPing = plain("stopPing");
    s.disposeTray = plain("disposeTray");
    s.disposeLinks = plain("disposeLinks");
    s.detachQuickActions = plain("detachQuickActions");
    s.disposeWindow = plain("disposeWindow");
    s.disposeBackgroundTasks = plain("disposeBackground");
    return s;
  }
};

const std::vector<std::string> kStartOrder = {
    "widgets", "storage", "netClient", "geoData(fresh)", "runtime",    "coordinator", "automation", "notifications",
    "tray",    "window",  "links",     "ready",          "background", "localApi",    "ping",       "update"};

TEST(ServiceManagerTest, StartsEveryServiceOnceInOrder) {
  Recorder recorder;
  ManagedServices services = recorder.services();
  // The database opens only when the test says so, so that a second caller comes during the start.
  auto gate = Completion::create();
  services.prepareStorage = [&recorder, gate]() -> QCoro::Task<bool> {
    recorder.calls.push_back("storage");
    co_await gate->wait();
    co_return true;
  };
  ServiceManager manager(std::move(services));
  auto first = manager.serviceInit();
  auto second = manager.serviceInit();
  EXPECT_TRUE(manager.starting());
  gate->set();
  runTask(std::move(first));
  runTask(std::move(second));
  EXPECT_EQ(recorder.calls, kStartOrder);
  EXPECT_TRUE(manager.initialised());
  // A call after the start returns at once.
  runTask(manager.serviceInit());
  EXPECT_EQ(recorder.calls.size(), kStartOrder.size());
}

TEST(ServiceManagerTest, AGuardedStepThatFailsIsLoggedAndTheStartGoesOn) {
  for (const std::string broken :
       {"netClient", "notifications", "tray", "window", "links", "ready", "localApi", "update"}) {
    SCOPED_TRACE(broken);
    Recorder recorder;
    recorder.failing = {broken};
    ServiceManager manager(recorder.services());
    EXPECT_NO_THROW(runTask(manager.serviceInit()));
    EXPECT_EQ(recorder.calls, kStartOrder);
    EXPECT_TRUE(manager.initialised());
  }
}

TEST(ServiceManagerTest, AnUnguardedFailureShowsTheWindowAndARetryStartsOver) {
  struct Case {
    std::string broken;
    std::size_t stepsRun;  // of kStartOrder, the failing one included
  };
  for (const Case& c :
       {Case{"storage", 2}, Case{"geoData", 4}, Case{"runtime", 5}, Case{"coordinator", 6}, Case{"background", 13}}) {
    SCOPED_TRACE(c.broken);
    Recorder recorder;
    recorder.failing = {c.broken};
    ServiceManager manager(recorder.services());
    test::LogCapture log;
    EXPECT_THROW(runTask(manager.serviceInit()), std::exception);
    // The window shows the failure; the log keeps it with its reason.
    const QStringList logged = log.linesWith(QStringLiteral("service start failed: "));
    ASSERT_EQ(logged.size(), 1);
    const std::string reason = c.broken == "storage" ? "unable to open database file" : c.broken + " broke";
    EXPECT_TRUE(logged[0].contains(QString::fromStdString(reason))) << logged[0].toStdString();
    std::vector<std::string> expected(kStartOrder.begin(), kStartOrder.begin() + c.stepsRun);
    expected.push_back("showWindow");
    EXPECT_EQ(recorder.calls, expected);
    EXPECT_FALSE(manager.initialised());
    EXPECT_FALSE(manager.starting());

    recorder.failing.clear();
    recorder.calls.clear();
    runTask(manager.serviceInit());
    EXPECT_EQ(recorder.calls, kStartOrder);
  }
}

TEST(ServiceManagerTest, StartFailuresAreLoggedWithoutTheSecretsOfAnAddress) {
  const std::string address = "https://user:pass@provider.test/sub?token=s3cret";
  for (const std::string broken : {"netClient", "coordinator"}) {
    SCOPED_TRACE(broken);
    Recorder recorder;
    ManagedServices services = recorder.services();
    auto failing = [address]() -> QCoro::Task<void> {
      throw StateError("cannot reach " + address);
      co_return;
    };
    (broken == "netClient" ? services.initNetClient : services.initCoordinator) = failing;
    ServiceManager manager(std::move(services));
    test::LogCapture log;
    try {
      runTask(manager.serviceInit());
    } catch (...) {
    }
    const QStringList logged = log.linesWith(QStringLiteral("cannot reach"));
    ASSERT_EQ(logged.size(), 1) << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(logged[0].contains(QStringLiteral("provider.test/sub?[redacted]"))) << logged[0].toStdString();
    EXPECT_FALSE(logged[0].contains(QStringLiteral("s3cret")));
    EXPECT_FALSE(logged[0].contains(QStringLiteral("pass")));
  }
}

TEST(ServiceManagerTest, AWindowThatCannotBeShownLeavesTheStartFailure) {
  Recorder recorder;
  recorder.failing = {"coordinator", "showWindow"};
  ServiceManager manager(recorder.services());
  try {
    runTask(manager.serviceInit());
    FAIL() << "the start should fail";
  } catch (const StateError& error) {
    EXPECT_STREQ(error.what(), "coordinator broke");
  }
}

TEST(ServiceManagerTest, DisposeStopsInOrderAndTheNextInitStartsAgain) {
  Recorder recorder;
  ServiceManager manager(recorder.services());
  runTask(manager.serviceInit());
  recorder.calls.clear();
  manager.serviceDispose();
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"stopLocalApi", "stopPing", "disposeTray", "disposeLinks",
                                                      "detachQuickActions", "disposeWindow", "disposeBackground"}));
  EXPECT_FALSE(manager.initialised());
  recorder.calls.clear();
  runTask(manager.serviceInit());
  EXPECT_EQ(recorder.calls, kStartOrder);
}

TEST(ServiceManagerTest, ServicesNotYetPluggedInAreSkipped) {
  Recorder recorder;
  ManagedServices services;
  services.prepareStorage = [&]() -> QCoro::Task<bool> {
    recorder.calls.push_back("storage");
    co_return false;
  };
  services.installGeoData = [&](bool fresh) -> QCoro::Task<void> {
    recorder.calls.push_back(fresh ? "geoData(fresh)" : "geoData");
    co_return;
  };
  ServiceManager manager(std::move(services));
  runTask(manager.serviceInit());
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"storage", "geoData"}));
  EXPECT_TRUE(manager.initialised());
  manager.serviceDispose();
}

void runSqlite(const QString& file, const char* script) {
  QProcess sqlite;
  sqlite.start(QStringLiteral("sqlite3"), {file, QString::fromUtf8(script)});
  ASSERT_TRUE(sqlite.waitForFinished());
  ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
}

// The real storage step: a database that cannot be opened fails the start; once the file is
// mended, the retry opens it anew.
TEST(ServiceManagerStorageTest, ADatabaseThatCannotBeOpenedFailsTheStartAndARetryOpensItAnew) {
  test::TempDir dir;
  setSecretProtector(std::make_shared<test::ClearSecretProtector>());
  AppDatabase::setDirectoryOverride(dir.path());
  StoragePreparation::forget();
  const QString file = dir.file(QStringLiteral("db.sqlite"));
  runSqlite(file, "CREATE TABLE t (a); PRAGMA user_version = 17;");

  Recorder recorder;
  ManagedServices services = recorder.services();
  services.prepareStorage = [] { return StoragePreparation::ensureReady(); };
  ServiceManager manager(std::move(services));
  EXPECT_THROW(runTask(manager.serviceInit()), StateError);
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"widgets", "showWindow"}));

  runSqlite(file, "DROP TABLE t; PRAGMA user_version = 0;");
  recorder.calls.clear();
  runTask(manager.serviceInit());
  EXPECT_TRUE(manager.initialised());
  // The file existed before this preparation: not a fresh start.
  EXPECT_EQ(recorder.calls.at(2), "geoData");

  runTask(AppDatabase::resetAfterOpenFailure());
  StoragePreparation::forget();
  AppDatabase::setDirectoryOverride(std::nullopt);
  setSecretProtector(nullptr);
}

}  // namespace
}  // namespace tovik
