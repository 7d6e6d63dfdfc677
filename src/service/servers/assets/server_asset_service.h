#pragma once

// Changes the servers page and the server editor make to single server rows: loading a server
// for the editor, copying it as a new manual server and marking favourites.

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/db/core_config_row.h"
#include "core/db/sql_executor.h"

namespace tovik {

struct ServerEditDraft {
  CoreConfigData row;  // as loaded
  QString text;        // the JSON text shown and edited
};

class ServerAssetService {
 public:
  using SchedulePings = std::function<void(std::vector<std::int64_t>)>;

  // The application database and latency tests when not given.
  ServerAssetService();
  ServerAssetService(SqlExecutor& database, SchedulePings schedulePings);

  // "Server no longer exists" unless the row is an outbound server.
  QCoro::Task<ServerEditDraft> load(std::int64_t id);
  // A new manual server named "<display name> · <suffix>"; its id.
  QCoro::Task<std::int64_t> copyLocal(CoreConfigData row, QString suffix);
  QCoro::Task<void> favorite(std::int64_t id, bool flag);

  // An outbound row with a measured latency.
  static bool healthy(const CoreConfigData& row);

 private:
  SqlExecutor& db_;
  SchedulePings schedulePings_;
};

}  // namespace tovik
