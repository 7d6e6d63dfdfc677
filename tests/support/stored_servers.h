#pragma once

// A plain VLESS server row stored straight into a test profile's database, for journeys that
// start from servers already in the list.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "core/db/core_config_dao.h"
#include "core/db/sql_executor.h"
#include "service/servers/outbound/outbound_rows.h"
#include "support/run_task.h"

namespace tovik::test {

inline std::int64_t storeVlessServer(SqlExecutor& database, const QString& name) {
  CoreConfigCompanion row =
      CoreConfigCompanion::insert(name, QStringLiteral("outbound"), QStringLiteral("vless"), 100, 0);
  const std::string document = encodeSingleOutbound(
      {{"protocol", "vless"},
       {"tag", name.toStdString()},
       {"settings", {{"vnext", {{{"address", "127.0.0.1"}, {"port", 443}, {"users", {{{"id", "u"}}}}}}}}}});
  row.data = std::optional<QString>(QString::fromLatin1(QByteArray::fromStdString(document).toBase64()));
  return runTask(CoreConfigDao(database).insertRow(row));
}

}  // namespace tovik::test
