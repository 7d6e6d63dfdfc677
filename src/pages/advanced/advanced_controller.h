#pragma once

// The state holder behind the advanced page's Xray tab: the platform policy of the stored
// configuration, the connection view, the core's version and a live uptime. The uptime ticks
// once a second only while the tab is really on screen (`setVisible`), the application is
// visible and a connection is up; otherwise no timer runs.

#include <QCoroTask>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/db/app_database.h"
#include "core/db/connection_config_row.h"
#include "core/db/query_watch.h"
#include "pages/shared/page_cubit.h"
#include "service/advanced/platform_policy/platform_policy.h"
#include "service/connect/coordinator/connection_coordinator.h"

namespace tovik {

struct AdvancedPageState {
  std::optional<PlatformPolicy> policy;  // none when the stored configuration cannot be read
  ConnectionView connection;
  QString xrayVersion = QStringLiteral("\u2014");
  QString uptime = QStringLiteral("\u2014");

  bool operator==(const AdvancedPageState& other) const;
};

class AdvancedController : public PageCubit<AdvancedPageState> {
  Q_OBJECT

 public:
  struct Dependencies {
    // Default: the core library's answer ("" when it cannot tell).
    std::function<QCoro::Task<std::string>()> xrayVersion;
    // Default: the system clock in milliseconds since the epoch.
    std::function<std::int64_t()> nowMs;
    // Default: the application's state (visible unless hidden or suspended).
    std::optional<bool> appVisible;
  };

  // Starts watching at once: the configuration, the connection, the version.
  AdvancedController(AppDatabase& database, ConnectionCoordinator& coordinator, Dependencies dependencies = {},
                     QObject* parent = nullptr);
  ~AdvancedController() override;

  // Whether the Xray tab is on screen.
  void setVisible(bool visible);
  void setAppVisible(bool visible);
  QCoro::Task<void> reload();

  bool timerActive() const { return timer_ != nullptr; }

 protected:
  QCoro::Task<void> disposePageResources() override;

 private:
  QCoro::Task<void> readVersion();
  void publish();
  void stopTimer();

  AppDatabase& db_;
  ConnectionCoordinator& coordinator_;
  Dependencies deps_;
  std::unique_ptr<QueryWatch<ConnectionConfigData>> watch_;
  std::optional<PlatformPolicy> policy_;
  QString version_ = QStringLiteral("\u2014");
  bool visible_ = false;
  bool appVisible_ = true;
  std::unique_ptr<QTimer> timer_;
  QMetaObject::Connection viewConnection_;
  QMetaObject::Connection stateConnection_;
};

}  // namespace tovik
