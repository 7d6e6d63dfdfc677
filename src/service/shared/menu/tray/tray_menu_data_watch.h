#pragma once

// The live TrayMenuData of one listener: the server catalogue, the raw configurations, the
// routing profiles, the installed routing-data sources and the connection configuration, each
// event replacing its field and delivering the whole record again. Destroying the watch ends
// its five feeds in the order they were opened.

#include <QObject>
#include <exception>
#include <memory>
#include <vector>

#include "service/shared/menu/tray/tray_menu_data.h"

namespace tovik {

class AppDatabase;
class AppEventBus;
class QueryWatchBase;
class ServerCatalogWatch;

class TrayMenuDataWatch : public QObject {
  Q_OBJECT

 public:
  TrayMenuDataWatch(AppDatabase& db, AppEventBus* bus, QObject* parent = nullptr);
  ~TrayMenuDataWatch() override;

  const TrayMenuData& data() const { return data_; }

 signals:
  void changed(const tovik::TrayMenuData& data);
  void failed(std::exception_ptr error);

 private:
  TrayMenuData data_;
  std::unique_ptr<ServerCatalogWatch> catalog_;
  std::vector<std::unique_ptr<QueryWatchBase>> watches_;  // raw rows, profiles, routing data, configuration
};

}  // namespace tovik
