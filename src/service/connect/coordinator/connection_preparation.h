#pragma once

// Turns one stored connection configuration into a runtime record that is ready to start:
// checks the selection, settles the outbound interface, resolves the servers or the provider
// configuration, keeps the core's ports clear of every listener it knows of, compiles the
// configuration, requires its routing data and re-reads every row it used. It writes nothing.
// One object per preparation.

#include <QCoroTask>
#include <QSet>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/async/cancellation_signal.h"
#include "core/db/sql_executor.h"
#include "service/connect/connection_configuration.h"
#include "service/advanced/xray/geodata/geo_data_file_queue.h"
#include "service/connect/coordinator/local_api_access.h"
#include "service/connect/platform/connection_platform_requirements.h"
#include "service/connect/resolver/connection_resolver.h"
#include "service/connect/routing/routing_configuration.h"
#include "service/connect/runtime/connection_runtime.h"

namespace tovik {

class ConnectionPreparation {
 public:
  using NodeReport = std::function<void(const QSet<std::int64_t>&)>;
  using FreePorts = std::function<QCoro::Task<std::vector<int>>(std::optional<std::vector<int>> excluded)>;

  // Every member has the application's real default.
  struct Dependencies {
    std::optional<ConnectionResolver> resolver;  // default: over the database's active servers
    std::shared_ptr<const ConnectionPlatformRequirements> requirements;
    std::optional<LocalApiAccess> localApi;
    // Default: the routing-data store's check, inside the preparation's file-queue turn.
    std::function<QCoro::Task<void>(std::vector<QString>)> requireDependencies;
    FreePorts freePorts;                  // default: the core library's free-port request
    std::optional<QString> runDirectory;  // default: "run" in the VPN data directory
    std::optional<QString> datDirectory;  // default: "dat" in the VPN data directory
  };

  struct Drafts {
    std::shared_ptr<const RoutingConfiguration> custom;
    std::optional<std::string> raw;
    std::map<std::int64_t, ResolvedServer> servers;
  };

  // `filesTurn` is the routing-data file-queue turn of the command the preparation runs in (a
  // turn that holds nothing outside one): the routing-data check joins it instead of queueing
  // behind the command that waits for it.
  ConnectionPreparation(SqlExecutor& database, FilesTurn filesTurn, Dependencies dependencies = {});

  QCoro::Task<ConnectionRuntime> prepare(ConnectionConfiguration configuration,
                                         std::optional<CancellationSignal> cancelled, NodeReport reportNodes,
                                         Drafts drafts = {});

  // Two distinct free ports (SOCKS, metrics) that no inbound's "port" covers; up to five tries.
  QCoro::Task<std::vector<int>> allocateRuntimePorts(Json inbounds, std::vector<int> excludedPorts);

  // Whether the inbound would listen on the local API's loopback port.
  static bool inboundConflictsWithHttpApi(const Json& inbound, int port);

 private:
  SqlExecutor& db_;
  ConnectionResolver resolver_;
  std::shared_ptr<const ConnectionPlatformRequirements> requirements_;
  LocalApiAccess localApi_;
  std::function<QCoro::Task<void>(std::vector<QString>)> requireDependencies_;
  FreePorts freePorts_;
  QString runDirectory_;
  QString datDirectory_;
};

}  // namespace tovik
