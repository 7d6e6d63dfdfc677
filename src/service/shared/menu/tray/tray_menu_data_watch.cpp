/*
 * Gathers five database feeds into one TrayMenuData and emits the complete record after each
 * successful feed event, so a listener never has to merge parts. A handler first updates data_ and
 * then emits changed, which means data() already agrees with the signal. Errors from the feeds
 * leave through the one failed signal and keep the data gathered so far.
 */
#include "service/shared/menu/tray/tray_menu_data_watch.h"

#include "core/db/app_database.h"
#include "core/db/connection_config_dao.h"
#include "core/db/core_config_dao.h"
#include "core/db/geo_data_dao.h"
#include "core/db/routing_profile_dao.h"
#include "core/tools/json.h"
#include "service/connect/connection_configuration.h"
#include "service/servers/catalog/server_catalog_watch.h"

namespace tovik {

TrayMenuDataWatch::TrayMenuDataWatch(AppDatabase& db, AppEventBus* bus, QObject* parent) : QObject(parent) {
  auto forwardFailure = [this](std::exception_ptr error) { emit failed(error); };

  catalog_ = std::make_unique<ServerCatalogWatch>(db, bus);
  connect(catalog_.get(), &ServerCatalogWatch::snapshot, this, [this](const ServerCatalog& catalog) {
    data_.catalog = catalog;
    emit changed(data_);
  });
  connect(catalog_.get(), &ServerCatalogWatch::failed, this, forwardFailure);

  auto raw = CoreConfigDao(db).allRawRowsWithDataStream();
  // The typed pointer is captured because watches_ keeps just the base type, which is not enough
  // to call current() on the rows.
  connect(raw.get(), &QueryWatchBase::updated, this, [this, watch = raw.get()] {
    data_.rawRows = *watch->current();
    emit changed(data_);
  });
  auto profiles = RoutingProfileDao(db).allRowsStream();
  // The record has no field for profile rows, so this event sends the data again as it stands.
  connect(profiles.get(), &QueryWatchBase::updated, this, [this] { emit changed(data_); });
  auto geoData = GeoDataDao(db).publishedRowsStream();
  connect(geoData.get(), &QueryWatchBase::updated, this, [this, watch = geoData.get()] {
    // Refilled from scratch on each event; of rows with ids -1, 0 and 7 only 7 is kept.
    data_.geoDataRows.clear();
    for (const GeoDataData& row : *watch->current()) {
      if (row.id > 0) data_.geoDataRows.push_back(row);
    }
    emit changed(data_);
  });
  auto configuration = ConnectionConfigDao(db).watch();
  connect(configuration.get(), &QueryWatchBase::updated, this, [this, watch = configuration.get()] {
    // A row that cannot be read keeps the previous settings and reports the error.
    try {
      const Json json = parseJsonObject(watch->current()->configurationJson.toStdString());
      data_.settings = ConnectionConfiguration::fromJson(json).connection;
    } catch (...) {
      emit failed(std::current_exception());
      return;
    }
    emit changed(data_);
  });
  for (QueryWatchBase* watch :
       {static_cast<QueryWatchBase*>(raw.get()), static_cast<QueryWatchBase*>(profiles.get()),
        static_cast<QueryWatchBase*>(geoData.get()), static_cast<QueryWatchBase*>(configuration.get())}) {
    connect(watch, &QueryWatchBase::failed, this, forwardFailure);
  }
  // Moving the pointers leaves the watch objects in place, so the raw pointers captured above stay
  // valid.
  watches_.push_back(std::move(raw));
  watches_.push_back(std::move(profiles));
  watches_.push_back(std::move(geoData));
  watches_.push_back(std::move(configuration));
}

// Left to themselves, the members would go in reverse order of declaration, watches_ before
// catalog_; the explicit resets fix the opposite order.
TrayMenuDataWatch::~TrayMenuDataWatch() {
  catalog_.reset();
  for (auto& watch : watches_) watch.reset();
}

}  // namespace tovik
