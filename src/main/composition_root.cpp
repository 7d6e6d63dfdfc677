/*
 * Sets up what the services stand on, in a fixed order: secret protector, host API, bridge
 * handlers, launch at login, save dialog, database, then routing data. started_ names the steps
 * that finished, so a retry after a failure resumes at the one that failed; teardown_ holds the
 * undo steps, which the destructor runs last to first. The storage half can be begun early, and
 * prepareStorage() then waits for that run and takes over its result or its failure.
 */
#include "main/composition_root.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "core/async/completion.h"
#include "core/async/run_in_pool.h"
#include "core/bridge/native/app_bridge_listener.h"
#include "core/bridge/native/bridge_channels.h"
#include "core/db/app_database.h"
#include "core/db/storage_preparation.h"
#include "core/desktop_startup/desktop_startup_platform.h"
#include "core/errors/errors.h"
#include "core/ffi/app_host_api.h"
#include "core/ffi/vpn/desktop_core_vpn_api.h"
#include "core/interfaces/secret_protector.h"
#include "core/tools/save_dialog.h"
#include "service/advanced/xray/geodata/geo_data_service.h"

namespace tovik {

namespace {

// The bridge handlers the application registers (BridgeAppApi::setUp).
const char* const kBridgeHandlers[] = {"appleWidgetActionAvailable", "vpnStatusChanged", "openSettings"};

}  // namespace

CompositionRoot::CompositionRoot(PlatformParts platform, AppBridgeListener& listener, BinaryMessenger& messenger,
                                 DesktopStartupPlatform& desktopStartup, RootLocations locations)
    : platform_(std::move(platform)),
      listener_(listener),
      messenger_(messenger),
      desktopStartup_(desktopStartup),
      locations_(std::move(locations)) {
  // The check reads the member, because the initialiser has already moved out of the parameter.
  if (!platform_.makeSecretProtector || !platform_.makeVpnApi || !platform_.makeLaunchAtLogin ||
      !platform_.makeSaveDialog || !platform_.coreLibraryWorker) {
    throw ArgumentError("A platform part is missing");
  }
}

struct CompositionRoot::EarlyStorage {
  std::shared_ptr<Completion> done = Completion::create();
  bool created = false;
  std::exception_ptr failure;
};

CompositionRoot::~CompositionRoot() {
  // A storage run begun early resumes on this root after each of its waits (bounded: a secret
  // store, a folder and the database's opening).
  if (earlyStorage_) {
    // Events are processed while waiting because the early run needs the event loop to resume; a
    // blocking wait would stall it. A run that prepareStorage() has taken over is no longer in
    // earlyStorage_ and is not waited for here.
    const QDeadlineTimer deadline(std::chrono::seconds(10));
    while (!earlyStorage_->done->isSet() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  for (auto step = teardown_.rbegin(); step != teardown_.rend(); ++step) (*step)();
}

QCoro::Task<bool> CompositionRoot::start() {
  const bool created = co_await prepareStorage();
  co_await installRoutingData(created);
  co_return created;
}

void CompositionRoot::addTeardown(const char* service, std::function<void()> step) {
  // A retried step must not take its service down twice.
  if (std::find(tornDownBy_.begin(), tornDownBy_.end(), service) != tornDownBy_.end()) return;
  // Kept apart from started_, since a step can register its undo and then fail. On the retry it
  // registers again, and the second undo is dropped.
  tornDownBy_.push_back(service);
  teardown_.push_back(std::move(step));
}

void CompositionRoot::beginPrepareStorage() {
  if (earlyStorage_) return;
  earlyStorage_ = std::make_shared<EarlyStorage>();
  runEarlyStorage(earlyStorage_);  // runs on by itself; prepareStorage() takes it over
}

QCoro::Task<void> CompositionRoot::runEarlyStorage(std::shared_ptr<EarlyStorage> early) {
  try {
    // Nobody awaits this task, so a failure is stored for prepareStorage() to rethrow. `done` is
    // set last, after the result or the failure is in place.
    early->created = co_await prepareStorageSteps();
  } catch (...) {
    early->failure = std::current_exception();
  }
  early->done->set();
}

QCoro::Task<bool> CompositionRoot::prepareStorage() {
  // Emptying the member first means a call after a failed early run goes through the steps again
  // instead of rethrowing the old failure.
  if (const std::shared_ptr<EarlyStorage> early = std::exchange(earlyStorage_, nullptr)) {
    co_await early->done->wait();
    if (early->failure) std::rethrow_exception(early->failure);
    const bool created = early->created;
    co_return created;
  }
  const bool created = co_await prepareStorageSteps();
  co_return created;
}

QCoro::Task<bool> CompositionRoot::prepareStorageSteps() {
  if (!hasStarted("secretProtector")) {
    auto makeProtector = platform_.makeSecretProtector;
    std::shared_ptr<SecretProtector> protector = co_await runInPool(makeProtector, PoolKind::blockingJobs);
    setSecretProtector(std::move(protector));
    addTeardown("secretProtector", [] { setSecretProtector(nullptr); });
    started_.push_back("secretProtector");
  }

  if (!hasStarted("appHostApi")) {
    // The parts are copied, not moved, because a retry of this step needs them again.
    AppHostApi::Dependencies host{platform_.coreLibraryWorker, platform_.tunFilesDirSource, platform_.makeVpnApi};
    AppHostApi::setInstance(std::make_shared<AppHostApi>(std::move(host)));
    // Registered before the wait below: if that throws, the instance already set is still taken
    // down, and the retry replaces it.
    addTeardown("appHostApi", [] { AppHostApi::setInstance(nullptr); });
    co_await AppHostApi::instance().initTunFilesDir();
    started_.push_back("appHostApi");
  }

  if (!hasStarted("bridgeAppApi")) {
    BridgeAppApi::setUp(listener_, messenger_);
    addTeardown("bridgeAppApi", [&messenger = messenger_] {
      // The list must name every handler setUp() registers; one left out would stay on the
      // messenger after the root is gone.
      for (const char* method : kBridgeHandlers)
        messenger.setMessageHandler(bridgeChannelName("BridgeAppApi", method), {});
    });
    started_.push_back("bridgeAppApi");
  }

  if (!hasStarted("launchAtLogin")) {
    desktopStartup_.setAdapter(platform_.makeLaunchAtLogin());
    addTeardown("launchAtLogin", [&desktopStartup = desktopStartup_] { desktopStartup.setAdapter(nullptr); });
    started_.push_back("launchAtLogin");
  }

  if (!hasStarted("saveDialog")) {
    setDefaultSaveDialog(platform_.makeSaveDialog());
    addTeardown("saveDialog", [] { setDefaultSaveDialog(nullptr); });
    started_.push_back("saveDialog");
  }

  if (!hasStarted("database")) {
    // Must come before ensureReady(), which opens the database. The undo is registered before the
    // opening as well, so it also runs after a failed one.
    AppDatabase::setDirectoryOverride(locations_.databaseDirectory);
    addTeardown("database", [] {
      AppDatabase::shutDownProcessInstance();
      StoragePreparation::forget();
      AppDatabase::setDirectoryOverride(std::nullopt);
    });
    created_ = co_await StoragePreparation::ensureReady();
    started_.push_back("database");
  }
  // Read from the member because a repeated call skips the block above. If the first run created
  // the database and the routing data then failed, the retry still returns true, and the
  // installation is again told it is fresh.
  const bool created = created_;
  co_return created;
}

QCoro::Task<void> CompositionRoot::installRoutingData(bool fresh) {
  if (!hasStarted("database")) throw StateError("The database is not set up yet");
  if (hasStarted("routingData")) co_return;
  // After a failed installation the service is already there and is used again; only
  // ensureInstalled() is repeated.
  if (!routingData_) {
    GeoDataService::Dependencies routing;
    if (locations_.routingDataAssets) routing.assetsDir = [assets = *locations_.routingDataAssets] { return assets; };
    routingData_ = std::make_shared<GeoDataService>(std::move(routing));
    GeoDataService::setInstance(routingData_);
    addTeardown("routingData", [this] {
      GeoDataService::setInstance(nullptr);
      routingData_.reset();
    });
  }
  co_await routingData_->ensureInstalled(fresh);
  started_.push_back("routingData");
}

bool CompositionRoot::hasStarted(const char* service) const {
  return std::find(started_.begin(), started_.end(), service) != started_.end();
}

AppDatabase& CompositionRoot::database() {
  if (!hasStarted("database")) throw StateError("The database is not set up yet");
  return AppDatabase::instance();
}

GeoDataService& CompositionRoot::routingData() {
  // routingData_ is set before its installation ends, so the finished step is checked and not the
  // pointer.
  if (!hasStarted("routingData")) throw StateError("The routing data is not set up yet");
  return *routingData_;
}

}  // namespace tovik
