#pragma once

// Access to the geo_data table: the routing-data sources. Rows with an id above 0 are custom
// sources; the built-in ones have fixed ids of 0 or below. A source is published when installed.

#include <QCoroTask>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/db/geo_data_row.h"
#include "core/db/query_watch.h"
#include "core/db/sql_executor.h"

namespace tovik {

class GeoDataDao {
 public:
  explicit GeoDataDao(SqlExecutor& executor) : ex_(executor) {}

  QCoro::Task<std::optional<GeoDataData>> searchRow(std::int64_t id);
  // The row with exactly this name; a second one fails (the names are kept unique).
  QCoro::Task<std::optional<GeoDataData>> searchRowByName(QString name);
  QCoro::Task<std::vector<GeoDataData>> allRows();  // custom sources only
  QCoro::Task<std::vector<GeoDataData>> allSources();
  std::unique_ptr<QueryWatch<std::vector<GeoDataData>>> allSourcesStream(QObject* parent = nullptr);
  QCoro::Task<std::vector<GeoDataData>> publishedRows();
  std::unique_ptr<QueryWatch<std::vector<GeoDataData>>> publishedRowsStream(QObject* parent = nullptr);
  std::unique_ptr<QueryWatch<std::optional<GeoDataData>>> watchPublishedRow(std::int64_t id, QObject* parent = nullptr);
  QCoro::Task<std::int64_t> insertRow(GeoDataCompanion row);
  QCoro::Task<bool> updateRow(GeoDataData row);
  QCoro::Task<std::int64_t> deleteRow(std::int64_t id);
  QCoro::Task<std::int64_t> clearCustom();
  QCoro::Task<std::int64_t> clearPublished();
  QCoro::Task<std::int64_t> clear();

 private:
  QCoro::Task<std::optional<GeoDataData>> publishedRow(std::int64_t id);
  QCoro::Task<std::int64_t> deleteWhere(QString condition, SqlParams params = {});

  SqlExecutor& ex_;
};

}  // namespace tovik
