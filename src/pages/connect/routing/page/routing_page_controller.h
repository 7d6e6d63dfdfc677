#pragma once

// The routing page's state holder: mirrors the stored connection configuration and the custom
// routes (a read at start and after Retry, then the two watches), stores a new traffic mode
// through the coordinator (asking before it reconnects a running connection), opens the editors
// and deletes custom routes through the custom routing editor service.
//
// Reads overlap (a load, the watches, actions, the completeness check), so every step notes the
// generations it depends on before it waits and drops its result when one of them moved.

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/db/app_database.h"
#include "core/db/connection_config_dao.h"
#include "core/db/query_watch.h"
#include "core/db/sql_executor.h"
#include "pages/connect/routing/page/routing_page_state.h"
#include "pages/shared/page_cubit.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/connect/routing/custom/editor/custom_routing_editor_service.h"
#include "service/connect/traffic_mode.h"

namespace tovik {

struct RoutingPageGenerations {
  std::uint64_t load = 0;
  std::uint64_t configuration = 0;
  std::uint64_t profile = 0;
  std::uint64_t action = 0;
  std::uint64_t completeness = 0;
};

class RoutingPageController : public PageCubit<RoutingPageState> {
  Q_OBJECT

 public:
  struct Dependencies {
    CustomRoutingEditorService::Dependencies service;
    // Asks which kind of route to create: true advanced JSON, false standard, none dismissed.
    std::function<QCoro::Task<std::optional<bool>>()> chooseRouteKind;
    // Opens the JSON editor for a new advanced route (its route takes no extra then).
    std::function<QCoro::Task<void>()> openNewAdvancedRoute;
    // The reads a load makes and the provider check; default: the coordinator's and the
    // database's. Tests hold them to make reads overlap.
    std::function<QCoro::Task<ConnectionConfiguration>()> readConfiguration;
    std::function<QCoro::Task<std::vector<RoutingProfileData>>()> readRoutes;
    std::function<QCoro::Task<bool>(ConnectionSettings, std::optional<ConnectionRuntime>)> providerConfiguration;
  };

  RoutingPageController(SqlExecutor& database, ConnectionCoordinator& coordinator, PageUi& ui,
                        Dependencies dependencies = {});

  QCoro::Task<void> load();
  QCoro::Task<void> select(TrafficMode mode, std::optional<std::int64_t> id = std::nullopt);
  QCoro::Task<void> edit(std::optional<RoutingProfileData> row = std::nullopt);
  QCoro::Task<void> remove(RoutingProfileData row);
  QCoro::Task<void> openSmartRouting();
  QCoro::Task<void> openRoutingData();

  bool canUseProfile(std::optional<std::int64_t> id) const;
  // The new-route button: not busy and fewer than three routes stored.
  bool canAddRoute() const;
  const RoutingPageGenerations& generations() const { return gen_; }

 protected:
  QCoro::Task<void> disposePageResources() override;

 private:
  const AppLocalizations& texts() const { return pageUi()->texts(); }
  void receiveConfigurationRow(const ConnectionConfigData& row);
  void receiveProfiles(const std::vector<RoutingProfileData>& rows);
  QCoro::Task<void> readCompleteConfiguration();
  void runtimeChanged();
  void subscribe();
  void fail(std::exception_ptr error);
  QString modeName(TrafficMode mode, std::optional<std::int64_t> id) const;
  QCoro::Task<std::optional<ConnectionConfiguration>> applyMode(ConnectionConfiguration current, bool neutral,
                                                                TrafficMode mode, std::optional<std::int64_t> id);

  SqlExecutor& db_;
  ConnectionCoordinator& coordinator_;
  Dependencies deps_;
  std::shared_ptr<CustomRoutingEditorService> service_;
  std::unique_ptr<QueryWatch<ConnectionConfigData>> configurationWatch_;
  std::unique_ptr<QueryWatch<std::vector<RoutingProfileData>>> routesWatch_;
  RoutingPageGenerations gen_;
};

}  // namespace tovik
