#include "main/composition_root.h"
#include "main/root_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>
#include <stdexcept>

#include "core/bridge/native/app_bridge_listener.h"
#include "core/bridge/native/bridge_channels.h"
#include "core/db/app_database.h"
#include "core/db/geo_data_dao.h"
#include "core/desktop_startup/desktop_startup_platform.h"
#include "core/errors/errors.h"
#include "core/ffi/app_host_api.h"
#include "core/ffi/library/core_library_worker.h"
#include "core/ffi/vpn/desktop_core_vpn_api.h"
#include "core/interfaces/secret_protector.h"
#include "core/tools/save_dialog.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/geodata/geodata_fixture.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace tovik {
namespace {

using test::runTask;

using test::kStatusChannel;

class CompositionRootTest : public test::RootFixture {};

TEST_F(CompositionRootTest, StartsInDependencyOrderAndTakesDownInReverse) {
  AppDatabase* owned = nullptr;
  {
    CompositionRoot root(parts(), listener_, messenger_, desktopStartup_, locations());
    EXPECT_THROW(root.database(), StateError);
    EXPECT_TRUE(runTask(root.start()));
    EXPECT_EQ(root.started(), (std::vector<std::string>{"secretProtector", "appHostApi", "bridgeAppApi",
                                                        "launchAtLogin", "saveDialog", "database", "routingData"}));
    // The keyring lookup happens off the UI thread.
    ASSERT_NE(protectorThread_, nullptr);
    EXPECT_NE(protectorThread_, QThread::currentThread());
    EXPECT_EQ(secretProtector().protect("a"), "a");
    EXPECT_TRUE(messenger_.hasHandler(kStatusChannel));
    EXPECT_EQ(AppHostApi::instance().tunFilesDir(), dir_.file(QStringLiteral("vpn")));
    EXPECT_FALSE(runTask(AppHostApi::instance().usesSystemExtension()));
    EXPECT_EQ(desktopStartup_.queryLaunchAtLogin().state, LaunchAtLoginState::disabled);
    // The database is the root's, in its folder, and the default routing data is installed in it.
    owned = &root.database();
    EXPECT_EQ(owned, &AppDatabase::instance());
    EXPECT_EQ(owned->file(), dir_.file(QStringLiteral("support/db.sqlite")));
    EXPECT_EQ(&root.routingData(), &GeoDataService::instance());
    EXPECT_TRUE(root.routingData().ensured());
    GeoDataDao dao(root.database());
    EXPECT_EQ(runTask(dao.allSources()).size(), 2u);
  }
  expectTakenDown();
  // The database is closed; a reference kept past the root fails instead of touching the file.
  EXPECT_THROW(runTask(owned->select(QStringLiteral("SELECT 1"))), StateError);
  EXPECT_NE(&AppDatabase::instance(), owned);

  // A second root on the same folders opens the existing database.
  CompositionRoot again(parts(), listener_, messenger_, desktopStartup_, locations());
  EXPECT_FALSE(runTask(again.start()));
}

TEST_F(CompositionRootTest, AFailedStepLeavesTheEarlierOnesToTheDestructor) {
  // A file where the database folder should be: the database cannot be opened.
  QFile blocker(dir_.file(QStringLiteral("support")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  {
    CompositionRoot root(parts(), listener_, messenger_, desktopStartup_, locations());
    EXPECT_THROW(runTask(root.start()), FileSystemError);
    EXPECT_EQ(root.started().back(), "saveDialog");
    EXPECT_THROW(root.routingData(), StateError);
    EXPECT_TRUE(messenger_.hasHandler(kStatusChannel));
  }
  expectTakenDown();
  // Nothing of the failed start is kept: with the folder free, a new root starts.
  ASSERT_TRUE(QFile::remove(dir_.file(QStringLiteral("support"))));
  CompositionRoot again(parts(), listener_, messenger_, desktopStartup_, locations());
  EXPECT_TRUE(runTask(again.start()));
}

TEST(CompositionRootParts, AMissingPlatformPartIsRefused) {
  AppBridgeListener listener;
  BinaryMessenger messenger;
  DesktopStartupPlatform desktopStartup;
  EXPECT_THROW(CompositionRoot(PlatformParts{}, listener, messenger, desktopStartup), ArgumentError);
}

}  // namespace
}  // namespace tovik
