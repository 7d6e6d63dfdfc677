#include "main/composition_root.h"

#include "core/async/run_in_pool.h"
#include "core/bridge/native/app_bridge_listener.h"
#include "core/bridge/native/bridge_channels.h"
#include "core/db/storage_preparation.h"
#include "core/desktop_startup/desktop_startup_platform.h"
#include "core/errors/errors.h"
#include "core/ffi/app_host_api.h"
#include "core/ffi/vpn/desktop_core_vpn_api.h"
#include "core/tools/save_dialog.h"
#include "platform/secret_protector.h"
#include "service/advanced/local_api/local_api_service.h"
#include "service/connect/coordinator/local_api_access.h"

namespace tovik {

namespace {

// The bridge handlers the application registers (BridgeAppApi::setUp).
const char* const kBridgeHandlers[] = {"appleWidgetActionAvailable", "vpnStatusChanged", "openSettings"};

}  // namespace

CompositionRoot::CompositionRoot(PlatformParts platform, AppBridgeListener& listener, BinaryMessenger& messenger)
    : platform_(std::move(platform)), listener_(listener), messenger_(messenger) {
  if (!platform_.makeSecretProtector || !platform_.makeVpnApi || !platform_.makeLaunchAtLogin ||
      !platform_.makeSaveDialog || !platform_.coreLibraryWorker) {
    throw ArgumentError("A platform part is missing");
  }
}

CompositionRoot::~CompositionRoot() {
  for (auto step = teardown_.rbegin(); step != teardown_.rend(); ++step) (*step)();
}

QCoro::Task<bool> CompositionRoot::start() {
  auto makeProtector = platform_.makeSecretProtector;
  std::shared_ptr<SecretProtector> protector = co_await runInPool(makeProtector, PoolKind::blockingJobs);
  setSecretProtector(std::move(protector));
  started_.push_back("secretProtector");
  teardown_.push_back([] { setSecretProtector(nullptr); });

  AppHostApi::Dependencies host{platform_.coreLibraryWorker, platform_.tunFilesDirSource, platform_.makeVpnApi};
  AppHostApi::setInstance(std::make_shared<AppHostApi>(std::move(host)));
  started_.push_back("appHostApi");
  teardown_.push_back([] { AppHostApi::setInstance(nullptr); });
  co_await AppHostApi::instance().initTunFilesDir();

  BridgeAppApi::setUp(listener_, messenger_);
  started_.push_back("bridgeAppApi");
  teardown_.push_back([&messenger = messenger_] {
    for (const char* method : kBridgeHandlers) messenger.setMessageHandler(bridgeChannelName("BridgeAppApi", method), {});
  });

  DesktopStartupPlatform::instance().setAdapter(platform_.makeLaunchAtLogin());
  started_.push_back("launchAtLogin");
  teardown_.push_back([] { DesktopStartupPlatform::instance().setAdapter(nullptr); });

  setDefaultSaveDialog(platform_.makeSaveDialog());
  started_.push_back("saveDialog");
  teardown_.push_back([] { setDefaultSaveDialog(nullptr); });

  // Connection preparation keeps its ports off the local API's port.
  LocalApiAccess::install(LocalApiService::access());
  teardown_.push_back([] { LocalApiAccess::install(std::nullopt); });

  QCoro::Task<bool> preparing =
      platform_.prepareStorage ? platform_.prepareStorage() : StoragePreparation::ensureReady();
  const bool created = co_await std::move(preparing);
  started_.push_back("database");
  co_return created;
}

}  // namespace tovik
