#include "main/composition_root.h"

#include <gtest/gtest.h>

#include <QThread>
#include <stdexcept>

#include "core/bridge/native/app_bridge_listener.h"
#include "core/bridge/native/bridge_channels.h"
#include "core/desktop_startup/desktop_startup_platform.h"
#include "core/errors/errors.h"
#include "core/ffi/app_host_api.h"
#include "core/ffi/library/core_library_worker.h"
#include "core/ffi/vpn/desktop_core_vpn_api.h"
#include "core/tools/save_dialog.h"
#include "platform/secret_protector.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::runTask;

class PlainProtector final : public SecretProtector {
 public:
  QByteArray protect(const QByteArray& clear) override { return clear; }
  std::optional<QByteArray> unprotect(const QByteArray& bytes) override { return bytes; }
};

class FixedLaunchAtLogin final : public LaunchAtLoginAdapter {
 public:
  LaunchAtLoginStatus query() override { return {LaunchAtLoginState::disabled, std::nullopt}; }
  LaunchAtLoginStatus setEnabled(bool) override { return query(); }
};

class NoSaveDialog final : public SaveDialog {
 public:
  QCoro::Task<std::optional<QString>> chooseSavePath(QString, std::optional<QString>) override {
    co_return std::nullopt;
  }
};

const std::string kStatusChannel = bridgeChannelName("BridgeAppApi", "vpnStatusChanged");

class CompositionRootTest : public ::testing::Test {
 protected:
  PlatformParts parts(std::function<QCoro::Task<bool>()> prepareStorage) {
    PlatformParts parts;
    parts.makeSecretProtector = [this] {
      protectorThread_ = QThread::currentThread();
      return std::make_shared<PlainProtector>();
    };
    parts.makeVpnApi = [](const QString&) { return std::unique_ptr<DesktopCoreVpnApi>(); };
    parts.makeLaunchAtLogin = [] { return std::make_shared<FixedLaunchAtLogin>(); };
    parts.makeSaveDialog = [] { return std::make_shared<NoSaveDialog>(); };
    parts.coreLibraryWorker = std::make_shared<CoreLibraryWorker>(dir_.file(QStringLiteral("absent.so")));
    parts.tunFilesDirSource = [path = dir_.path()]() -> QCoro::Task<QString> { co_return path; };
    parts.prepareStorage = std::move(prepareStorage);
    return parts;
  }

  void expectTakenDown() {
    EXPECT_THROW(secretProtector(), StateError);
    EXPECT_FALSE(messenger_.hasHandler(kStatusChannel));
    EXPECT_THROW(DesktopStartupPlatform::instance().queryLaunchAtLogin(), StateError);
    EXPECT_THROW(runTask(defaultSaveDialog()->chooseSavePath(QStringLiteral("x"), std::nullopt)), StateError);
  }

  test::TempDir dir_;
  AppBridgeListener listener_;
  BinaryMessenger messenger_;
  QThread* protectorThread_ = nullptr;
};

TEST_F(CompositionRootTest, StartsInDependencyOrderAndTakesDownInReverse) {
  {
    CompositionRoot root(parts([]() -> QCoro::Task<bool> { co_return true; }), listener_, messenger_);
    EXPECT_TRUE(runTask(root.start()));
    EXPECT_EQ(root.started(), (std::vector<std::string>{"secretProtector", "appHostApi", "bridgeAppApi",
                                                        "launchAtLogin", "saveDialog", "database"}));
    // The keyring lookup happens off the UI thread.
    ASSERT_NE(protectorThread_, nullptr);
    EXPECT_NE(protectorThread_, QThread::currentThread());
    EXPECT_EQ(secretProtector().protect("a"), "a");
    EXPECT_TRUE(messenger_.hasHandler(kStatusChannel));
    EXPECT_EQ(AppHostApi::instance().tunFilesDir(), dir_.path());
    EXPECT_FALSE(runTask(AppHostApi::instance().usesSystemExtension()));
    EXPECT_EQ(DesktopStartupPlatform::instance().queryLaunchAtLogin().state, LaunchAtLoginState::disabled);
  }
  expectTakenDown();
}

TEST_F(CompositionRootTest, AFailedStepLeavesTheEarlierOnesToTheDestructor) {
  {
    CompositionRoot root(parts([]() -> QCoro::Task<bool> {
                           throw SqliteError(14, "unable to open database file");
                           co_return false;
                         }),
                         listener_, messenger_);
    EXPECT_THROW(runTask(root.start()), SqliteError);
    EXPECT_EQ(root.started().back(), "saveDialog");
    EXPECT_TRUE(messenger_.hasHandler(kStatusChannel));
  }
  expectTakenDown();
}

TEST(CompositionRootParts, AMissingPlatformPartIsRefused) {
  AppBridgeListener listener;
  BinaryMessenger messenger;
  EXPECT_THROW(CompositionRoot(PlatformParts{}, listener, messenger), ArgumentError);
}

}  // namespace
}  // namespace tovik
