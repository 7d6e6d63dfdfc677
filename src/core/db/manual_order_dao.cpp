/*
 * Reads and rewrites the arrangement of the manual servers, one statement per call on the
 * executor. Both core_config statements carry the same test, so writePosition cannot move a row
 * that manualRows would leave out. The writes reduce the changed-row count to a bool.
 */
#include "core/db/manual_order_dao.h"

#include "core/db/dao_support.h"

namespace tovik {

QCoro::Task<std::vector<CoreConfigData>> ManualOrderDao::manualRows() {
  co_return co_await selectRecords<CoreConfigTable>(
      ex_, QStringLiteral("SELECT * FROM \"core_config\" WHERE \"type\" = ? AND \"sub_id\" = 0 ORDER BY \"id\" ASC"),
      sqlParams(QStringLiteral("outbound")));
}

QCoro::Task<bool> ManualOrderDao::writePosition(std::int64_t id, std::optional<std::int64_t> groupId,
                                                std::int64_t position) {
  // A missing group is still bound as a parameter, so the column is written either way and a
  // former group does not survive the move.
  SqlValue group = groupId ? SqlValue(*groupId) : SqlValue();
  const SqlWriteOutcome outcome =
      co_await ex_.write(QStringLiteral("UPDATE \"core_config\" SET \"manual_group_id\" = ?, \"manual_sort_order\" = ? "
                                        "WHERE \"id\" = ? AND \"type\" = ? AND \"sub_id\" = 0"),
                         sqlParams(std::move(group), position, id, QStringLiteral("outbound")));
  // SQLite counts matched rows, so rewriting a row's present position still gives true.
  co_return outcome.changes > 0;
}

QCoro::Task<bool> ManualOrderDao::renameGroup(std::int64_t id, QString name) {
  const SqlWriteOutcome outcome =
      co_await ex_.write(QStringLiteral("UPDATE \"manual_server_group\" SET \"name\" = ? WHERE \"id\" = ?"),
                         sqlParams(std::move(name), id));
  co_return outcome.changes > 0;
}

QCoro::Task<bool> ManualOrderDao::writeGroupOrder(std::int64_t id, std::int64_t sortOrder) {
  const SqlWriteOutcome outcome =
      co_await ex_.write(QStringLiteral("UPDATE \"manual_server_group\" SET \"sort_order\" = ? WHERE \"id\" = ?"),
                         sqlParams(sortOrder, id));
  co_return outcome.changes > 0;
}

}  // namespace tovik
