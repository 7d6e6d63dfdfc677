#pragma once

// Decides when to look for due updates: every hour, when the application becomes active again,
// and three seconds after a VPN connection comes up. Each look runs the data update check and
// the automatic backup check side by side; one failing never stops the other.

#include <QObject>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

#include "core/bridge/native/bridge_enums.h"
#include "service/advanced/auto_update/scheduler_clock.h"

namespace tovik {

class DataUpdateService;

class BackgroundTaskService : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kHourly{3'600'000};
  static constexpr std::chrono::milliseconds kAfterConnect{3'000};

  struct Dependencies {
    std::shared_ptr<SchedulerClock> clock;  // default: the system clock
    DataUpdateService* dataUpdates = nullptr;
    std::function<QCoro::Task<void>()> backupCheck;  // empty: no backup service in this build
    // The native VPN status stream (statusChanged signal); null: none.
    QObject* statusSource = nullptr;
  };

  explicit BackgroundTaskService(Dependencies dependencies, QObject* parent = nullptr);
  ~BackgroundTaskService() override;

  // Starts the timers and the observers, once; vpnConnected says whether the connection view
  // is connected now. Runs a first check at once.
  void init(bool vpnConnected);
  void dispose();
  QCoro::Task<void> checkDataUpdate();

  // The native VPN status changed.
  void vpnStatusChanged(VpnStatus status);
  // The application came back to the foreground.
  void applicationResumed();

  bool vpnConnected() const { return vpnConnected_; }
  bool running() const { return hourly_ != nullptr; }

 private:
  Dependencies deps_;
  std::unique_ptr<SchedulerTimer> hourly_;
  std::unique_ptr<SchedulerTimer> afterConnect_;
  QMetaObject::Connection statusConnection_;
  QMetaObject::Connection lifecycleConnection_;
  bool vpnConnected_ = false;
  bool observing_ = false;
};

}  // namespace tovik
