#pragma once

// Changes the servers page and the server editor make to single server rows and their sources:
// loading a server for the editor and saving it back, copies, favourites, the check that a
// chosen selection still exists, and deletions. Every change the running connection may care
// about goes through the connection coordinator, which decides whether the connection is rebuilt
// or stopped and writes the rows in the transaction that stores the connection configuration.

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/async/cancellation_signal.h"
#include "core/db/core_config_row.h"
#include "core/db/sql_executor.h"
#include "service/connect/connection_configuration.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/connect/coordinator/connection_preparation.h"
#include "service/connect/raw_editor/raw_editor_service.h"
#include "service/connect/resolver/resolved_server.h"
#include "service/connect/runtime/connection_runtime.h"
#include "service/connect/server_selection.h"

namespace tovik {

class SubscriptionService;

struct ServerEditDraft {
  CoreConfigData row;  // as loaded
  QString text;        // the JSON text shown and edited
};

// A deletion preview; remove() checks it against a fresh one before anything is deleted.
struct ServerRemoval {
  std::set<std::int64_t> ids;
  std::optional<std::int64_t> sourceId;       // the subscription deleted with its servers
  std::optional<std::int64_t> manualGroupId;  // the manual group deleted with its servers
  ConnectionConfiguration configuration;      // to store afterwards
  std::string expectedConfiguration;          // canonical text of the stored one at preview time
  bool affectsRunning = false;                // the running connection uses one of the rows
  bool disconnect = false;                    // the connection must stop instead of being rebuilt
};

class ServerAssetService {
 public:
  using SchedulePings = std::function<void(std::vector<std::int64_t>)>;
  using TestXray = std::function<QCoro::Task<std::string>(std::string)>;
  using Confirm = std::function<QCoro::Task<bool>()>;

  // Each empty member takes the application's own.
  struct Dependencies {
    SqlExecutor* database = nullptr;
    ConnectionCoordinator* coordinator = nullptr;
    SubscriptionService* subscriptions = nullptr;
    TestXray testXray;  // the core's configuration test: its refusal text, empty when accepted
    SchedulePings schedulePings;
    // What a preparation with an edit uses besides the database and the resolver.
    std::function<ConnectionPreparation::Dependencies()> preparation;
    // The raw editor's test of a copied provider configuration.
    RawEditorService::Validate validateRaw;
  };

  static constexpr std::size_t kMaxEditBytes = 16 * 1024 * 1024;

  ServerAssetService();
  explicit ServerAssetService(Dependencies dependencies);

  // "Server no longer exists" unless the row is an outbound server.
  QCoro::Task<ServerEditDraft> load(std::int64_t id);
  // True when saved; false when the user declined the reconnect (nothing is written then).
  QCoro::Task<bool> save(ServerEditDraft draft, Confirm confirmReconnect);
  // A new manual server named "<display name> · <suffix>"; its id.
  QCoro::Task<std::int64_t> copyLocal(CoreConfigData row, QString suffix);
  // The whole provider configuration of a provider row, as text.
  QCoro::Task<ServerEditDraft> loadComplete(std::int64_t id);
  // A provider configuration saved as a new raw configuration; the new row's id.
  QCoro::Task<std::int64_t> copyAsRaw(std::int64_t id, QString name);
  QCoro::Task<void> favorite(std::int64_t id, bool flag);
  // A format error when the selection names a subscription or server that cannot be used.
  QCoro::Task<void> validateSelection(ServerSelection selection);
  // The deletion of the given rows, of a whole subscription or of a whole manual group.
  QCoro::Task<ServerRemoval> previewRemoval(std::set<std::int64_t> ids = {},
                                            std::optional<std::int64_t> sourceId = std::nullopt,
                                            std::optional<std::int64_t> manualGroupId = std::nullopt);
  QCoro::Task<void> remove(ServerRemoval removal);

  // An outbound row with a measured latency.
  static bool healthy(const CoreConfigData& row);
  // Whether the row's stored data can be used for a connection.
  static bool selectable(const CoreConfigData& row);

 private:
  ConnectionCoordinator& coordinator();
  SubscriptionService& subscriptions();
  // A preparation whose resolver leaves out the excluded rows, with the given server drafts.
  ConnectionCoordinator::PrepareOperation prepareWith(std::map<std::int64_t, ResolvedServer> servers,
                                                      std::set<std::int64_t> excluded);

  SqlExecutor& db_;
  Dependencies deps_;
};

}  // namespace tovik
