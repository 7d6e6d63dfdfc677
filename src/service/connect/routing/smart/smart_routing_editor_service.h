#pragma once

// The service behind the smart-routing screen: loads what the screen edits, and saves new
// smart-routing settings through the connection coordinator, asking the user first when the
// running connection would change and proving changed options against the core.

#include <QCoroTask>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/db/sql_executor.h"
#include "service/connect/connection_configuration.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/connect/routing/region_catalog.h"
#include "service/connect/smart_routing_settings.h"

namespace tovik {

struct SmartRoutingEditorDraft {
  ConnectionConfiguration configuration;  // also the expected configuration of the save
  RegionCatalog catalog;
  std::optional<std::string> selectionName;
  std::optional<std::string> finalExitName;
};

class SmartRoutingEditorService {
 public:
  using TestXray = std::function<QCoro::Task<std::string>(std::string)>;
  using ConfirmReconnect = std::function<QCoro::Task<bool>()>;

  struct Dependencies {
    TestXray testXray;                                    // default: the core library's test
    std::function<QCoro::Task<RegionCatalog>()> regions;  // default: from the installed files
  };

  SmartRoutingEditorService(SqlExecutor& database, ConnectionCoordinator& coordinator, Dependencies dependencies = {});
  SmartRoutingEditorService();

  QCoro::Task<SmartRoutingEditorDraft> load();
  // The name of an outbound server row; none for no id, a missing row or another type.
  QCoro::Task<std::optional<std::string>> serverName(std::optional<std::int64_t> id);
  QCoro::Task<RegionCatalog> regions();
  // True once stored; false when the user declined the reconnect.
  QCoro::Task<bool> save(ConfirmReconnect confirmReconnect, ConnectionConfiguration expected,
                         SmartRoutingSettings settings);

  // Whether the new settings route the running connection as the connection's current ones do.
  static bool sameRuntime(const ConnectionSettings& connection, const SmartRoutingSettings& settings,
                          const RegionCatalog& catalog);
  static Json validationOptions(const SmartRoutingSettings& settings);
  // The configuration text the core tests the settings with.
  static std::string validationJson(const SmartRoutingSettings& settings);
  QCoro::Task<void> validateRouting(SmartRoutingSettings settings);

 private:
  SqlExecutor& db_;
  ConnectionCoordinator& coordinator_;
  Dependencies deps_;
};

}  // namespace tovik
