/*
 * Opens the catalogue watch and three database watches and forwards their results to the callbacks
 * in the feeds. Each connection has the receiver as its context, and the failures of all four go
 * to the one failed callback. The object owns the watches, so the feeds last as long as it does.
 */
#include "pages/servers/server_screen_watches.h"

#include "core/errors/handled_failure_log.h"

#include "core/db/app_database.h"
#include "core/db/connection_config_dao.h"
#include "core/db/core_config_dao.h"
#include "core/db/routing_profile_dao.h"
#include "core/tools/json.h"
#include "service/connect/routing/custom/routing_profile_state_db.h"
#include "service/servers/catalog/server_catalog_watch.h"

namespace tovik {

ServerScreenWatches::ServerScreenWatches(AppDatabase& database, AppEventBus* bus, QObject* receiver,
                                         ServerScreenFeeds feeds) {
  // Copied out because each connection below keeps its own copy, which outlives the feeds
  // parameter.
  auto failed = feeds.failed;
  catalog_ = std::make_unique<ServerCatalogWatch>(database, bus);
  QObject::connect(catalog_.get(), &ServerCatalogWatch::snapshot, receiver,
                   [deliver = feeds.catalog](const ServerCatalog& catalog) { deliver(catalog); });
  QObject::connect(catalog_.get(), &ServerCatalogWatch::failed, receiver,
                   [failed](std::exception_ptr e) { failed(e); });

  auto raws = CoreConfigDao(database).allRawRowsWithDataStream();
  // The plain pointer stays valid after the unique_ptr moves into watches_: the watch itself does
  // not move, and it is the sender of the signals that use the pointer.
  auto* rawWatch = raws.get();
  QObject::connect(rawWatch, &QueryWatchBase::updated, receiver, [rawWatch, deliver = feeds.raws] {
    if (const auto& rows = rawWatch->current()) deliver(*rows);
  });
  QObject::connect(rawWatch, &QueryWatchBase::failed, receiver, [failed](std::exception_ptr e) { failed(e); });
  watches_.push_back(std::move(raws));

  auto config = ConnectionConfigDao(database).watch();
  auto* configWatch = config.get();
  QObject::connect(configWatch, &QueryWatchBase::updated, receiver,
                   [configWatch, deliver = feeds.configuration, failed] {
                     const auto& row = configWatch->current();
                     if (!row) return;
                     // Nothing may be thrown out of a slot into Qt, so JSON that cannot be read is
                     // reported through failed.
                     try {
                       deliver(ConnectionConfiguration::fromJson(Json::parse(row->configurationJson.toStdString())));
                     } catch (...) {
                       failed(std::current_exception());
                     }
                   });
  QObject::connect(configWatch, &QueryWatchBase::failed, receiver, [failed](std::exception_ptr e) { failed(e); });
  watches_.push_back(std::move(config));

  auto routes = RoutingProfileDao(database).allRowsStream();
  auto* routeWatch = routes.get();
  QObject::connect(routeWatch, &QueryWatchBase::updated, receiver, [routeWatch, deliver = feeds.customRoutes] {
    const auto& rows = routeWatch->current();
    if (!rows) return;
    std::vector<std::shared_ptr<const RoutingConfiguration>> read;
    for (const RoutingProfileData& row : *rows) {
      // The try is inside the loop so that one bad row costs only itself: of three rows with an
      // unreadable second, two are delivered.
      try {
        read.push_back(RoutingProfileStateDb::readConfiguration(row));
      } catch (...) {
        // A stored route that cannot be read is left out; the routing page reports it.
        logHandledFailure("Reading a stored custom route");
      }
    }
    deliver(std::move(read));
  });
  QObject::connect(routeWatch, &QueryWatchBase::failed, receiver, [failed](std::exception_ptr e) { failed(e); });
  watches_.push_back(std::move(routes));
}

// Defined here because the header only declares the watch types, and a unique_ptr needs the whole
// type to delete it.
ServerScreenWatches::~ServerScreenWatches() {
  // Ended in the order they were opened.
  catalog_.reset();
  // Left to themselves the members would go in reverse order of declaration, watches_ before
  // catalog_.
  for (auto& watch : watches_) watch.reset();
}

}  // namespace tovik
