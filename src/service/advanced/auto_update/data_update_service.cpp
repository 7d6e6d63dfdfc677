/*
 * Runs one update pass at a time: it reads the stored choices, refreshes subscriptions, then
 * default and custom routing data. checkAndRun guards the pass with the paused and running marks,
 * and the steps look at the pause and the connection again after their waits, since both can
 * change meanwhile. pauseForDataClear blocks new passes, cancels the current one and waits for its
 * end.
 */
#include "service/advanced/auto_update/data_update_service.h"

#include <QDebug>

#include "core/async/completion.h"
#include "core/errors/failure_details.h"
#include "core/preferences/preferences_key.h"

namespace tovik {

namespace {

void logFailure(const char* prefix, const std::exception_ptr& error) {
  qDebug().noquote() << QString::fromStdString(std::string(prefix) + failureDetails(error));
}

}  // namespace

DataUpdateService::DataUpdateService(Dependencies dependencies) : deps_(std::move(dependencies)) {
  if (!deps_.clock) deps_.clock = SchedulerClock::system();
}

PreferencesKey& DataUpdateService::preferences() {
  return deps_.preferences ? *deps_.preferences : PreferencesKey::instance();
}

bool DataUpdateService::expired(const std::vector<GeoDataData>& rows, const QDateTime& now, std::int64_t limitHours) {
  for (const GeoDataData& row : rows) {
    // A row exactly at the limit is due: with 72, an age of 71 h 59 min counts as 71 and is not. A
    // future timestamp gives zero or less and is not due either.
    if (wholeHoursBetween(row.timestamp, now) >= limitHours) return true;
  }
  return false;
}

QCoro::Task<void> DataUpdateService::checkAndRun(std::function<bool()> isConnected, bool vpnConnected) {
  if (paused_ || running_ || (deps_.downloading && deps_.downloading())) co_return;
  const std::shared_ptr<Completion> mark = Completion::create();
  // Set before the first wait, so that a check arriving during the pass finds it and returns.
  running_ = mark;
  // Each pass gets a new signal, so a cancel from an earlier pause does not carry over.
  runCancel_ = CancellationSignal();
  std::exception_ptr failure;
  try {
    co_await run(std::move(isConnected), vpnConnected);
  } catch (...) {
    failure = std::current_exception();
  }
  // During a pause the failure may just be the result of the cancel, so it is not logged.
  if (failure && !paused_) logFailure("Data update check failed: ", failure);
  if (running_ == mark) running_.reset();
  mark->set();
}

QCoro::Task<void> DataUpdateService::run(std::function<bool()> isConnected, bool vpnConnected) {
  AutoUpdateState state;
  co_await state.readFromPreferences(preferences());
  if (paused_) co_return;
  const bool subscriptions = state.subscriptionEnabled;
  const bool geoData = vpnConnected && state.geoDataEnabled;
  if (!subscriptions && !geoData) co_return;
  // An exception here ends the whole pass, so routing data then waits for a later check.
  if (subscriptions && deps_.refreshOutdatedSubscriptions) {
    co_await deps_.refreshOutdatedSubscriptions(state, runCancel_);
  }
  // The refresh above may have taken long, so the connection is asked for again instead of relying
  // on the value from the start.
  if (geoData && !paused_ && isConnected()) co_await refreshOutdatedGeoData(state, isConnected);
}

QCoro::Task<void> DataUpdateService::refreshOutdatedGeoData(AutoUpdateState state, std::function<bool()> isConnected) {
  const std::int64_t limit = autoUpdateIntervalHours(state.geoDataInterval);
  // Taken once, so that all rows are measured against the same moment however long the updates
  // last.
  const QDateTime now = deps_.clock->now();
  const std::vector<GeoDataData> defaults = co_await deps_.publishedDefaultRows();
  if (paused_ || !isConnected()) co_return;
  if (expired(defaults, now, limit)) {
    std::exception_ptr failure;
    try {
      co_await deps_.updateDefaults();
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) logFailure("Default Geodata update failed: ", failure);
  }
  if (paused_ || !isConnected()) co_return;
  const std::vector<GeoDataData> custom = co_await deps_.customRows();
  for (const GeoDataData& row : custom) {
    if (paused_ || !isConnected()) co_return;
    // A row that is not installed is updated whatever its age.
    if (row.installed && wholeHoursBetween(row.timestamp, now) < limit) continue;
    std::exception_ptr failure;
    try {
      co_await deps_.updateCustom(row);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) logFailure("Custom Geodata update failed: ", failure);
  }
}

QCoro::Task<void> DataUpdateService::pauseForDataClear() {
  // Set before the wait, so that no new pass can begin between the end of the old one and the data
  // clearing.
  paused_ = true;
  runCancel_.cancel();
  if (const std::shared_ptr<Completion> running = running_) co_await running->wait();
}

void DataUpdateService::resumeAfterDataClear() { paused_ = false; }

}  // namespace tovik
