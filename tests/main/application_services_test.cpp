#include "main/application_services.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <atomic>
#include <string>
#include <vector>

#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/db/sqlite_connection.h"
#include "core/errors/errors.h"
#include "main/app_services.h"
#include "main/composition_root.h"
#include "main/root_fixture.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/manager/service_manager.h"
#include "core/preferences/preferences_key.h"
#include "service/launch/startup/app_startup_service.h"
#include "service/servers/outbound/outbound_rows.h"
#include "service/shared/ping/ping_service.h"
#include "service/shared/menu/tray/tray_service.h"
#include "support/run_task.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

using test::runTask;

const std::vector<std::string> kRootSteps{"secretProtector", "appHostApi", "bridgeAppApi", "launchAtLogin",
                                          "saveDialog",      "database",   "routingData"};

const std::vector<std::string> kStartOrder{"prepareStorage",
                                           "initNetClient",
                                           "installGeoData(fresh)",
                                           "ensureRuntime",
                                           "initCoordinator",
                                           "initNotifications",
                                           "initTray",
                                           "initWindow",
                                           "initLinks",
                                           "handleServicesReady",
                                           "startBackgroundTasks",
                                           "startLocalApi"};

// The manager over the application's real storage and routing-data steps (the composition
// root's) with every later step recorded in place of its service.
class ApplicationServicesTest : public test::RootFixture {
 protected:
  PlatformParts countedParts() {
    PlatformParts counted = parts();
    counted.makeSecretProtector = [this, make = counted.makeSecretProtector] {
      ++protectorsMade_;
      return make();
    };
    return counted;
  }

  // The application's services over the fixture's folders and messenger.
  AppServicesOptions options() {
    AppServicesOptions made;
    made.platform = countedParts();
    made.locations = locations();
    made.preferencesFile = dir_.file(QStringLiteral("preferences.json"));
    made.messenger = &messenger_;
    return made;
  }

  ManagedServices recorded(AppServices& app) {
    const ManagedServices real = applicationServices(app);
    ManagedServices services;
    services.prepareStorage = [this, step = real.prepareStorage]() -> QCoro::Task<bool> {
      order_.push_back("prepareStorage");
      const bool created = co_await step();
      co_return created;
    };
    services.installGeoData = [this, step = real.installGeoData](bool fresh) -> QCoro::Task<void> {
      order_.push_back(fresh ? "installGeoData(fresh)" : "installGeoData");
      co_await step(fresh);
    };
    auto step = [this](const char* name) {
      return [this, name]() -> QCoro::Task<void> {
        order_.push_back(name);
        co_return;
      };
    };
    services.initNetClient = step("initNetClient");
    services.ensureRuntime = step("ensureRuntime");
    services.initCoordinator = step("initCoordinator");
    services.initNotifications = step("initNotifications");
    services.initTray = [this] { order_.push_back("initTray"); };
    services.initWindow = step("initWindow");
    services.initLinks = step("initLinks");
    services.handleServicesReady = step("handleServicesReady");
    services.startBackgroundTasks = [this] { order_.push_back("startBackgroundTasks"); };
    services.startLocalApi = step("startLocalApi");
    services.showMainWindow = step("showMainWindow");
    return services;
  }

  // A start over a database that cannot be opened: the storage step fails, the window is shown,
  // and the root has set up everything before the database.
  void expectStartStoppedAtTheDatabase(ServiceManager& manager, CompositionRoot& root) {
    EXPECT_THROW(runTask(manager.serviceInit()), FileSystemError);
    EXPECT_EQ(order_, (std::vector<std::string>{"prepareStorage", "showMainWindow"}));
    EXPECT_EQ(root.started().back(), "saveDialog");
  }

  // A start that runs every step over a new database, with the root set up once.
  void expectWholeStart(ServiceManager& manager, CompositionRoot& root) {
    runTask(manager.serviceInit());
    EXPECT_EQ(order_, kStartOrder);
    EXPECT_EQ(root.started(), kRootSteps);
    EXPECT_EQ(protectorsMade_, 1);
  }

  std::vector<std::string> order_;
  std::atomic<int> protectorsMade_ = 0;
};


TEST_F(ApplicationServicesTest, StartsOnceInOrderOverTheRootsStorage) {
  AppServices app(options());
  CompositionRoot& root = app.root();
  EXPECT_THROW(app.coordinator(), StateError);
  ServiceManager manager(recorded(app));
  runTask(manager.serviceInit());
  EXPECT_EQ(order_, kStartOrder);
  // The routing-data step built the data services over the root's storage.
  EXPECT_TRUE(app.dataServicesBuilt());
  EXPECT_EQ(&ConnectionCoordinator::instance(), &app.coordinator());
  EXPECT_EQ(root.started(), kRootSteps);
  EXPECT_TRUE(root.routingData().ensured());

  // Started: a second start runs nothing, neither the manager's steps nor the root's.
  runTask(manager.serviceInit());
  EXPECT_EQ(order_, kStartOrder);
  EXPECT_EQ(root.started(), kRootSteps);
  EXPECT_EQ(protectorsMade_, 1);
}

TEST_F(ApplicationServicesTest, AFailedDatabaseOpenIsRetriedFromWhereItStopped) {
  // A file where the database folder should be: the database cannot be opened.
  QFile blocker(dir_.file(QStringLiteral("support")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  AppServices app(options());
  CompositionRoot& root = app.root();
  ServiceManager manager(recorded(app));
  expectStartStoppedAtTheDatabase(manager, root);
  EXPECT_FALSE(app.dataServicesBuilt());
  EXPECT_FALSE(manager.initialised());

  // The retry starts the manager over but the root only from the database on: nothing the root
  // set up is set up again, and the database is still new.
  ASSERT_TRUE(QFile::remove(dir_.file(QStringLiteral("support"))));
  order_.clear();
  expectWholeStart(manager, root);
  EXPECT_TRUE(manager.initialised());
}

// The program begins its storage before the window is built; the start's storage step takes
// that run over, whether it is still running, has ended or has failed, and nothing of the root
// is set up twice.
TEST_F(ApplicationServicesTest, StorageBegunBeforeTheStartIsTakenOverByItsFirstStep) {
  struct Case {
    const char* name;
    bool databaseBlocked;
    bool waitForTheRun;
  };
  const Case cases[] = {
      {"taken over while it runs", false, false},
      {"taken over once it has ended", false, true},
      {"its failure is the start's, and the retry resumes", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a database.
    QDir(dir_.file(QStringLiteral("support"))).removeRecursively();
    protectorsMade_ = 0;
    order_.clear();
    QFile blocker(dir_.file(QStringLiteral("support")));
    if (c.databaseBlocked) {
      ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
      blocker.close();
    }
    AppServices app(options());
    CompositionRoot& root = app.root();
    root.beginPrepareStorage();
    if (c.waitForTheRun) {
      ASSERT_TRUE(test::waitUntil([&root] { return root.started().size() >= 6; }));
    }
    ServiceManager manager(recorded(app));
    if (c.databaseBlocked) {
      expectStartStoppedAtTheDatabase(manager, root);
      ASSERT_TRUE(QFile::remove(dir_.file(QStringLiteral("support"))));
      order_.clear();
    }
    // The database was new to this start, whichever run opened it.
    expectWholeStart(manager, root);
  }
}

TEST_F(ApplicationServicesTest, TheOwnerInstallsItsServicesAndTakesThemAway) {
  {
    AppServices app(options());
    EXPECT_EQ(&PreferencesKey::instance(), &app.preferences());
    EXPECT_EQ(&AppStartupService::instance(), &app.startup());
    runTask(app.root().start());
    app.buildDataServices();
    ConnectionCoordinator* coordinator = &app.coordinator();
    app.buildDataServices();  // once only
    EXPECT_EQ(&app.coordinator(), coordinator);
    EXPECT_EQ(&TrayService::instance(), &app.tray());
  }
  // Nothing is made again on a later request: the services went with their owner.
  EXPECT_THROW(ConnectionCoordinator::instance(), StateError);
  EXPECT_THROW(TrayService::instance(), StateError);
  EXPECT_THROW(PreferencesKey::instance(), StateError);
  EXPECT_THROW(AppStartupService::instance(), StateError);
  expectTakenDown();
}

// The start's test of every server writes each result back; the pages those writes bring into
// the database's cache go back once the test ends, and every row reads the same afterwards.
TEST_F(ApplicationServicesTest, TheStartsTestGivesTheDatabaseCacheBackOnceItsResultsAreWritten) {
  AppServices app(options());
  runTask(app.root().start());
  app.buildDataServices();
  AppDatabase& db = app.database();
  // Servers on a loopback port nothing listens on: each test fails quickly and is written.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const int port = closed.serverPort();
  closed.close();
  std::vector<CoreConfigCompanion> rows;
  for (int i = 0; i < 400; ++i) {
    const Json outbound{
        {"protocol", "trojan"},
        {"tag", "s" + std::to_string(i)},
        {"settings", {{"servers", {{{"address", "127.0.0.1"}, {"port", port}, {"password", std::string(400, 'p')}}}}}}};
    const CoreConfigCompanion companion = outboundCompanion(outbound);
    auto row =
        CoreConfigCompanion::insert(*companion.name, QStringLiteral("outbound"), *companion.tags, kDelayNotTested, 0);
    row.data = *companion.data;
    rows.push_back(std::move(row));
  }
  runTask(CoreConfigDao(db).insertRows(std::move(rows)));
  const std::vector<std::int64_t> ids = runTask(CoreConfigDao(db).activeServerIds());
  const std::vector<CoreConfigData> before = runTask(CoreConfigDao(db).activeServerRowsByIds(ids));
  ASSERT_EQ(before.size(), 400u);

  const ManagedServices services = applicationServices(app);
  services.startAutomaticPing();
  ASSERT_TRUE(test::waitUntil([&] { return app.ping().idle(); }, std::chrono::seconds(120)));
  // The release was queued on the database's one worker before the test called itself idle: a
  // job after it finds nothing left in the cache to give back.
  const std::int64_t left =
      runTask(db.readJob([](SqliteConnection& connection) { return connection.releaseCacheMemory(); }));
  EXPECT_EQ(left, 0) << "the results' pages were given back";

  const std::vector<CoreConfigData> after = runTask(CoreConfigDao(db).activeServerRowsByIds(ids));
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_NE(after[i].delay, kDelayNotTested) << "every server's result was written";
    CoreConfigData expected = before[i];
    expected.delay = after[i].delay;
    EXPECT_EQ(after[i], expected) << "row " << i << " reads the same apart from its result";
  }
  services.stopAutomaticPing();
}

}  // namespace
}  // namespace tovik
