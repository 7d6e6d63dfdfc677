#pragma once

// Refreshes what is due: subscriptions whose interval has passed, and, only while the VPN is
// connected, routing data older than the chosen interval. At most one run at a time; a check
// that finds a run, a download in progress or the data clearing pause returns at once and is
// not queued. Nothing here reaches the user: failures go to the debug log.

#include <QCoroTask>
#include <functional>
#include <memory>
#include <vector>

#include "core/async/cancellation_signal.h"
#include "core/db/geo_data_row.h"
#include "service/advanced/auto_update/auto_update_state.h"
#include "service/advanced/auto_update/scheduler_clock.h"

namespace tovik {

class Completion;
class PreferencesKey;

class DataUpdateService {
 public:
  struct Dependencies {
    std::shared_ptr<SchedulerClock> clock;  // default: the system clock
    PreferencesKey* preferences = nullptr;  // default: the process-wide preferences
    std::function<bool()> downloading;      // the event bus reports a download in progress
    // Refreshes, one after another, the subscriptions whose interval has passed; the data
    // clearing pause sets the signal, which ends the refresh's wait. Empty: no subscription
    // service in this build.
    std::function<QCoro::Task<void>(AutoUpdateState, CancellationSignal cancel)> refreshOutdatedSubscriptions;
    std::function<QCoro::Task<std::vector<GeoDataData>>()> publishedDefaultRows;  // ids below 0
    std::function<QCoro::Task<std::vector<GeoDataData>>()> customRows;            // ids above 0
    std::function<QCoro::Task<void>()> updateDefaults;
    std::function<QCoro::Task<void>(GeoDataData)> updateCustom;
  };

  explicit DataUpdateService(Dependencies dependencies);

  // isConnected gives the VPN-connected mark now; vpnConnected is its value at the call.
  QCoro::Task<void> checkAndRun(std::function<bool()> isConnected, bool vpnConnected);
  // Refuses new runs and cancels the running one; completes when it has ended.
  QCoro::Task<void> pauseForDataClear();
  void resumeAfterDataClear();

  bool running() const { return running_ != nullptr; }
  bool paused() const { return paused_; }

  // True when one of the rows is at least limitHours old.
  static bool expired(const std::vector<GeoDataData>& rows, const QDateTime& now, std::int64_t limitHours);

 private:
  QCoro::Task<void> run(std::function<bool()> isConnected, bool vpnConnected);
  QCoro::Task<void> refreshOutdatedGeoData(AutoUpdateState state, std::function<bool()> isConnected);
  PreferencesKey& preferences();

  Dependencies deps_;
  std::shared_ptr<Completion> running_;
  CancellationSignal runCancel_;  // of the running run
  bool paused_ = false;
};

}  // namespace tovik
