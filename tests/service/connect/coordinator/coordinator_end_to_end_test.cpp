// The whole road with real parts: a temporary data folder, a server row made from a share link
// by the stand-in core library, the real preparation, routing-data store and runtime host, and
// the stand-in core started directly under a name of its own so that no other core is touched.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>

#include "core/async/run_in_pool.h"
#include "support/wait_until.h"

#include <QFile>
#include <QRandomGenerator>
#include <csignal>

#include "support/coordinator/coordinator_fixture.h"
#include "support/core_host_api_parts.h"
#include "core/bridge/native/start_vpn_request_file.h"
#include "core/ffi/app_host_api.h"
#include "core/ffi/library/core_library_worker.h"
#include "core/ffi/vpn/desktop_core_vpn_api.h"
#include "core/ffi/vpn/core_run_files.h"
#include "platform/posix/process/linux_core_process.h"
#include "platform/posix/process/proc_lookup.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/connect/coordinator/connection_preparation.h"
#include "service/connect/routing/custom/editor/custom_routing_editor_service.h"
#include "service/connect/routing/custom/routing_profile_state.h"
#include "service/connect/routing/custom/routing_profile_state_db.h"
#include "service/connect/runtime/connection_runtime_host.h"
#include "service/connect/view/connection_failure.h"
#include "l10n/app_localizations.h"

#if defined(TOVIK_CORE_EXECUTABLE) && defined(TOVIK_CORE_LIBRARY_PATH)

namespace tovik {
namespace {

using test::run;
using P = ConnectionPhase;

QStringList commandLineOf(CorePid pid) {
  QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.readAll();
  if (bytes.endsWith('\0')) bytes.chop(1);
  QStringList out;
  for (const QByteArray& part : bytes.split('\0')) out << QString::fromLocal8Bit(part);
  return out;
}

class CoordinatorEndToEnd : public test::StoredServersTest {
 protected:
  void SetUp() override {
    StoredServersTest::SetUp();
    corePath_ = bin_.file(QStringLiteral("TovikCore"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TOVIK_CORE_EXECUTABLE), corePath_));
    QFile(corePath_).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    options_.marks = {corePath_, CoreRunFiles(data_.path()).inputDir(), ::getuid()};
    api_ = makeApi();
    AppHostApi::setInstance(api_);

    // The routing-data store of the process: commands take turns on its file queue and the
    // preparation runs its dependency check.
    GeoDataService::Dependencies store;
    const QString dat = api_->vpnConstants().datDir();
    store.datDir = [dat] { return dat; };
    AppDatabase* database = &db();
    store.database = [database]() -> AppDatabase& { return *database; };
    GeoDataService::setInstance(std::make_shared<GeoDataService>(store));
  }
  void TearDown() override {
    LinuxCoreProcess::stopAllBlocking(options_);
    // A status check the coordinator started after its last command may still be reading the
    // process list on a worker: let it finish while the native side it reports to exists.
    for (int round = 0; round < 5; ++round) {
      workerPool(PoolKind::shortJobs).waitForDone(5000);
      workerPool(PoolKind::blockingJobs).waitForDone(5000);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    GeoDataService::setInstance(nullptr);
    AppHostApi::setInstance(nullptr);
    StoredServersTest::TearDown();
  }

  // The native side over the test's data folder and core, as a start of the application makes it.
  std::shared_ptr<AppHostApi> makeApi() {
    AppHostApi::Dependencies deps = test::coreHostApiParts(data_.path(), options_, corePath_, &listener_);
    deps.worker = std::make_shared<CoreLibraryWorker>(QStringLiteral(TOVIK_CORE_LIBRARY_PATH));
    auto api = std::make_shared<AppHostApi>(std::move(deps));
    run(api->initTunFilesDir());
    return api;
  }

  // The real preparation, with one outbound interface standing in for the machine's own (a
  // container may have none).
  std::shared_ptr<ConnectionPreparation> preparation(const FilesTurn& turn) {
    ConnectionPreparation::Dependencies p;
    ConnectionPlatformRequirements::Dependencies platform;
    platform.interfaceNames = []() -> QCoro::Task<std::set<std::string>> { co_return std::set<std::string>{"lo"}; };
    platform.interfaceOptions = []() -> QCoro::Task<std::vector<OutboundInterfaceOption>> {
      co_return std::vector<OutboundInterfaceOption>{{"lo", {"127.0.0.1"}, true}};
    };
    p.requirements = std::make_shared<ConnectionPlatformRequirements>(platform);
    return std::make_shared<ConnectionPreparation>(db(), turn, p);
  }

  std::unique_ptr<ConnectionCoordinator> make() {
    auto host = std::make_shared<ConnectionRuntimeHost>(NativeVpnCommands::of(*api_));
    ConnectionCoordinator::Dependencies d;
    // The preparation joins the file-queue turn of the command it runs in, as the default one does.
    auto made = std::make_shared<ConnectionCoordinator*>(nullptr);
    d.prepare = [this, made](ConnectionConfiguration c, std::optional<CancellationSignal> cancelled,
                             std::function<void(const QSet<std::int64_t>&)> report) -> QCoro::Task<ConnectionRuntime> {
      std::shared_ptr<ConnectionPreparation> prepared = preparation((*made)->filesTurn());
      co_return co_await prepared->prepare(std::move(c), std::move(cancelled), std::move(report));
    };
    d.inspect = [host](std::optional<ConnectionRuntime> r, std::optional<VpnStatus> status) {
      return host->inspect(std::move(r), status);
    };
    d.readTraffic = [host](ConnectionRuntime r) { return host->query(std::move(r)); };
    d.statusSource = &listener_;
    d.followApplicationState = false;
    d.trafficInterval = std::chrono::milliseconds(50);
    d.start = [host](ConnectionRuntime r, std::optional<CancellationSignal> c) { return host->start(std::move(r), c); };
    d.stop = [host] { return host->stop(); };
    d.readRuntime = [host] { return host->readRuntime(); };
    AppHostApi* api = api_.get();
    d.observeVpnStatus = [api] { return api->observeVpnStatus(); };
    d.disposeVpnStatus = [api] { api->disposeVpnStatus(); };
    host_ = host;
    auto coordinator = std::make_unique<ConnectionCoordinator>(db(), d);
    *made = coordinator.get();
    QObject::connect(coordinator.get(), &ConnectionCoordinator::viewChanged,
                     [this](const ConnectionView& v) { phases_.push_back(v.phase); });
    return coordinator;
  }

  // Runs the event loop until the condition holds.
  static void until(const std::function<bool()>& condition) { ASSERT_TRUE(test::waitUntil(condition)); }
  // Lets everything already queued run.
  static void settle() {
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  test::TempDir bin_;
  test::TempDir data_;
  QString corePath_;
  LinuxCoreProcessOptions options_;
  AppBridgeListener listener_;
  // One server made from a share link by the stand-in core library, used for all traffic.
  void storeHomeServerForAllTraffic() {
    const std::vector<Json> outbounds = run(api_->convertShareLinksToXrayJson(
        "vless://11111111-2222-3333-4444-555555555555@127.0.0.1:443?encryption=none&security=none&type=tcp#Home"));
    ASSERT_EQ(outbounds.size(), 1u);
    run(CoreConfigDao(db()).insertRow(outboundCompanion(outbounds[0])));
    ConnectionConfiguration config;
    config.connection.trafficMode = TrafficMode::allVpn;
    run(ConnectionConfigDao(db()).commit(QString::fromStdString(config.encode())));
  }

  std::shared_ptr<AppHostApi> api_;
  std::shared_ptr<ConnectionRuntimeHost> host_;
  std::vector<P> phases_;
};

TEST_F(CoordinatorEndToEnd, ConnectRunsTheCoreWithTheCompiledConfigurationAndDisconnectStopsIt) {
  const std::vector<Json> outbounds = run(api_->convertShareLinksToXrayJson(
      "vless://11111111-2222-3333-4444-555555555555@127.0.0.1:443?encryption=none&security=none&type=tcp#Home"));
  ASSERT_EQ(outbounds.size(), 1u);
  const CoreConfigCompanion row = outboundCompanion(outbounds[0]);
  const std::int64_t id = run(CoreConfigDao(db()).insertRow(row));
  ConnectionConfiguration config;
  config.connection.trafficMode = TrafficMode::allVpn;
  run(ConnectionConfigDao(db()).commit(QString::fromStdString(config.encode())));

  auto coordinator = make();
  run(coordinator->connect());
  EXPECT_EQ(phases_, (std::vector<P>{P::disconnected, P::preparing, P::connecting, P::connected}));
  ASSERT_TRUE(coordinator->view().runtime.has_value());
  const ConnectionRuntime runtime = *coordinator->view().runtime;
  EXPECT_EQ(runtime.entries().at(0).id, id);

  const CorePids cores = findOwnCores(options_.marks);
  ASSERT_EQ(cores.size(), 1u);
  const QStringList argv = commandLineOf(*cores.begin());
  ASSERT_FALSE(argv.isEmpty());
  // The core binds the settled interface and reads the compiled configuration from its file.
  const int configArg = argv.indexOf(QStringLiteral("-config"));
  ASSERT_GE(configArg, 0) << argv.join(' ').toStdString();
  ASSERT_LT(configArg + 1, argv.size());
  EXPECT_EQ(argv.at(argv.indexOf(QStringLiteral("-interface")) + 1), QStringLiteral("lo"));
  QFile configFile(argv.at(configArg + 1));
  ASSERT_TRUE(configFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(parseJson(configFile.readAll().toStdString()), parseJson(runtime.xrayJson()));
  // The configuration the core was given is the compiled one.
  const StartVpnRequest written = run(StartVpnRequestReader(api_->vpnConstants().startPath()).readFromStartFile());
  const Json invoke = parseJson(written.coreInvokeText.value());
  EXPECT_EQ(invoke["payload"]["xrayJson"].get<std::string>(), runtime.xrayJson());

  // Traffic is read from the core's metrics.
  const ConnectionTraffic traffic = run(host_->query(runtime));
  EXPECT_EQ(traffic.uplink, 0);

  phases_.clear();
  run(coordinator->disconnect());
  ASSERT_GE(phases_.size(), 2u);
  EXPECT_EQ(std::vector<P>(phases_.begin(), phases_.begin() + 2), (std::vector<P>{P::disconnecting, P::disconnected}));
  EXPECT_TRUE(findOwnCores(options_.marks).empty());
  // The core's own status reports of the stop may arrive afterwards; the view ends disconnected.
  until([&] { return listener_.lastStatus() == VpnStatus::disconnected; });
  settle();
  EXPECT_EQ(coordinator->view().phase, P::disconnected);
}

TEST_F(CoordinatorEndToEnd, AnAgreedEditOfTheRunningCustomRouteRestartsTheCoreWithTheStoredNewRoute) {
  const std::vector<Json> outbounds = run(api_->convertShareLinksToXrayJson(
      "vless://11111111-2222-3333-4444-555555555555@127.0.0.1:443?encryption=none&security=none&type=tcp#Home"));
  ASSERT_EQ(outbounds.size(), 1u);
  run(CoreConfigDao(db()).insertRow(outboundCompanion(outbounds[0])));
  RoutingProfileState::Fields fields;
  fields.name = "Work";
  RoutingRuleState rule;
  rule.ruleTag = "web";
  rule.domain = {"example.com"};
  rule.action = RoutingRuleAction::direct;
  fields.rules = {rule};
  const std::int64_t routeId =
      run(RoutingProfileDao(db()).insertRow(RoutingProfileStateDb::insertCompanion(RoutingProfileState(fields))));
  ConnectionConfiguration config;
  config.connection.trafficMode = TrafficMode::custom;
  config.connection.customId = routeId;
  run(ConnectionConfigDao(db()).commit(QString::fromStdString(config.encode())));

  auto coordinator = make();
  run(coordinator->connect());
  ASSERT_EQ(coordinator->view().phase, P::connected);
  const CorePids before = findOwnCores(options_.marks);
  ASSERT_EQ(before.size(), 1u);

  // The editor as the application makes it: the core library's configuration test and the
  // real preparation, whose routing-data check joins the command's turn.
  CustomRoutingEditorService::Dependencies editing;
  editing.preparation = [this](const FilesTurn& turn) { return preparation(turn); };
  CustomRoutingEditorService editor(db(), *coordinator, editing);
  CustomRoutingEditorDraft draft = run(editor.load(routeId));
  rule.action = RoutingRuleAction::block;
  fields.rules = {rule};
  draft.configuration = std::make_shared<RoutingProfileState>(fields)->copyConfiguration("Work", routeId);
  int asked = 0;
  auto agree = [&asked]() -> QCoro::Task<bool> {
    ++asked;
    co_return true;
  };
  EXPECT_EQ(run(editor.save(draft, agree)), routeId);
  EXPECT_EQ(asked, 1);

  EXPECT_EQ(coordinator->view().phase, P::connected);
  const CorePids after = findOwnCores(options_.marks);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_NE(*after.begin(), *before.begin()) << "the core was restarted";
  const std::shared_ptr<const RoutingConfiguration> stored =
      RoutingProfileStateDb::readConfiguration(run(RoutingProfileDao(db()).searchRow(routeId)).value());
  EXPECT_TRUE(CustomRoutingEditorService::sameRouting(*stored, *draft.configuration));
  // The running core was given the new route.
  const StartVpnRequest written = run(StartVpnRequestReader(api_->vpnConstants().startPath()).readFromStartFile());
  const std::string running = parseJson(written.coreInvokeText.value())["payload"]["xrayJson"].get<std::string>();
  EXPECT_EQ(running, coordinator->view().runtime.value().xrayJson());
  EXPECT_NE(running.find("block"), std::string::npos);
  run(coordinator->disconnect());
}

TEST_F(CoordinatorEndToEnd, AfterDisconnectReturnsTheViewStaysDisconnected) {
  storeHomeServerForAllTraffic();

  auto coordinator = make();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    run(coordinator->connect());
    ASSERT_EQ(coordinator->view().phase, P::connected);
    run(coordinator->disconnect());
    EXPECT_EQ(coordinator->view().phase, P::disconnected);
    // The core's reports of the finished stop come afterwards; none of them is shown again.
    phases_.clear();
    until([&] { return listener_.lastStatus() == VpnStatus::disconnected; });
    settle();
    for (const P phase : phases_) EXPECT_EQ(phase, P::disconnected);
    EXPECT_EQ(coordinator->view().phase, P::disconnected);
    EXPECT_FALSE(coordinator->view().runtime.has_value());
  }
}

// Nobody asked for this disconnection: the view says why, as the connect page shows it.
TEST_F(CoordinatorEndToEnd, ACoreKilledFromOutsideLeavesTheViewDisconnectedWithItsReason) {
  storeHomeServerForAllTraffic();

  auto coordinator = make();
  run(coordinator->connect());
  ASSERT_EQ(coordinator->view().phase, P::connected);
  // A screen shows traffic: the counters come from the running core's metrics.
  const int viewer = 0;
  coordinator->setTrafficVisible(&viewer, true);
  until([&] { return coordinator->view().liveTraffic; });
  EXPECT_TRUE(coordinator->trafficTimerActive());

  const CorePids cores = findOwnCores(options_.marks);
  ASSERT_EQ(cores.size(), 1u);
  ::kill(pid_t(*cores.begin()), SIGKILL);

  until([&] { return coordinator->view().phase == P::disconnected; });
  EXPECT_FALSE(coordinator->view().runtime.has_value());
  EXPECT_FALSE(coordinator->view().liveTraffic);
  EXPECT_FALSE(coordinator->trafficTimerActive());
  coordinator->setTrafficVisible(&viewer, false);
  const ConnectionView ended = coordinator->view();
  EXPECT_TRUE(ended.failed());
  EXPECT_EQ(ended.issue, std::optional<std::string>(kConnectionLost));
  EXPECT_EQ(connectionFailureMessage(AppLocalizationsEn(), ended.error, ended.issue, std::nullopt, ended.permission),
            QStringLiteral("The connection ended unexpectedly: the core stopped running."));

  // A disconnection the user asks for carries no such notice.
  run(coordinator->connect());
  ASSERT_EQ(coordinator->view().phase, P::connected);
  run(coordinator->disconnect());
  settle();
  EXPECT_FALSE(coordinator->view().issue.has_value());
}

// The application ended while connected and starts again: its first look at the system finds
// the core still running, shows the connection as it runs, and keeps watching that core, so
// that its end is noticed as when this start had launched it.
TEST_F(CoordinatorEndToEnd, ACoreRunningWhenTheApplicationStartsIsAdoptedAndWatched) {
  storeHomeServerForAllTraffic();
  {
    auto first = make();
    run(first->connect());
    ASSERT_EQ(first->view().phase, P::connected);
  }
  const CorePids cores = findOwnCores(options_.marks);
  ASSERT_EQ(cores.size(), 1u);

  // A new start: a native side and a coordinator of its own.
  api_->disposeVpnStatus();
  api_ = makeApi();
  AppHostApi::setInstance(api_);
  phases_.clear();
  auto coordinator = make();
  run(coordinator->initialize());
  EXPECT_EQ(coordinator->view().phase, P::connected);
  ASSERT_TRUE(coordinator->view().runtime.has_value());

  ::kill(pid_t(*cores.begin()), SIGKILL);
  until([&] { return coordinator->view().phase == P::disconnected; });
  EXPECT_EQ(coordinator->view().issue, std::optional<std::string>(kConnectionLost));
}

}  // namespace
}  // namespace tovik

#endif
