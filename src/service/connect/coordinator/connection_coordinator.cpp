/*
 * Carries out connect, disconnect and save commands through a queue and publishes each stage as a
 * ConnectionView. connect and apply both end in saveStep, which stops a live tunnel, prepares and
 * starts the new runtime and commits the configuration last. A cancel is noticed by number: a step
 * remembers cancelGeneration_ from its beginning and compares it after its waits. Host work goes
 * through the replaceable functions in deps_. Commands sent through run wait for initialize first.
 */
#include "service/connect/coordinator/connection_coordinator.h"

#include <QString>
#include <exception>
#include <optional>

#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/errors/errors.h"
#include "core/errors/handled_failure_log.h"
#include "core/ffi/app_host_api.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/connect/coordinator/connection_preparation.h"
#include "service/connect/coordinator/ordinary_plan_service.h"
#include "service/connect/runtime/connection_host_exception.h"
#include "service/connect/runtime/connection_runtime_host.h"
#include "service/connect/view/connection_failure.h"

namespace tovik {

namespace {

// No permission result means nothing is pending. A denied permission counts as pending, so
// initialisation asks for it again when it was given a way to ask.
bool permissionPending(const std::optional<PlatformPermissionResult>& permission) {
  if (!permission) return false;
  const PlatformPermissionState s = permission->state;
  return s == PlatformPermissionState::notDetermined || s == PlatformPermissionState::awaitingUserApproval ||
         s == PlatformPermissionState::denied;
}

// Rethrowing is how the type behind an exception_ptr is recovered. Errors other than a host
// exception carry no permission.
std::optional<PlatformPermissionResult> permissionOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ConnectionHostException& e) {
    return e.permission();
  } catch (...) {
    return std::nullopt;
  }
}

// Matches the preparation's own cancel type only. The ConnectionHostException("cancelled") thrown
// by checkCancelled gives false here; saveStep recognises that case by its cancelled signal.
bool isCancelledError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const NativePreparationCancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

// Keeps the file-queue turn in filesTurn_ while a save step runs, so a preparation started within
// it can join that turn. The destructor puts the previous turn back, also when the step throws.
// Copying is deleted because a second destructor would restore a value a second time.
class ConnectionCoordinator::TurnScope {
 public:
  TurnScope(ConnectionCoordinator& owner, const FilesTurn& turn) : owner_(owner), previous_(owner.filesTurn_) {
    owner_.filesTurn_ = turn;
  }
  ~TurnScope() { owner_.filesTurn_ = previous_; }
  TurnScope(const TurnScope&) = delete;
  TurnScope& operator=(const TurnScope&) = delete;

 private:
  ConnectionCoordinator& owner_;
  FilesTurn previous_;
};

namespace {
ConnectionCoordinator* installedConnectionCoordinator = nullptr;  // owned by the composition root

// A status check or traffic read runs detached and may outlive the coordinator that started it;
// the host's coroutine goes on after its waits, so the call keeps the host until it ends.
template <typename Result, typename Call>
QCoro::Task<Result> keepingHost(std::shared_ptr<ConnectionRuntimeHost> host, Call call) {
  // The host and the call are by-value parameters and therefore live in the coroutine frame.
  // Lambda captures do not, so a coroutine lambda holding the host would lose it together with the
  // lambda.
  co_return co_await call(*host);
}
}  // namespace

ConnectionCoordinator& ConnectionCoordinator::instance() {
  if (installedConnectionCoordinator == nullptr) throw StateError("The connection coordinator is not set up");
  return *installedConnectionCoordinator;
}

// Takes no ownership, and the destructor does not clear the pointer. Pass nullptr before the
// coordinator is destroyed; instance() then throws instead of returning a dead object.
void ConnectionCoordinator::setInstance(ConnectionCoordinator* service) { installedConnectionCoordinator = service; }

// Fills in only the operations the caller left empty, so a test can replace a single one. The
// default host operations share one host.
ConnectionCoordinator::ConnectionCoordinator(SqlExecutor& database, Dependencies dependencies, QObject* parent)
    : QObject(parent), db_(database), deps_(std::move(dependencies)) {
  auto host = std::make_shared<ConnectionRuntimeHost>();
  if (!deps_.prepare) {
    SqlExecutor* db = &db_;
    // filesTurn_ is read when the function is called, not when it is built, so it is the turn
    // TurnScope has set for the running save step.
    deps_.prepare = [this, db](
                        ConnectionConfiguration configuration, std::optional<CancellationSignal> cancelled,
                        std::function<void(const QSet<std::int64_t>&)> report) -> QCoro::Task<ConnectionRuntime> {
      // The routing-data check joins the file-queue turn this command holds.
      auto preparation = std::make_shared<ConnectionPreparation>(*db, filesTurn_);
      co_return co_await preparation->prepare(std::move(configuration), std::move(cancelled), std::move(report));
    };
  }
  if (!deps_.inspect) {
    deps_.inspect = [host](std::optional<ConnectionRuntime> runtime, std::optional<VpnStatus> status) {
      return keepingHost<HostConnection>(host,
                                         [runtime = std::move(runtime), status](ConnectionRuntimeHost& h) mutable {
                                           return h.inspect(std::move(runtime), status);
                                         });
    };
  }
  if (!deps_.start) {
    deps_.start = [host](ConnectionRuntime runtime, std::optional<CancellationSignal> cancelled) {
      return host->start(std::move(runtime), std::move(cancelled));
    };
  }
  if (!deps_.stop) deps_.stop = [host] { return host->stop(); };
  if (!deps_.readRuntime) {
    deps_.readRuntime = [host] {
      return keepingHost<std::optional<ConnectionRuntime>>(host,
                                                           [](ConnectionRuntimeHost& h) { return h.readRuntime(); });
    };
  }
  if (!deps_.readTraffic) {
    deps_.readTraffic = [host](ConnectionRuntime runtime) {
      return keepingHost<ConnectionTraffic>(host, [runtime = std::move(runtime)](ConnectionRuntimeHost& h) mutable {
        return h.query(std::move(runtime));
      });
    };
  }
  if (!deps_.observeVpnStatus) deps_.observeVpnStatus = [] { return AppHostApi::instance().observeVpnStatus(); };
  if (!deps_.disposeVpnStatus) deps_.disposeVpnStatus = [] { AppHostApi::instance().disposeVpnStatus(); };
  if (!deps_.withFiles) {
    deps_.withFiles = [](std::function<QCoro::Task<void>(const FilesTurn&)> body) -> QCoro::Task<void> {
      co_await GeoDataService::instance().withFiles(std::move(body));
    };
  }
  if (!deps_.watchServers) {
    SqlExecutor* db = &db_;
    deps_.watchServers = [db] { return CoreConfigDao(*db).watchServers(); };
  }
}

ConnectionCoordinator::~ConnectionCoordinator() = default;

// --- Shared results

QCoro::Task<void> ConnectionCoordinator::drive(QCoro::Task<void> task, std::shared_ptr<Shared> shared) {
  // The failure is stored rather than thrown, because initialize and connect drop the task this
  // returns and wait on shared instead. done is set on both outcomes; without that, a failure
  // would leave the waiters hanging.
  try {
    co_await std::move(task);
  } catch (...) {
    shared->error = std::current_exception();
  }
  shared->done->set();
}

QCoro::Task<void> ConnectionCoordinator::awaitShared(std::shared_ptr<Shared> shared) {
  co_await shared->done->wait();
  // Every caller waiting on this result gets the same exception.
  if (shared->error) std::rethrow_exception(shared->error);
}

// --- Publishing

void ConnectionCoordinator::setView(ConnectionView view) {
  // The member is replaced before the signal goes out, so a slot that reads the coordinator's view
  // sees the new one.
  view_ = std::move(view);
  emit viewChanged(view_);
  syncTrafficSampling();
}

void ConnectionCoordinator::publish(const HostConnection& observation, ConnectionPublish values) {
  // A pending status that this observation already shows needs no handling of its own; a different
  // one stays pending.
  if (pendingStatus_ == observation.observedStatus) pendingStatus_.reset();
  // Taken now because values is moved from in the next statement.
  const bool live = values.liveTraffic;
  ConnectionView next = nextConnectionView(view_, observation, std::move(values), {failedLatch_, rateReset_});
  // Only a publish with live traffic uses up the reset. Others leave it set, so the first live
  // reading after a command still gets it.
  if (live) rateReset_ = false;
  setView(std::move(next));
}

// --- Observation

QCoro::Task<std::optional<ConnectionRuntime>> ConnectionCoordinator::currentRuntime() {
  // A refresh nobody awaits may outlive the coordinator: touch nothing of it after the wait.
  const QPointer<ConnectionCoordinator> alive(this);
  // Copied into the coroutine frame, so the function and its captures last through the wait even
  // if deps_ goes away.
  const auto read = deps_.readRuntime;
  std::optional<ConnectionRuntime> runtime = co_await read();
  if (!alive) throw CancelledError();
  // The host's own answer comes first, then the runtime of the last view, then the one being
  // started, which neither of the others may know yet.
  if (!runtime) runtime = view_.runtime;
  if (!runtime) runtime = startingRuntime_;
  co_return runtime;
}

QCoro::Task<HostConnection> ConnectionCoordinator::inspectCurrent(std::optional<VpnStatus> observedStatus) {
  // Copied before the first wait for the same reason as in currentRuntime. If the coordinator dies
  // during that wait, currentRuntime throws and the inspection is never begun.
  const auto inspect = deps_.inspect;
  std::optional<ConnectionRuntime> runtime = co_await currentRuntime();
  co_return co_await inspect(std::move(runtime), observedStatus);
}

void ConnectionCoordinator::checkCancelled() const {
  // cancellation_ is set only while saveStep changes the connection; at other times it is empty
  // and the check passes.
  if (cancellation_ && cancellation_->isCancelled()) throw ConnectionHostException("cancelled");
}

// --- Initialisation

QCoro::Task<void> ConnectionCoordinator::initialize(RequestPermission requestPermission) {
  // A local copy: a failure met before the first wait drops the cached one at once.
  std::shared_ptr<Shared> shared = initializing_;
  // Callers arriving during initialisation, or after it succeeded, share one result, and their own
  // permission callback is not used. A failed attempt is dropped from initializing_, so the next
  // call starts a new one.
  if (!shared) {
    shared = std::make_shared<Shared>();
    initializing_ = shared;
    auto body = [this, requestPermission]() -> QCoro::Task<void> {
      try {
        co_await initializeBody(requestPermission);
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Everything the attempt set up is undone before the failure is shown. The disconnected
        // handle tests false afterwards, which lets a later attempt connect the status signals
        // again.
        initializing_.reset();
        QObject::disconnect(statusConnection_);
        QObject::disconnect(statusErrorConnection_);
        deps_.disposeVpnStatus();
        ConnectionView failed = view_;
        failed.phase = ConnectionPhase::failed;
        failed.issue = connectionFailureReason(error, "runtimeUnavailable");
        failed.error = error;
        failed.permission = permissionOf(error);
        failedLatch_ = true;
        setView(std::move(failed));
        // Passed on so that drive records it for the callers waiting on this attempt.
        throw;
      }
    };
    drive(queue_.run(std::move(body)), shared);
  }
  co_await awaitShared(shared);
}

QCoro::Task<void> ConnectionCoordinator::initializeBody(RequestPermission requestPermission) {
  // The signals are connected before the watch starts, so a status reported straight away is not
  // missed. The handle check keeps a second connection from being made.
  if (!statusConnection_ && deps_.statusSource) {
    statusConnection_ = QObject::connect(deps_.statusSource, &AppBridgeListener::vpnStatus, this,
                                         [this](VpnStatus status) { onNativeStatus(status); });
    statusErrorConnection_ = QObject::connect(deps_.statusSource, &AppBridgeListener::vpnStatusError, this,
                                              [this](std::exception_ptr error) { onStatusError(error); });
  }
  // The watch on the system's status and the read of the current state each ask the system on a
  // worker and need nothing of the other: both go out at once. A failed watch fails the start
  // first, as when it was awaited first.
  QCoro::Task<void> observing = deps_.observeVpnStatus();
  std::optional<HostConnection> inspected;
  std::exception_ptr inspectFailure;
  try {
    inspected = co_await inspectCurrent();
  } catch (...) {
    inspectFailure = std::current_exception();
  }
  co_await std::move(observing);
  if (inspectFailure) std::rethrow_exception(inspectFailure);
  HostConnection observation = std::move(*inspected);
  // The state is read again after the request, since the first reading still carries the old
  // answer. A permission that stays pending does not fail initialisation; it is published as the
  // issue permissionRequired.
  if (requestPermission && permissionPending(observation.permission)) {
    co_await requestPermission();
    observation = co_await inspectCurrent();
  }
  failedLatch_ = false;
  ConnectionPublish values;
  if (permissionPending(observation.permission)) {
    values.issue = "permissionRequired";
    values.permission = observation.permission;
  }
  publish(observation, std::move(values));
  initialized_ = true;
  followApplicationState();
  syncTrafficSampling();
  drainNativeStatus();
}

// --- Commands

QCoro::Task<void> ConnectionCoordinator::run(std::function<QCoro::Task<void>()> command) {
  // initialize puts its own body on the same queue, so it is awaited before this command is queued
  // and not from within it.
  co_await initialize();
  auto step = [this, command]() -> QCoro::Task<void> { co_await executeCommand(command); };
  co_await queue_.run(std::move(step));
}

// Brackets a command with the bookkeeping that each one needs. The error is held back until
// commandRunning_ is cleared and waiting statuses are drained; leaving the flag set would make
// later connects return without doing anything.
QCoro::Task<void> ConnectionCoordinator::executeCommand(std::function<QCoro::Task<void>()> command) {
  stopWatchingSelectionRecovery();
  failedLatch_ = false;
  commandRunning_ = true;
  // The new numbers set this command apart from refreshes and traffic reads begun before it.
  ++refreshGeneration_;
  ++trafficGeneration_;
  rateReset_ = true;
  syncTrafficSampling();
  std::exception_ptr error;
  try {
    co_await command();
  } catch (...) {
    error = std::current_exception();
  }
  commandRunning_ = false;
  syncTrafficSampling();
  drainNativeStatus();
  if (error) std::rethrow_exception(error);
}

QCoro::Task<void> ConnectionCoordinator::connect() {
  // A call made while another connect is pending waits for that one's result instead of starting a
  // second attempt.
  std::shared_ptr<Shared> pending = pendingConnect_;
  if (!pending) {
    auto shared = std::make_shared<Shared>();
    pending = shared;
    // Stored before drive is called, because the task begins to run at once and may already clear
    // pendingConnect_ before drive returns.
    pendingConnect_ = shared;
    drive(connectShared(cancelGeneration_, shared), shared);
  }
  co_await awaitShared(pending);
}

QCoro::Task<void> ConnectionCoordinator::connectShared(std::uint64_t generation, std::shared_ptr<Shared> shared) {
  std::exception_ptr error;
  try {
    co_await connectOnce(generation);
  } catch (...) {
    error = std::current_exception();
  }
  // Cleared only if it still belongs to this attempt, so a later one is not forgotten.
  if (pendingConnect_ == shared) pendingConnect_.reset();
  if (error) std::rethrow_exception(error);
}

QCoro::Task<void> ConnectionCoordinator::connectOnce(std::uint64_t generation) {
  co_await initialize();
  // A cancel can come in during any wait, hence the comparison after each one. If generation is 4
  // and cancel() raises the counter to 5, the next comparison throws before anything is applied.
  if (cancelGeneration_ != generation) throw ConnectionHostException("cancelled");
  // A command already under way settles the state itself, so this connect ends without an error.
  if (commandRunning_) co_return;
  const HostConnection observation = co_await inspectCurrent();
  if (cancelGeneration_ != generation) throw ConnectionHostException("cancelled");
  // Only a tunnel that is down gets started; any other status is just published as found.
  if (observation.observedStatus == VpnStatus::disconnected) {
    const ConnectionConfiguration stored = co_await configuration();
    if (cancelGeneration_ != generation) throw ConnectionHostException("cancelled");
    ApplyOptions options;
    options.connect = true;
    // No wait lies between the last comparison and apply's own reading of cancelGeneration_, so a
    // cancel cannot slip in between the two.
    co_await apply(stored, std::move(options));
  } else {
    publish(observation);
  }
}

void ConnectionCoordinator::cancel() {
  // The raised number stops starts that have not reached saveStep's work yet, while the signal
  // reaches the preparation or start in progress.
  ++cancelGeneration_;
  if (cancellation_ && !cancellation_->isCancelled()) cancellation_->cancel();
}

QCoro::Task<void> ConnectionCoordinator::disconnect() {
  // Comes before queueing, so a start that is still in progress is told to give up instead of
  // delaying the stop until it has finished.
  cancel();
  auto body = [this]() -> QCoro::Task<void> { co_await stopBody(); };
  co_await run(std::move(body));
}

// Skips both the queue and initialize, unlike disconnect. The caller must make sure no other
// command is running, because executeCommand clears commandRunning_ at its end whoever set it.
QCoro::Task<void> ConnectionCoordinator::stopForMaintenance() {
  auto body = [this]() -> QCoro::Task<void> { co_await stopBody(); };
  co_await executeCommand(std::move(body));
}

QCoro::Task<void> ConnectionCoordinator::stopBody() {
  std::exception_ptr error;
  try {
    const HostConnection observation = co_await inspectCurrent();
    ConnectionView stopping;
    stopping.phase = ConnectionPhase::disconnecting;
    stopping.runtime = observation.runtime;
    stopping.traffic = observation.traffic;
    // The disconnecting view keeps the last runtime and traffic, so they stay visible until the
    // host reports the stop.
    setView(std::move(stopping));
    const HostConnection stopped = co_await deps_.stop();
    publish(stopped);
  } catch (...) {
    // co_await is not allowed inside a catch handler, so the error is stored here and the failure
    // is published after it.
    error = std::current_exception();
  }
  if (error) {
    co_await publishHostFailure(error);
    std::rethrow_exception(error);
  }
}

QCoro::Task<void> ConnectionCoordinator::publishHostFailure(std::exception_ptr error) {
  std::optional<ConnectionRuntime> runtime;
  std::optional<ConnectionTraffic> traffic = view_.traffic;
  try {
    const HostConnection observation = co_await inspectCurrent();
    // The runtime is named only when the inspection finds the tunnel not down; otherwise the
    // failed view would show a runtime that no longer runs.
    if (observation.observedStatus != VpnStatus::disconnected) runtime = observation.runtime;
    if (observation.traffic) traffic = observation.traffic;
  } catch (...) {
    // The failure published is the host's; without an observation the last view stands.
    logHandledFailure("Connection inspection after a host failure");
  }
  ConnectionView failed;
  failed.phase = ConnectionPhase::failed;
  failed.runtime = std::move(runtime);
  failed.traffic = std::move(traffic);
  failed.issue = "stopFailed";
  failed.error = error;
  failed.permission = permissionOf(error);
  // Set before the view goes out; it stays until a new command, a successful initialisation or
  // clearTrafficView clears it.
  failedLatch_ = true;
  setView(std::move(failed));
}

// Cancels first so that a start in progress can end early. Each pause must be followed by
// resumeAfterDataClear, also when the work in between fails.
QCoro::Task<void> ConnectionCoordinator::pauseForDataClear() {
  cancel();
  co_await queue_.pause();
}

void ConnectionCoordinator::resumeAfterDataClear() { queue_.resume(); }

// Besides showing the initial view, this drops what could bring old values back: the pending
// status, the failure latch and, through the raised numbers, reads still on their way.
void ConnectionCoordinator::clearTrafficView() {
  stopWatchingSelectionRecovery();
  ++refreshGeneration_;
  ++trafficGeneration_;
  pendingStatus_.reset();
  rateReset_ = true;
  failedLatch_ = false;
  setView(ConnectionView::initial());
}

void ConnectionCoordinator::reportResolvedNodes(const QSet<std::int64_t>& ids) {
  // Only adds to the set; saveStep fills it at the start of a change and empties it at the end.
  for (const std::int64_t id : ids) resolvedNodeIds_.insert(id);
}

std::shared_ptr<const ConnectionCoordinator::StoredConfiguration> ConnectionCoordinator::ConfigurationReads::from(
    const QString& text) {
  // Keeps the result of one text. Readers hold a shared pointer to a constant object, so a reader
  // is not disturbed when another text replaces the entry.
  if (!read_ || text != text_) {
    // A text that fails to parse is not kept: the next read of it fails the same way.
    ConnectionConfiguration parsed = ConnectionConfiguration::fromJson(parseJson(text.toStdString()));
    // Encoded from the parsed value, not taken from the row, so a row with other spacing or
    // left-out defaults still compares equal to its canonical form.
    std::string encoded = parsed.encode();
    read_ = std::make_shared<const StoredConfiguration>(StoredConfiguration{std::move(parsed), std::move(encoded)});
    text_ = text;
  }
  return read_;
}

QCoro::Task<ConnectionConfiguration> ConnectionCoordinator::configuration() {
  // Taken before the wait: nothing of the coordinator is touched after it.
  const std::shared_ptr<ConfigurationReads> reads = reads_;
  const ConnectionConfigData row = co_await ConnectionConfigDao(db_).read();
  const ConnectionConfiguration read = reads->from(row.configurationJson)->configuration;
  co_return read;
}

QCoro::Task<ConnectionCoordinator::StoredConfiguration> ConnectionCoordinator::storedConfiguration() {
  const std::shared_ptr<ConfigurationReads> reads = reads_;
  const ConnectionConfigData row = co_await ConnectionConfigDao(db_).read();
  const StoredConfiguration read = *reads->from(row.configurationJson);
  co_return read;
}

QCoro::Task<std::optional<ConnectionRuntime>> ConnectionCoordinator::readCurrentRuntime() {
  co_return co_await deps_.readRuntime();
}

// --- apply

QCoro::Task<void> ConnectionCoordinator::apply(ConnectionConfiguration configuration, ApplyOptions options) {
  // Read at the call and not when the command gets its turn, so a cancel made while the command
  // waits in the queue still stops the start.
  const std::uint64_t generation = cancelGeneration_;
  auto command = [this, configuration, options, generation]() -> QCoro::Task<void> {
    co_await applyCommand(configuration, options, generation);
  };
  co_await run(std::move(command));
}

// Decides what has to happen to the tunnel and then chooses the way into saveStep: directly, under
// a file turn, or inside an import's turn. The refusals here all come before the tunnel is
// touched.
QCoro::Task<void> ConnectionCoordinator::applyCommand(ConnectionConfiguration configuration, ApplyOptions options,
                                                      std::uint64_t generation) {
  if (options.connect && options.disconnect) throw ArgumentError("Conflicting connection action");
  if (options.connect && cancelGeneration_ != generation) throw ConnectionHostException("cancelled");
  const StoredConfiguration read = co_await storedConfiguration();
  const ConnectionConfiguration& stored = read.configuration;
  // Compares the row as it stands now with the text the caller expects, so a save made by someone
  // else in the meantime is not overwritten.
  if (options.expectedConfiguration && read.encoded != *options.expectedConfiguration) {
    throw ConnectionHostException("configurationChanged");
  }
  OrdinaryPlanService plans(db_);
  configuration = co_await plans.retain(stored, configuration);
  const HostConnection initial = co_await inspectCurrent();
  const VpnStatus status = initial.observedStatus;
  // With affectsRuntime set and no explicit action, a connected tunnel gives start, meaning a
  // restart, while a disconnected one gives a mere save. stop is true only for an explicit
  // disconnect; in a restart saveStep takes the old tunnel down itself.
  const bool start =
      !options.disconnect && (options.connect || (options.affectsRuntime && status == VpnStatus::connected));
  const bool stop = options.disconnect && status != VpnStatus::disconnected;
  if (start && cancelGeneration_ != generation) throw ConnectionHostException("cancelled");
  // Replacing or ending a live connection needs allowReconnect; starting from disconnected does
  // not.
  if ((start || stop) && status == VpnStatus::connected && !options.allowReconnect) {
    throw ConnectionHostException("reconnectRequired");
  }
  // With nothing to start, stop, validate, import or write beside the configuration, no file turn
  // is needed.
  if (!start && !stop && !options.writeAssets && !options.validateAssets && !options.imported) {
    co_await saveStep(configuration, options, initial, start, stop, generation, {});
    co_return;
  }
  // The save step under a turn of the routing-data file queue, with the writer it was given.
  auto underTurn = [this, configuration, options, initial, start, stop, generation](
                       ConnectionConfigDao::AssetWriter writer, const FilesTurn& turn) -> QCoro::Task<void> {
    const TurnScope scope(*this, turn);
    co_await saveStep(configuration, options, initial, start, stop, generation, std::move(writer));
  };
  if (!options.imported) {
    auto body = [underTurn](const FilesTurn& turn) -> QCoro::Task<void> {
      // An empty writer, which commit skips.
      ConnectionConfigDao::AssetWriter noRows;
      co_await underTurn(std::move(noRows), turn);
    };
    co_await deps_.withFiles(std::move(body));
    co_return;
  }
  // An import publishes its routing data on the file queue itself and runs the save step inside
  // that turn; a draft without routing data hands over no turn, so the step takes one here.
  auto withFiles = deps_.withFiles;
  GeoDataImportCommit step = [underTurn, withFiles](GeoDataRowWriter writer,
                                                    const FilesTurn& turn) -> QCoro::Task<void> {
    if (!turn.holdsNothing()) {
      co_await underTurn(std::move(writer), turn);
      co_return;
    }
    auto body = [underTurn, writer](const FilesTurn& own) -> QCoro::Task<void> { co_await underTurn(writer, own); };
    co_await withFiles(std::move(body));
  };
  co_await options.imported(std::move(step));
}

QCoro::Task<void> ConnectionCoordinator::commit(const ConnectionConfiguration& configuration,
                                                const ApplyOptions& options, ConnectionConfigDao::AssetWriter rows,
                                                bool checkCancel) {
  ConnectionConfigDao::AssetWriter writeAssets = options.writeAssets;
  auto writer = [this, rows, writeAssets, checkCancel](Transaction& tx) -> QCoro::Task<void> {
    // The import's rows are written before the edited asset's rows. The cancel check comes last,
    // so a cancel that arrives during the writes still makes the writer fail.
    if (rows) co_await rows(tx);
    if (writeAssets) co_await writeAssets(tx);
    if (checkCancel) checkCancelled();
  };
  co_await ConnectionConfigDao(db_).commit(QString::fromStdString(configuration.encode()), std::move(writer));
}

QCoro::Task<void> ConnectionCoordinator::saveStep(const ConnectionConfiguration& configurationIn,
                                                  const ApplyOptions& options, const HostConnection& initial,
                                                  bool start, bool stop, std::uint64_t generation,
                                                  ConnectionConfigDao::AssetWriter writer) {
  const ConnectionConfiguration configuration = configurationIn;
  // A save alone leaves the tunnel as it is: validation runs before the write, no cancel check
  // applies, and the observation made at the beginning is published again.
  if (!start && !stop) {
    if (options.validateAssets) co_await options.validateAssets();
    co_await commit(configuration, options, writer, false);
    publish(initial);
    co_return;
  }

  // Waiting for the file turn may have taken a while, so the number is compared once more. From
  // the next lines on, cancel() reaches this attempt through cancellation_.
  if (start && cancelGeneration_ != generation) throw ConnectionHostException("cancelled");
  const CancellationSignal signal;
  cancellation_ = signal;
  auto preparation = std::make_shared<NativePreparation>();
  nativePreparation_ = preparation;
  // Turns true as soon as the tunnel is asked to change. It decides the cleanup after an error: an
  // untouched tunnel is shown as it was, a touched one is stopped.
  bool touched = false;
  std::optional<HostConnection> latest = initial;
  std::exception_ptr error;
  try {
    std::optional<ConnectionRuntime> running;
    if (initial.observedStatus == VpnStatus::connected) {
      // Refused while the old tunnel is still running, before anything has been stopped.
      if (!initial.runtime) throw ConnectionHostException("runtimeMetadataUnavailable");
      running = initial.runtime;
    }
    // Begins with the nodes of the running runtime; the default preparation adds those it reports
    // as resolved.
    resolvedNodeIds_ = running ? running->nodeIds() : std::set<std::int64_t>{};
    checkCancelled();
    if (initial.observedStatus != VpnStatus::disconnected) {
      ConnectionView stopping;
      stopping.phase = ConnectionPhase::disconnecting;
      stopping.runtime = running;
      stopping.traffic = initial.traffic;
      setView(std::move(stopping));
      // Set before the wait, so a stop that throws also counts as touched.
      touched = true;
      const HostConnection stopped = co_await deps_.stop();
      latest = stopped;
      // Without a confirmed stop the new runtime would be started beside a tunnel that may still
      // be up.
      if (stopped.observedStatus != VpnStatus::disconnected) throw ConnectionHostException("stopNotConfirmed");
    }
    checkCancelled();
    if (!options.disconnect) {
      ConnectionView preparing;
      preparing.phase = ConnectionPhase::preparing;
      preparing.traffic = latest ? latest->traffic : std::nullopt;
      setView(std::move(preparing));
    }
    // In a restart, validation and preparation run with the old tunnel already down. A failure
    // here therefore ends in the failed view and does not bring the old connection back.
    if (options.validateAssets) co_await options.validateAssets();
    checkCancelled();
    std::optional<ConnectionRuntime> runtime;
    if (!options.disconnect) {
      if (options.prepare) {
        runtime = co_await (*options.prepare)(configuration, signal);
      } else {
        auto report = [this](const QSet<std::int64_t>& ids) { reportResolvedNodes(ids); };
        runtime = co_await deps_.prepare(configuration, signal, std::move(report));
      }
    }
    checkCancelled();
    // Lets currentRuntime name this runtime while neither the host nor the view knows it yet.
    startingRuntime_ = runtime;
    if (runtime) {
      ConnectionView connecting;
      connecting.phase = ConnectionPhase::connecting;
      connecting.traffic = latest ? latest->traffic : std::nullopt;
      setView(std::move(connecting));
      touched = true;
      const HostConnection started = co_await deps_.start(*runtime, signal);
      latest = started;
      checkCancelled();
      // Being connected is not enough: the host must report the identity that was asked for, or
      // the configuration committed below would not be the one that runs.
      if (started.observedStatus != VpnStatus::connected || !started.runtime ||
          started.runtime->identity() != runtime->identity()) {
        throw ConnectionHostException("startNotConfirmed");
      }
    }
    // Comes after the confirmed start, so a configuration whose start failed is not stored. The
    // runtime's own configuration is written where there is one, which keeps the row in step with
    // what runs.
    co_await commit(runtime ? runtime->configuration() : configuration, options, writer, true);
    ConnectionPublish values;
    if (runtime) values.issue = runtime->issue();
    publish(latest.value_or(initial), std::move(values));
  } catch (...) {
    // Stored for the same reason as in stopBody: the cleanup has to wait on the host.
    error = std::current_exception();
  }

  if (error) {
    if (isCancelledError(error)) {
      preparation->cancelled = true;
      // A cancel raised by the preparation itself becomes a full cancel, so the signal reads as
      // cancelled when the issue is chosen below.
      cancel();
    }
    std::optional<HostConnection> after;
    // After a cancelled preparation the tunnel is only inspected, not stopped.
    if (preparation->cancelled) {
      try {
        after = co_await inspectCurrent();
      } catch (...) {
        logHandledFailure("Connection inspection after a cancel");
      }
    } else if (touched) {
      bool stopFailed = false;
      try {
        after = co_await deps_.stop();
      } catch (...) {
        stopFailed = true;
      }
      // When even the stop fails, an inspection supplies the state. If that fails too, after stays
      // empty and the failed view falls back on what was known before.
      if (stopFailed) {
        try {
          after = co_await inspectCurrent();
        } catch (...) {
          logHandledFailure("Connection inspection after a failed stop");
        }
      }
    }
    ConnectionPublish values;
    // The signal is asked first, so whatever error a cancel caused is shown as "cancelled" and not
    // under its own reason.
    values.issue = signal.isCancelled() ? std::optional<std::string>("cancelled")
                                        : std::optional<std::string>(connectionFailureReason(error, "changeFailed"));
    values.error = error;
    values.permission = permissionOf(error);
    if (preparation->cancelled) {
      failedLatch_ = false;
      // A cancelled preparation publishes the bare state, with no issue or error in the view; the
      // caller still gets the exception. Without an observation the view stays as it was.
      if (after) publish(*after);
    } else if (touched) {
      failedLatch_ = true;
      ConnectionView failed;
      failed.phase = ConnectionPhase::failed;
      // A confirmed stop leaves no runtime to show. Otherwise the best known one is named: if
      // start, stop and inspection all fail, after is empty and startingRuntime_ is shown.
      if (!(after && after->observedStatus == VpnStatus::disconnected)) {
        failed.runtime = after && after->runtime ? after->runtime
                         : startingRuntime_      ? startingRuntime_
                         : view_.runtime         ? view_.runtime
                                                 : initial.runtime;
      }
      failed.traffic = after && after->traffic ? after->traffic : initial.traffic;
      failed.issue = values.issue;
      failed.error = error;
      failed.permission = values.permission;
      setView(std::move(failed));
    } else {
      publish(initial, values);
      // Only a change that failed with the tunnel down for this reason is watched for recovery;
      // the next command ends the watch in executeCommand.
      if (view_.phase == ConnectionPhase::disconnected && view_.issue == "selectionUnavailable") {
        watchSelectionRecovery(configuration.connection, error);
      }
    }
  }

  // Success and failure both pass through this cleanup before the error is rethrown. A
  // startingRuntime_ left behind would be offered by currentRuntime as if it were still starting.
  if (nativePreparation_ == preparation) nativePreparation_.reset();
  startingRuntime_.reset();
  resolvedNodeIds_.clear();
  cancellation_.reset();
  if (error) std::rethrow_exception(error);
}

}  // namespace tovik
