#pragma once

// The one owner of the connection. Every road that starts, stops or reconfigures the core runs
// as one command on its serial queue; the result is published as one immutable ConnectionView.
// Lives on the UI thread for the whole process.

#include <QObject>
#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/async/cancellation_signal.h"
#include "core/async/completion.h"
#include "core/bridge/native/app_bridge_listener.h"
#include "core/db/connection_config_dao.h"
#include "core/db/core_config_row.h"
#include "core/db/query_watch.h"
#include "core/db/sql_executor.h"
#include "core/model/app_lifecycle_state.h"
#include "service/advanced/xray/geodata/geo_data_import.h"
#include "service/connect/connection_configuration.h"
#include "service/connect/coordinator/subscription_node_references.h"
#include "service/connect/runtime/connection_runtime.h"
#include "service/connect/runtime/host_connection.h"
#include "service/connect/view/connection_view.h"
#include "service/advanced/xray/geodata/geo_data_import.h"
#include "service/shared/command_serial_executor/command_serial_executor.h"

namespace tovik {

// How one apply changes the stored configuration and the running core.
struct ConnectionApplyOptions {
  bool affectsRuntime = true;
  bool allowReconnect = true;
  bool connect = false;
  bool disconnect = false;
  std::optional<std::string> expectedConfiguration;
  std::optional<
      std::function<QCoro::Task<ConnectionRuntime>(ConnectionConfiguration, std::optional<CancellationSignal>)>>
      prepare;
  std::function<QCoro::Task<void>()> validateAssets;
  ConnectionConfigDao::AssetWriter writeAssets;
  // An accepted import saved with the configuration: it receives the save step and runs it on
  // the routing-data file queue with the writer of its own rows (a draft without routing data
  // passes a writer that does nothing).
  std::function<QCoro::Task<void>(GeoDataImportCommit saveStep)> imported;
};

// The native side and the preparation; each defaults to the application's real one.
struct ConnectionCoordinatorDependencies {
  // A preparation over the database that reports its nodes to the coordinator.
  std::function<QCoro::Task<ConnectionRuntime>(ConnectionConfiguration, std::optional<CancellationSignal>,
                                               std::function<void(const QSet<std::int64_t>&)>)>
      prepare;
  // The runtime to report, and the status to take instead of asking the native side.
  std::function<QCoro::Task<HostConnection>(std::optional<ConnectionRuntime>, std::optional<VpnStatus>)> inspect;
  std::function<QCoro::Task<HostConnection>(ConnectionRuntime, std::optional<CancellationSignal>)> start;
  std::function<QCoro::Task<HostConnection>()> stop;
  std::function<QCoro::Task<std::optional<ConnectionRuntime>>()> readRuntime;
  std::function<QCoro::Task<ConnectionTraffic>(ConnectionRuntime)> readTraffic;
  std::function<QCoro::Task<void>()> observeVpnStatus;
  std::function<void()> disposeVpnStatus;
  // Runs a body on the routing-data file queue, handing it its turn.
  std::function<QCoro::Task<void>(std::function<QCoro::Task<void>(const FilesTurn&)>)> withFiles;
  // The native status stream; none: the status arrives only through readVpnStatus.
  QPointer<AppBridgeListener> statusSource;
  // The active server rows, for the watch that clears a "no servers" notice.
  std::function<std::unique_ptr<QueryWatch<std::vector<CoreConfigData>>>()> watchServers;
  std::chrono::milliseconds trafficInterval{1000};
  // Whether to follow the Qt application's state (off where no window exists).
  bool followApplicationState = true;
};

class ConnectionCoordinator : public QObject {
  Q_OBJECT

 public:
  using PrepareOperation =
      std::function<QCoro::Task<ConnectionRuntime>(ConnectionConfiguration, std::optional<CancellationSignal>)>;

  using Dependencies = ConnectionCoordinatorDependencies;
  using ApplyOptions = ConnectionApplyOptions;

  using RequestPermission = std::function<QCoro::Task<PlatformPermissionResult>()>;

  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static ConnectionCoordinator& instance();
  static void setInstance(ConnectionCoordinator* service);

  explicit ConnectionCoordinator(SqlExecutor& database, Dependencies dependencies = {}, QObject* parent = nullptr);
  ~ConnectionCoordinator() override;

  const ConnectionView& view() const { return view_; }

  QCoro::Task<void> initialize(RequestPermission requestPermission = {});
  QCoro::Task<void> connect();
  QCoro::Task<void> disconnect();
  void cancel();
  QCoro::Task<void> apply(ConnectionConfiguration configuration, ApplyOptions options = {});
  QCoro::Task<ConnectionConfiguration> configuration();
  // The stored configuration with its canonical text (configuration.encode()), which an apply's
  // expectedConfiguration is compared with.
  struct StoredConfiguration {
    ConnectionConfiguration configuration;
    std::string encoded;
  };
  QCoro::Task<StoredConfiguration> storedConfiguration();
  QCoro::Task<std::optional<ConnectionRuntime>> readCurrentRuntime();
  void reportResolvedNodes(const QSet<std::int64_t>& ids);
  const std::set<std::int64_t>& resolvedNodeIds() const { return resolvedNodeIds_; }
  // The servers that the running and the starting connection use; the subscription refresh
  // keeps them. Fails with "runtimeMetadataUnavailable" when a core runs whose servers are
  // unknown.
  QCoro::Task<SubscriptionNodeReferences> readReferences();

  // Re-inspects the native side and publishes what it sees; never fails.
  QCoro::Task<void> refresh(std::optional<VpnStatus> observedStatus = std::nullopt);
  void didChangeAppLifecycleState(AppLifecycleState state);

  // A screen that shows live traffic registers while it does; compared by address.
  void setTrafficVisible(const void* viewer, bool visible);
  QCoro::Task<void> refreshTraffic();
  bool trafficTimerActive() const { return trafficTimer_ != nullptr; }

  // The routing-data file queue's turn held by the running command (nothing outside one):
  // hooks that reach the routing-data files from inside a command pass it on.
  const FilesTurn& filesTurn() const { return filesTurn_; }

  // Stops the core outside the queue (it also runs while the queue is paused for data clearing).
  QCoro::Task<void> stopForMaintenance();
  QCoro::Task<void> pauseForDataClear();
  void resumeAfterDataClear();
  void clearTrafficView();

  bool commandRunning() const { return commandRunning_; }
  bool failedLatch() const { return failedLatch_; }

 signals:
  void viewChanged(const ConnectionView& view);

 private:
  // A result that several callers await; it lives until the last of them is done.
  struct Shared {
    std::shared_ptr<Completion> done = Completion::create();
    std::exception_ptr error;
  };
  struct NativePreparation {
    bool cancelled = false;
  };
  // Holds a turn of the routing-data file queue for as long as it lives.
  class TurnScope;

  static QCoro::Task<void> drive(QCoro::Task<void> task, std::shared_ptr<Shared> shared);
  static QCoro::Task<void> awaitShared(std::shared_ptr<Shared> shared);

  QCoro::Task<void> initializeBody(RequestPermission requestPermission);
  QCoro::Task<void> connectShared(std::uint64_t generation, std::shared_ptr<Shared> shared);
  QCoro::Task<void> connectOnce(std::uint64_t generation);
  QCoro::Task<void> applyCommand(ConnectionConfiguration configuration, ApplyOptions options, std::uint64_t generation);
  QCoro::Task<void> saveStep(const ConnectionConfiguration& configuration, const ApplyOptions& options,
                             const HostConnection& initial, bool start, bool stop, std::uint64_t generation,
                             ConnectionConfigDao::AssetWriter writer);
  QCoro::Task<void> commit(const ConnectionConfiguration& configuration, const ApplyOptions& options,
                           ConnectionConfigDao::AssetWriter writer, bool checkCancelled);
  QCoro::Task<void> stopBody();
  QCoro::Task<void> publishHostFailure(std::exception_ptr error);
  // Initialises, then runs the command on the serial queue.
  QCoro::Task<void> run(std::function<QCoro::Task<void>()> command);
  QCoro::Task<void> executeCommand(std::function<QCoro::Task<void>()> command);
  QCoro::Task<std::optional<ConnectionRuntime>> currentRuntime();
  QCoro::Task<HostConnection> inspectCurrent(std::optional<VpnStatus> observedStatus = std::nullopt);
  void checkCancelled() const;
  void publish(const HostConnection& observation, ConnectionPublish values = {});
  void setView(ConnectionView view);

  // Status tracking between commands.
  void onNativeStatus(VpnStatus status);
  void onStatusError(std::exception_ptr error);
  void drainNativeStatus();
  // The body of a refresh: inspects (taking `observedStatus` when given) and publishes.
  QCoro::Task<void> inspectAndPublish(std::optional<VpnStatus> observedStatus);
  void watchSelectionRecovery(const ConnectionSettings& settings, std::exception_ptr error);
  void stopWatchingSelectionRecovery();
  QCoro::Task<void> checkRecovery(std::vector<CoreConfigData> rows, std::uint64_t watch);
  void followApplicationState();

  // Traffic sampling.
  bool hasTrafficDemand() const;
  bool trafficWanted() const;
  void syncTrafficSampling();

  // The configuration as read from a stored text. Every read takes the row from the database (any
  // writer may have changed it); a text the same as the last one read is not parsed and encoded
  // again (a selection reads it three times). Held apart from the coordinator: a read that ends
  // after the coordinator went still has it.
  class ConfigurationReads {
   public:
    std::shared_ptr<const StoredConfiguration> from(const QString& text);

   private:
    QString text_;
    std::shared_ptr<const StoredConfiguration> read_;
  };

  SqlExecutor& db_;
  Dependencies deps_;
  std::shared_ptr<ConfigurationReads> reads_ = std::make_shared<ConfigurationReads>();
  CommandSerialExecutor queue_{QStringLiteral("the connection queue")};
  ConnectionView view_ = ConnectionView::initial();
  std::shared_ptr<Shared> initializing_;
  std::shared_ptr<Shared> pendingConnect_;
  bool initialized_ = false;
  bool lifecycleObserved_ = false;
  bool appVisible_ = true;
  bool commandRunning_ = false;
  bool refreshing_ = false;
  bool trafficReading_ = false;
  bool failedLatch_ = false;
  bool rateReset_ = true;
  std::uint64_t refreshGeneration_ = 0;
  std::uint64_t cancelGeneration_ = 0;
  std::uint64_t trafficGeneration_ = 0;
  std::optional<VpnStatus> pendingStatus_;
  // Whether the pending status arrived while a command ran.
  bool pendingDuringCommand_ = false;
  std::set<const void*> trafficViewers_;
  std::unique_ptr<QTimer> trafficTimer_;
  QMetaObject::Connection statusConnection_;
  QMetaObject::Connection statusErrorConnection_;
  std::unique_ptr<QueryWatch<std::vector<CoreConfigData>>> recoveryWatch_;
  std::uint64_t recoveryGeneration_ = 0;
  // The settings and the error of the failure the watch may clear.
  std::shared_ptr<std::pair<ConnectionSettings, std::exception_ptr>> recoveryState_;
  FilesTurn filesTurn_;
  std::optional<CancellationSignal> cancellation_;
  std::shared_ptr<NativePreparation> nativePreparation_;
  std::optional<ConnectionRuntime> startingRuntime_;
  std::set<std::int64_t> resolvedNodeIds_;
};

}  // namespace tovik
