#pragma once

// Access to the single connection_config row (id 1). An empty table reads as the default row,
// whose configuration chooses only the traffic mode allVpn. A commit stores the text together
// with whatever the caller's writer writes, in one transaction.

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

#include "core/db/connection_config_row.h"
#include "core/db/query_watch.h"
#include "core/db/sql_executor.h"

namespace tovik {

class ConnectionConfigDao {
 public:
  // Writes other rows inside the commit's transaction, on the transaction it is given.
  using AssetWriter = std::function<QCoro::Task<void>(Transaction&)>;

  static const QString defaultConfigurationJson;
  static ConnectionConfigData defaultRow();

  explicit ConnectionConfigDao(SqlExecutor& executor) : ex_(executor) {}

  QCoro::Task<ConnectionConfigData> read();
  std::unique_ptr<QueryWatch<ConnectionConfigData>> watch(QObject* parent = nullptr);
  // Ensures row 1, runs the writer, then stores the text; a failing writer undoes it all.
  QCoro::Task<void> commit(QString configurationJson, AssetWriter writeAssets = {});
  // Deletes the row, so that reads give the default row again.
  QCoro::Task<void> reset();

 private:
  SqlExecutor& ex_;
};

}  // namespace tovik
