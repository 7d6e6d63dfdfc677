#pragma once

// The state holder of the connect page: it mirrors the stored configuration, the catalogue, the
// raw configurations, the custom routes and the coordinator's view, answers the connect button
// (connect, disconnect or cancel), and names the home server and the active provider profile.

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/db/app_database.h"
#include "pages/shared/page_cubit.h"
#include "service/connect/connection_configuration.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/connect/routing/routing_configuration.h"
#include "service/connect/view/connection_view.h"
#include "service/servers/catalog/server_catalog.h"

namespace tovik {

class AppEventBus;
class ServerScreenWatches;

// The change the page waits for while a settled-phase press runs.
inline const QString kConnectionChange = QStringLiteral("connection");

struct ConnectPageState {
  ConnectionConfiguration configuration;
  ConnectionView connectionView;
  std::int64_t connectedMinutes = 0;
  ServerCatalog catalog = ServerCatalog();
  std::vector<CoreConfigData> raws;
  std::vector<std::shared_ptr<const RoutingConfiguration>> customRoutes;
  bool ready = false;
  bool failed = false;
  std::optional<QString> pendingChange;

  const ServerList& servers() const { return catalog.servers(); }
  // Whether the page draws both alike: traffic samples and rates alone do not count.
  bool sameContentAs(const ConnectPageState& other) const;
  bool operator==(const ConnectPageState& other) const { return sameContentAs(other); }
};

class ConnectController : public PageCubit<ConnectPageState> {
  Q_OBJECT

 public:
  using RequestPermission = std::function<QCoro::Task<PlatformPermissionResult>()>;
  using Clock = std::function<RuntimeTime()>;

  struct Dependencies {
    RequestPermission requestPermission;  // default: nothing to ask on this platform
    Clock now;                            // default: the system clock
  };

  ConnectController(AppDatabase& database, ConnectionCoordinator& coordinator, AppEventBus* bus, PageUi& ui,
                    Dependencies dependencies = {}, QObject* parent = nullptr);
  ~ConnectController() override;

  // Reads the configuration and, the first time, opens the feeds; `failed` on any failure.
  QCoro::Task<void> initialize();
  // The button's press: connect or disconnect in a settled phase, cancel in a busy one.
  QCoro::Task<void> connectionAction();
  void setPageVisible(bool visible);

  // A holder that lives and closes with this one (the page's servers holder): it is closed first.
  void adopt(std::unique_ptr<PageCubitBase> companion);

  std::optional<QString> homeServerName() const;
  std::optional<QString> activeProfileTitle() const;
  const ServerList& servers() const { return state().servers(); }

 protected:
  QCoro::Task<void> disposePageResources() override;

 private:
  void connectionChanged(const ConnectionView& view);
  void syncTrafficVisibility();
  std::optional<QString> subscriptionTitle(std::optional<std::int64_t> id) const;

  AppDatabase& db_;
  ConnectionCoordinator& coordinator_;
  AppEventBus* bus_;
  Dependencies deps_;
  std::unique_ptr<ServerScreenWatches> watches_;
  std::unique_ptr<PageCubitBase> companion_;
  bool pageVisible_ = false;
};

// Whole minutes from the start to now; 0 without a start.
std::int64_t connectedMinutesBetween(std::optional<RuntimeTime> startedAt, RuntimeTime now);

}  // namespace tovik
