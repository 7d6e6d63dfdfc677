/*
 * Gives tests everything a CompositionRoot takes, with doubles where a desktop session would
 * otherwise be involved. SetUp writes the asset files first; a test then passes parts(), the
 * fixture's listener, messenger and desktop startup objects, and locations() to a root it creates
 * itself. Those objects belong to the fixture and outlive a root local to the test body, so
 * expectTakenDown() can inspect them once that root is destroyed.
 */
#pragma once

// A composition root's surroundings for tests: plain platform parts, a temporary folder for the
// database and the VPN data, and small default routing data beside it.

#include <gtest/gtest.h>

#include "main/composition_root.h"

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
#include "support/clear_secret_protector.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace tovik::test {

class FixedLaunchAtLogin final : public LaunchAtLoginAdapter {
 public:
  LaunchAtLoginStatus query() override { return {LaunchAtLoginState::disabled, std::nullopt}; }
  // The requested value is ignored: even after setEnabled(true) the state stays disabled.
  LaunchAtLoginStatus setEnabled(bool) override { return query(); }
};

class NoSaveDialog final : public SaveDialog {
 public:
  QCoro::Task<std::optional<QString>> chooseSavePath(QString, std::optional<QString>) override {
    co_return std::nullopt;
  }
};

const std::string kStatusChannel = bridgeChannelName("BridgeAppApi", "vpnStatusChanged");

class RootFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Small default routing data, counted by the built core library.
    QDir().mkpath(assets());
    writeAsset("geoip.dat", geoListBytes({{"CN", 3}}));
    writeAsset("geosite.dat", geoListBytes({{"CN", 4}}));
    writeAsset("geoip.json", "{}");
    writeAsset("geosite.json", "{}");
    writeAsset("timestamp.txt", "1700000000\n");
  }

  PlatformParts parts() {
    PlatformParts parts;
    // Records the calling thread so a test can compare it with its own. The captured fixture
    // pointer means these parts must not be used after the fixture is gone.
    parts.makeSecretProtector = [this] {
      protectorThread_ = QThread::currentThread();
      return std::make_shared<test::ClearSecretProtector>();
    };
    // Yields a null pointer, so no VPN API object exists behind this part.
    parts.makeVpnApi = [](const QString&) { return std::unique_ptr<DesktopCoreVpnApi>(); };
    parts.makeLaunchAtLogin = [] { return std::make_shared<FixedLaunchAtLogin>(); };
    parts.makeSaveDialog = [] { return std::make_shared<NoSaveDialog>(); };
    parts.coreLibraryWorker = std::make_shared<CoreLibraryWorker>(test::requiredTestPath("TOVIK_CORE_LIBRARY_PATH"));
    // The path is computed here and held by the lambda, not by the coroutine frame, so the lambda
    // must live until its task finishes.
    parts.tunFilesDirSource = [path = vpnFolder()]() -> QCoro::Task<QString> { co_return path; };
    return parts;
  }

  RootLocations locations() { return {dir_.file(QStringLiteral("support")), assets()}; }
  // The VPN data directory the native side answers.
  QString vpnFolder() const { return dir_.file(QStringLiteral("vpn")); }
  QString assets() const { return dir_.file(QStringLiteral("assets")); }
  // A failed open ends only this helper; SetUp still goes on to the next file.
  void writeAsset(const char* name, const QByteArray& bytes) {
    QFile file(QDir(assets()).filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // Call it only after the root's scope has ended. The checks are EXPECTs, so one failure does not
  // hide the others.
  void expectTakenDown() {
    EXPECT_THROW(secretProtector(), StateError);
    EXPECT_FALSE(messenger_.hasHandler(kStatusChannel));
    EXPECT_THROW(desktopStartup_.queryLaunchAtLogin(), StateError);
    EXPECT_THROW(runTask(defaultSaveDialog()->chooseSavePath(QStringLiteral("x"), std::nullopt)), StateError);
  }

  TempDir dir_;
  AppBridgeListener listener_;
  BinaryMessenger messenger_;
  DesktopStartupPlatform desktopStartup_;
  // Stays null until makeSecretProtector has run.
  QThread* protectorThread_ = nullptr;
};

}  // namespace tovik::test
