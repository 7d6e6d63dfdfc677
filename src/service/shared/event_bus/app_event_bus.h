#pragma once

// The application-wide observable store of the display settings (saved to the preferences
// before they are published) and of transient flags. Every new state goes out through
// stateChanged, delivered from the event loop in publication order. Closing the bus stops the
// application's services; afterwards setters still save, but nothing is published.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QCoroTask>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/async/task_value.h"
#include "service/shared/event_bus/app_event_bus_state.h"

namespace tovik {

class PreferencesKey;

class AppEventBus : public QObject {
  Q_OBJECT

 public:
  // stopServices: the service manager's shutdown of the application's services, run once
  // when the bus closes.
  explicit AppEventBus(PreferencesKey& preferences, std::function<void()> stopServices = {}, QObject* parent = nullptr);
  ~AppEventBus() override;

  // The most recently created bus that still exists, or null.
  static AppEventBus* instance();

  const AppEventBusState& state() const { return state_; }
  // Not closed: publications go out.
  bool isActive() const { return !closed_; }

  // Display settings: saved first (also once the bus is closed), then published.
  QCoro::Task<void> updateThemeCode(ThemeCode code);
  QCoro::Task<void> updateLanguageCode(LanguageCode code);
  QCoro::Task<void> setServerSort(ServerSortOrder order);
  QCoro::Task<void> setLatencyDisplay(LatencyDisplay display);
  QCoro::Task<void> setConnectButtonScale(std::int64_t scale);  // saves and publishes the snapped value
  QCoro::Task<void> setCompactHomeLayout(bool enabled);

  // Defaults published without touching the preferences (data clearing has removed them).
  void resetCompactHomeLayout();
  void resetLatencyDisplay();
  void resetServerSort();

  // Transient state, published at once.
  void updatePinging(bool pinging);
  // In the given order: a success removes the server's stored failure, a failure replaces it.
  void updatePingResults(const std::vector<std::pair<std::int64_t, PingBatchResult>>& results);
  void clearPingFailures();
  void updateAppUpdateInfo(std::optional<AppUpdateInfo> info);  // nothing clears it
  void updateBrand(BrandState brand);

  // Runs the task that start() returns and passes on its result or failure, keeping
  // `downloading` true while at least one tracked task runs.
  template <typename F>
  QCoro::Task<TaskValueOf<F>> trackDownload(F start);

  // Loads the stored display settings, publishes them, and follows the branding state.
  QCoro::Task<void> asyncInitTheme(BrandStateSource& branding);

  // Publishes a state unless the bus is closed.
  void publish(AppEventBusState state);

  // Stops the services and ends publishing, once; later calls return at once.
  QCoro::Task<void> close();

 signals:
  void stateChanged(const tovik::AppEventBusState& state);

 private:
  void downloadStarted_();
  void downloadEnded_();

  PreferencesKey& preferences_;
  std::function<void()> stopServices_;
  AppEventBusState state_;
  bool closed_ = false;
  int runningDownloads_ = 0;
  QMetaObject::Connection brandConnection_;
};

template <typename F>
QCoro::Task<TaskValueOf<F>> AppEventBus::trackDownload(F start) {
  using T = TaskValueOf<F>;
  // The bus may be gone by the time the task ends; then there is nothing left to update.
  QPointer<AppEventBus> self(this);
  downloadStarted_();
  std::exception_ptr failure;
  if constexpr (std::is_void_v<T>) {
    try {
      co_await start();
    } catch (...) {
      failure = std::current_exception();
    }
    if (self) self->downloadEnded_();
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<T> value;
    try {
      value.emplace(co_await start());
    } catch (...) {
      failure = std::current_exception();
    }
    if (self) self->downloadEnded_();
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*value);
  }
}

}  // namespace tovik
