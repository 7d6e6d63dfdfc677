#pragma once

// The service behind every screen that creates, changes or deletes a custom route. It decides
// what a change does to the connection (whether the running tunnel changes, whether the user
// must agree to a reconnect, whether the stored settings leave custom mode) and hands the row
// write, the core's test and any restart to the connection coordinator as one command.

#include <QCoroTask>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/db/routing_profile_row.h"
#include "core/db/sql_executor.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/connect/coordinator/connection_preparation.h"
#include "service/connect/routing/custom/custom_routing_service.h"
#include "service/connect/routing/routing_configuration.h"
#include "service/shared/share/transfer/configuration_import_draft.h"

namespace tovik {

struct CustomRoutingEditorDraft {
  std::optional<RoutingProfileData> row;  // none for a new route
  std::shared_ptr<const RoutingConfiguration> configuration;
};

class CustomRoutingEditorService {
 public:
  using Confirm = std::function<QCoro::Task<bool>()>;
  // Whether the route is the selected one, and whether the running connection is reconnected.
  using ConfirmDelete = std::function<QCoro::Task<bool>(bool active, bool reconnect)>;

  struct Dependencies {
    // The core's configuration test; default: the core library's.
    CustomRoutingService::TestXray testXray;
    // The engine's preparation for the file-queue turn of the command it runs in; default: over
    // the database with the application's defaults.
    std::function<std::shared_ptr<ConnectionPreparation>(const FilesTurn&)> preparation;
  };

  explicit CustomRoutingEditorService(SqlExecutor& database, ConnectionCoordinator& coordinator,
                                      Dependencies dependencies = {});
  // The application's database and coordinator.
  CustomRoutingEditorService();

  QCoro::Task<std::vector<RoutingProfileData>> rows();
  // A new basic route for no id; CustomRoutingEditorException "missing" for an id without row.
  QCoro::Task<CustomRoutingEditorDraft> load(std::optional<std::int64_t> id = std::nullopt);
  // The route's id once applied; none when the user declined the reconnect. The import's
  // routing data is downloaded and published with the write.
  QCoro::Task<std::optional<std::int64_t>> save(CustomRoutingEditorDraft draft, Confirm confirm,
                                                std::shared_ptr<ConfigurationImportDraft> imported = nullptr);
  // True once deleted; false when the user declined.
  QCoro::Task<bool> remove(RoutingProfileData row, ConfirmDelete confirm);

  // The database the service reads and writes.
  SqlExecutor& database() const { return db_; }

  // Whether two routes send traffic the same way (names and rule tags do not count).
  static bool sameRouting(const RoutingConfiguration& before, const RoutingConfiguration& after);

 private:
  QCoro::Task<ConnectionConfiguration> readForEditing();
  void checkRunningRoute(const ConnectionSettings& stored, std::int64_t id) const;

  SqlExecutor& db_;
  ConnectionCoordinator& coordinator_;
  Dependencies deps_;
};

}  // namespace tovik
