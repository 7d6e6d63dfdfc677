#pragma once

// The four live feeds every server screen and the connect page mirror: the server catalogue,
// the raw configurations, the stored connection configuration and the readable custom routes.
// A watch that fails keeps listening; its next result is delivered as usual. Destroying the
// object ends every feed.

#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "core/db/core_config_row.h"
#include "service/connect/connection_configuration.h"
#include "service/connect/routing/routing_configuration.h"
#include "service/servers/catalog/server_catalog.h"

namespace tovik {

class AppDatabase;
class AppEventBus;
class QueryWatchBase;
class ServerCatalogWatch;

struct ServerScreenFeeds {
  std::function<void(const ServerCatalog&)> catalog;
  std::function<void(const std::vector<CoreConfigData>&)> raws;
  std::function<void(const ConnectionConfiguration&)> configuration;
  // Routes that cannot be read are left out.
  std::function<void(std::vector<std::shared_ptr<const RoutingConfiguration>>)> customRoutes;
  std::function<void(std::exception_ptr)> failed;
};

class ServerScreenWatches {
 public:
  // receiver: the object the deliveries run on (they stop when it goes).
  ServerScreenWatches(AppDatabase& database, AppEventBus* bus, QObject* receiver, ServerScreenFeeds feeds);
  ~ServerScreenWatches();

 private:
  std::unique_ptr<ServerCatalogWatch> catalog_;
  std::vector<std::unique_ptr<QueryWatchBase>> watches_;
};

}  // namespace tovik
