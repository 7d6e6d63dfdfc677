// The coordinator between commands: native status changes, refreshes, the window's state, the
// servers in use, the watch that clears a "no servers" notice, and live traffic sampling.

#include <QGuiApplication>

#include "core/db/app_database.h"

#include "core/errors/errors.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/connect/resolver/connection_resolver.h"
#include "service/connect/resolver/server_row_stream.h"
#include "service/connect/runtime/connection_host_exception.h"

namespace tovik {

namespace {

// Runs a task to its end without anyone awaiting it.
QCoro::Task<void> detach(QCoro::Task<void> task) {
  // Nobody awaits this task, so an exception that leaves it ends here as a log line instead of
  // reaching a caller.
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    qWarning("Connection status update failed: %s", e.what());
  } catch (...) {
    qWarning("Connection status update failed");
  }
}

AppLifecycleState lifecycleOf(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive: return AppLifecycleState::resumed;
    case Qt::ApplicationInactive: return AppLifecycleState::inactive;
    case Qt::ApplicationHidden: return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended: return AppLifecycleState::paused;
  }
  return AppLifecycleState::resumed;
}

}  // namespace

// --- Native status

void ConnectionCoordinator::onNativeStatus(VpnStatus status) {
  // A repeat of the status already waiting adds nothing; the first one is still to be drained.
  if (pendingStatus_ == status) return;
  // A status equal to the shown phase needs no inspection when the coordinator is idle. During a
  // command or refresh it is kept, since the view may be about to change. Under
  // "runtimeUnavailable" it also goes through, so that a new inspection can replace that notice.
  if (!commandRunning_ && !refreshing_ && !pendingStatus_ && connectionPhaseOf(status) == view_.phase &&
      view_.issue != "runtimeUnavailable") {
    return;
  }
  pendingStatus_ = status;
  pendingDuringCommand_ = commandRunning_;
  // Makes a traffic read already in flight stale, so its sample is dropped when it returns.
  ++trafficGeneration_;
  rateReset_ = true;
  syncTrafficSampling();
  drainNativeStatus();
}

void ConnectionCoordinator::drainNativeStatus() {
  // The status stays pending while the coordinator is busy; inspectAndPublish drains again when it
  // ends.
  if (!initialized_ || commandRunning_ || refreshing_ || !pendingStatus_) return;
  const VpnStatus status = *pendingStatus_;
  const bool duringCommand = pendingDuringCommand_;
  // Cleared before the inspection starts, so that whatever is pending when it returns is a newer
  // report.
  pendingStatus_.reset();
  pendingDuringCommand_ = false;
  // A status reported while a command ran may be that command's own step ("disconnecting"
  // during a stop), which the command's published result already supersedes: replaying it
  // would show the old state again. Ask the native side what holds now instead, so that a
  // real change (a core that ended meanwhile) still shows.
  if (duringCommand) {
    // Calls the body directly because refresh() without a status does nothing while the window is
    // hidden.
    detach(inspectAndPublish(std::nullopt));
    return;
  }
  detach(refresh(status));
}

void ConnectionCoordinator::onStatusError(std::exception_ptr error) {
  if (commandRunning_) return;
  // Phase and runtime stay as last published; only the live rates are withdrawn and the notice
  // set.
  ConnectionView next = view_;
  next.liveTraffic = false;
  next.uplinkRate = 0;
  next.downlinkRate = 0;
  next.issue = "runtimeUnavailable";
  next.error = error;
  setView(std::move(next));
}

QCoro::Task<void> ConnectionCoordinator::refresh(std::optional<VpnStatus> observedStatus) {
  // A hidden window skips plain refreshes, but a status reported by the native side is still
  // processed.
  if (!appVisible_ && !observedStatus) co_return;
  if (commandRunning_ || refreshing_) {
    // A reported status is saved for the next drain; a plain refresh that meets a busy coordinator
    // is dropped.
    if (observedStatus) {
      pendingStatus_ = observedStatus;
      pendingDuringCommand_ = commandRunning_;
    }
    co_return;
  }
  co_await inspectAndPublish(observedStatus);
}

QCoro::Task<void> ConnectionCoordinator::inspectAndPublish(std::optional<VpnStatus> observedStatus) {
  if (commandRunning_ || refreshing_) co_return;
  // Set before the first suspension, so a second inspection cannot start while this one waits.
  refreshing_ = true;
  const std::uint64_t generation = refreshGeneration_;
  // The coordinator can be destroyed during the await; this pointer is checked before any member
  // is touched again.
  const QPointer<ConnectionCoordinator> alive(this);
  std::optional<HostConnection> observation;
  bool failed = false;
  try {
    observation = co_await inspectCurrent(observedStatus);
  } catch (...) {
    failed = true;
  }
  if (!alive) co_return;
  const bool current = !commandRunning_ && generation == refreshGeneration_;
  // A different status that arrived meanwhile wins. If the inspection saw connected and
  // disconnected is now pending, nothing is published here and the drain below handles the newer
  // report.
  if (observation && current && (!pendingStatus_ || pendingStatus_ == observation->observedStatus)) {
    ConnectionPublish values;
    values.keepResult = true;
    // The core ended while no command ran: nobody asked for the disconnection, so the view says
    // why instead of showing a plain "disconnected" the user never chose.
    if (view_.phase == ConnectionPhase::connected && observation->observedStatus == VpnStatus::disconnected) {
      values.issue = std::string(kConnectionLost);
    }
    publish(*observation, std::move(values));
  } else if (failed && current && (!pendingStatus_ || pendingStatus_ == observedStatus)) {
    // With no status to go by, the last phase stays and an issue already shown is not overwritten.
    if (!observedStatus) {
      ConnectionView next = view_;
      next.liveTraffic = false;
      next.uplinkRate = 0;
      next.downlinkRate = 0;
      if (!next.issue) next.issue = "runtimeUnavailable";
      setView(std::move(next));
    } else {
      // The inspection failed but the reported status is known, so it is published with the last
      // known runtime and traffic, carrying over the present issue, error and permission.
      HostConnection seen;
      seen.observedStatus = *observedStatus;
      seen.runtime = view_.runtime;
      seen.traffic = view_.traffic;
      ConnectionPublish values;
      values.issue = view_.issue ? view_.issue : std::optional<std::string>("runtimeUnavailable");
      values.error = view_.error;
      values.permission = view_.permission;
      publish(seen, std::move(values));
    }
  }
  // Must be cleared before the drain, which returns at once while it is set.
  refreshing_ = false;
  syncTrafficSampling();
  drainNativeStatus();
}

// --- The window

void ConnectionCoordinator::followApplicationState() {
  if (lifecycleObserved_) return;
  // Set even when no application state is followed, because didChangeAppLifecycleState refreshes
  // only once this is true. It also keeps the signal from being connected twice.
  lifecycleObserved_ = true;
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!deps_.followApplicationState || application == nullptr) return;
  appVisible_ = isAppVisible(lifecycleOf(QGuiApplication::applicationState()));
  QObject::connect(application, &QGuiApplication::applicationStateChanged, this,
                   [this](Qt::ApplicationState state) { didChangeAppLifecycleState(lifecycleOf(state)); });
}

void ConnectionCoordinator::didChangeAppLifecycleState(AppLifecycleState state) {
  const bool wasVisible = appVisible_;
  const bool hadDemand = hasTrafficDemand();
  appVisible_ = isAppVisible(state);
  // Only a change in demand restarts sampling; a state change with no viewers registered leaves
  // the traffic generation alone.
  if (hadDemand != hasTrafficDemand()) {
    rateReset_ = true;
    ++trafficGeneration_;
    syncTrafficSampling();
  }
  // Resumed refreshes even if the window already counted as visible, since the core may have
  // changed while the application was inactive.
  if (appVisible_ && (!wasVisible || state == AppLifecycleState::resumed) && initialized_ && lifecycleObserved_) {
    detach(refresh());
  }
}

// --- Servers in use

QCoro::Task<SubscriptionNodeReferences> ConnectionCoordinator::readReferences() {
  const ConnectionConfiguration stored = co_await configuration();
  const HostConnection observation = co_await inspectCurrent();
  // An empty result would claim that no server is in use, so it fails unless the core is
  // disconnected or at least one source can name servers.
  if (!observation.runtime && !startingRuntime_ && resolvedNodeIds_.empty() &&
      observation.observedStatus != VpnStatus::disconnected) {
    throw ConnectionHostException("runtimeMetadataUnavailable");
  }
  SubscriptionNodeReferences references;
  // The result is a union: running {1, 2}, starting {2, 3} and resolved {4} give {1, 2, 3, 4}.
  if (observation.runtime) references.nodeIds = observation.runtime->nodeIds();
  if (startingRuntime_) {
    for (const std::int64_t id : startingRuntime_->nodeIds()) references.nodeIds.insert(id);
  }
  for (const std::int64_t id : resolvedNodeIds_) references.nodeIds.insert(id);
  const ConnectionSettings& settings = stored.connection;
  if (settings.selection.kind == SelectionKind::server) references.selectedServerId = settings.selection.id;
  references.finalExitId = settings.smart.finalExitId();
  co_return references;
}

// --- The "no servers" notice

void ConnectionCoordinator::watchSelectionRecovery(const ConnectionSettings& settings, std::exception_ptr error) {
  if (settings.expert || settings.selection.kind != SelectionKind::automatic ||
      settings.trafficMode == TrafficMode::custom) {
    return;
  }
  // Stopping raises the generation, so it has to come before the number is taken; otherwise the
  // new watch's callbacks would count as stale.
  stopWatchingSelectionRecovery();
  const std::uint64_t watch = recoveryGeneration_;
  auto shared = std::make_shared<std::pair<ConnectionSettings, std::exception_ptr>>(settings, error);
  recoveryWatch_ = deps_.watchServers();
  QueryWatch<std::vector<CoreConfigData>>* source = recoveryWatch_.get();
  recoveryState_ = shared;
  QObject::connect(source, &QueryWatchBase::updated, this, [this, source, watch] {
    if (watch != recoveryGeneration_ || !source->current()) return;
    detach(checkRecovery(*source->current(), watch));
  });
  QObject::connect(source, &QueryWatchBase::failed, this, [this, watch](std::exception_ptr) {
    if (watch == recoveryGeneration_) stopWatchingSelectionRecovery();
  });
  // Rows that were loaded before the connections above were made would not be announced to them,
  // so they are checked directly.
  if (source->current()) detach(checkRecovery(*source->current(), watch));
}

void ConnectionCoordinator::stopWatchingSelectionRecovery() {
  // Invalidates queued callbacks and any checkRecovery still suspended for the old watch.
  ++recoveryGeneration_;
  recoveryState_.reset();
  // Deletion is deferred because this can run inside a signal of the watch itself, as its failed
  // handler does.
  if (recoveryWatch_) recoveryWatch_.release()->deleteLater();
}

QCoro::Task<void> ConnectionCoordinator::checkRecovery(std::vector<CoreConfigData> rows, std::uint64_t watch) {
  // Holds the settings and error beyond stopWatchingSelectionRecovery, which resets the member
  // before the comparison at the end.
  const auto state = recoveryState_;
  if (rows.empty() || !state) co_return;
  const QPointer<ConnectionCoordinator> alive(this);
  // Shared with the resolver's callback, so each stream it opens reads the same rows for as long
  // as the resolver lives.
  auto list = std::make_shared<std::vector<CoreConfigData>>(std::move(rows));
  ConnectionResolver resolver([list] { return ServerRowStream::ofList(*list); });
  bool resolvable = false;
  std::exception_ptr other;
  try {
    co_await resolver.resolveTarget(state->first);
    resolvable = true;
  } catch (const ConnectionResolutionException&) {
    resolvable = false;
  } catch (...) {
    other = std::current_exception();
  }
  if (!alive || watch != recoveryGeneration_) co_return;
  if (other) {
    // An error of the watch's own making ends it silently.
    stopWatchingSelectionRecovery();
    co_return;
  }
  // The watch stays active, so the next change of the rows tries again.
  if (!resolvable) co_return;
  stopWatchingSelectionRecovery();
  // The notice is cleared only if it is still the same failure. Exception pointers compare by the
  // exception object, so a later failure with the same issue keeps its own notice.
  if (view_.phase == ConnectionPhase::disconnected && view_.issue == "selectionUnavailable" &&
      view_.error == state->second) {
    setView(ConnectionView::initial());
  }
}

// --- Live traffic

bool ConnectionCoordinator::hasTrafficDemand() const { return appVisible_ && !trafficViewers_.empty(); }

bool ConnectionCoordinator::trafficWanted() const {
  // A pending status other than connected ends sampling before the refresh has published it. The
  // runtime is required because refreshTraffic dereferences it.
  return initialized_ && hasTrafficDemand() && !commandRunning_ &&
         (!pendingStatus_ || *pendingStatus_ == VpnStatus::connected) && view_.phase == ConnectionPhase::connected &&
         view_.runtime.has_value();
}

void ConnectionCoordinator::setTrafficVisible(const void* viewer, bool visible) {
  const bool hadDemand = hasTrafficDemand();
  if (visible) {
    trafficViewers_.insert(viewer);
  } else {
    trafficViewers_.erase(viewer);
  }
  // Going from no viewers to one starts sampling and from one to none stops it; a second viewer,
  // or any viewer while the window is hidden, changes nothing.
  if (hadDemand != hasTrafficDemand()) {
    ++trafficGeneration_;
    rateReset_ = true;
    syncTrafficSampling();
  }
}

void ConnectionCoordinator::syncTrafficSampling() {
  const bool wanted = trafficWanted();
  // Safe to call after any state change: it acts only when the timer and the demand disagree.
  // Stopping also makes a read in flight stale.
  if (!wanted && trafficTimer_) {
    trafficTimer_->stop();
    trafficTimer_.reset();
    ++trafficGeneration_;
    rateReset_ = true;
  } else if (wanted && !trafficTimer_) {
    trafficTimer_ = std::make_unique<QTimer>();
    trafficTimer_->setInterval(deps_.trafficInterval);
    QObject::connect(trafficTimer_.get(), &QTimer::timeout, this, [this] { detach(refreshTraffic()); });
    trafficTimer_->start();
    // Takes the first sample now instead of after a full interval.
    detach(refreshTraffic());
  }
}

QCoro::Task<void> ConnectionCoordinator::refreshTraffic() {
  // A tick that finds the previous read unfinished is skipped, so reads never overlap. Any pending
  // status blocks a read, even connected, until it has been drained.
  if (!trafficWanted() || trafficReading_ || pendingStatus_) co_return;
  // Copied because the view can be replaced while the read is awaited.
  const ConnectionRuntime runtime = *view_.runtime;
  const std::uint64_t generation = trafficGeneration_;
  trafficReading_ = true;
  const QPointer<ConnectionCoordinator> alive(this);
  // A local copy keeps the callable alive if the coordinator is destroyed during the read.
  const auto read = deps_.readTraffic;
  std::optional<ConnectionTraffic> traffic;
  try {
    traffic = co_await read(runtime);
  } catch (...) {
    traffic.reset();
  }
  if (!alive) co_return;
  // Cleared before the staleness check; a discarded sample would otherwise block every later read.
  trafficReading_ = false;
  // The sample must belong to the runtime still shown, as a reconnect during the read may have
  // replaced it.
  const bool current = trafficWanted() && generation == trafficGeneration_ && view_.runtime &&
                       view_.runtime->identity() == runtime.identity();
  if (!current) co_return;
  if (traffic) {
    HostConnection observation;
    observation.observedStatus = VpnStatus::connected;
    observation.runtime = runtime;
    observation.traffic = traffic;
    ConnectionPublish values;
    values.keepResult = true;
    values.liveTraffic = true;
    publish(observation, std::move(values));
  } else {
    // A failed read zeroes the rates but leaves the phase and the timer alone, so the next tick
    // tries again.
    rateReset_ = true;
    ConnectionView next = view_;
    next.liveTraffic = false;
    next.uplinkRate = 0;
    next.downlinkRate = 0;
    setView(std::move(next));
  }
}

}  // namespace tovik
