#include "main/application_services.h"

#include <gtest/gtest.h>

#include <QFile>
#include <atomic>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "main/composition_root.h"
#include "main/root_fixture.h"
#include "service/manager/service_manager.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using test::runTask;

const std::vector<std::string> kRootSteps{"secretProtector", "appHostApi", "bridgeAppApi", "launchAtLogin",
                                          "saveDialog",      "database",   "routingData"};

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

  ManagedServices recorded(CompositionRoot& root) {
    const ManagedServices real = applicationServices(root);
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

  std::vector<std::string> order_;
  std::atomic<int> protectorsMade_ = 0;
};

const std::vector<std::string> kStartOrder{
    "prepareStorage", "initNetClient", "installGeoData(fresh)", "ensureRuntime", "initCoordinator",
    "initNotifications", "initTray", "initWindow", "initLinks", "handleServicesReady",
    "startBackgroundTasks", "startLocalApi"};

TEST_F(ApplicationServicesTest, StartsOnceInOrderOverTheRootsStorage) {
  CompositionRoot root(countedParts(), listener_, messenger_, locations());
  ServiceManager manager(recorded(root));
  runTask(manager.serviceInit());
  EXPECT_EQ(order_, kStartOrder);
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

  CompositionRoot root(countedParts(), listener_, messenger_, locations());
  ServiceManager manager(recorded(root));
  EXPECT_THROW(runTask(manager.serviceInit()), FileSystemError);
  EXPECT_EQ(order_, (std::vector<std::string>{"prepareStorage", "showMainWindow"}));
  EXPECT_EQ(root.started().back(), "saveDialog");
  EXPECT_FALSE(manager.initialised());

  // The retry starts the manager over but the root only from the database on: nothing the root
  // set up is set up again, and the database is still new.
  ASSERT_TRUE(QFile::remove(dir_.file(QStringLiteral("support"))));
  order_.clear();
  runTask(manager.serviceInit());
  EXPECT_EQ(order_, kStartOrder);
  EXPECT_EQ(root.started(), kRootSteps);
  EXPECT_EQ(protectorsMade_, 1);
  EXPECT_TRUE(manager.initialised());
}

}  // namespace
}  // namespace tovik
