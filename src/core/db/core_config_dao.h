#pragma once

// Access to the core_config table and its storage rules: which rows are usable servers (by
// type, owner and the owner's subscription mode, tested inside each statement), at most three
// raw configurations, the manual order of new manual servers, and the three storable types.
//
// A DAO issues its statements on the executor it is built on: on the database (CoreConfigDao(db))
// each runs on its own, on a transaction (CoreConfigDao(tx)) inside it.

#include <QCoroTask>
#include <QSet>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/db/core_config_row.h"
#include "core/db/core_config_slice.h"
#include "core/db/query_watch.h"
#include "core/db/sql_executor.h"

namespace tovik {

class CoreConfigDao {
 public:
  explicit CoreConfigDao(SqlExecutor& executor) : ex_(executor) {}

  QCoro::Task<std::optional<CoreConfigData>> searchRow(std::int64_t id);
  QCoro::Task<std::optional<CoreConfigData>> searchActiveOutboundRow(std::int64_t id);
  QCoro::Task<std::optional<CoreConfigData>> searchActiveServerRow(std::int64_t id);
  // The active servers among the ids, read in one query (a list of thousands of ids would
  // otherwise cost one worker turn each), in the order of the ids; ids without such a row are
  // left out.
  QCoro::Task<std::vector<CoreConfigData>> activeServerRowsByIds(std::vector<std::int64_t> ids);

  // Active servers by id; delivered again after writes to core_config or subscription.
  std::unique_ptr<QueryWatch<std::vector<CoreConfigData>>> watchServers(QObject* parent = nullptr);
  QCoro::Task<std::vector<CoreConfigData>> allActiveServerRows();
  // Ids of the active servers that have data.
  QCoro::Task<std::vector<std::int64_t>> activeServerIds();
  // Active servers of one subscription, by delay.
  QCoro::Task<std::vector<CoreConfigData>> allServerRowsWithDataBySubId(std::int64_t subId);
  // The manual servers (active outbound rows with sub_id 0), by delay.
  QCoro::Task<std::vector<CoreConfigData>> allOutboundRowsWithDataBySubId();
  // Every row of the owner, of any type, active or not.
  QCoro::Task<std::vector<CoreConfigData>> allRowsBySubId(std::int64_t subId);
  // Tells, on the database worker, whether a row of this type and name (UTF-8, as stored) is
  // wanted as a record.
  using WantsRecord = std::function<bool(std::string_view type, std::string_view name)>;
  struct OwnerRows {
    std::vector<CoreConfigData> records;  // the wanted rows, whole, in the order read
    std::vector<CoreConfigMark> marks;    // every other row
  };
  // Every row of the owner as stored but without its configuration (data), packed (no records
  // made) in slices one after another, with the database file's data version when they were
  // read: a reader that must not wait for the read later (a refresh, while its new rows are
  // made) reads them ahead, and rowsBySubId takes them if nothing changed since.
  struct OwnerSnapshot {
    std::int64_t subId = 0;
    std::vector<CoreConfigSlice> slices;
    std::uint32_t dataVersion = 0;
  };
  QCoro::Task<OwnerSnapshot> ownerSnapshot(std::int64_t subId);
  // The same rows, each whole where `wantsRecord` answers true and else as a mark only: a refresh
  // that matches rows by type, name and data needs nothing but the id of a row that no new row
  // names, to delete it or leave it. `expectedRows` sizes the read's buffers. Inside a
  // transaction, a snapshot of the owner taken while the file held the version it holds now (the
  // rows cannot differ) stands for the read, and only the configurations of the rows wanted whole
  // are read (none when no row is wanted); otherwise the rows are read.
  QCoro::Task<OwnerRows> rowsBySubId(std::int64_t subId, WantsRecord wantsRecord, std::size_t expectedRows = 0,
                                     std::shared_ptr<const OwnerSnapshot> earlier = nullptr);
  QCoro::Task<std::vector<CoreConfigData>> allRawRowsWithData();
  // Every server and provider row ("outbound" and "Remnawave"), active or not, by id.
  QCoro::Task<std::vector<CoreConfigData>> allServerAndProviderRows();
  // One row as stored (none once it is gone), delivered again only when a write changed it.
  std::unique_ptr<QueryWatch<std::optional<CoreConfigData>>> rowStream(std::int64_t id, QObject* parent = nullptr);
  // The raw rows by id; a list equal to the previous one is not delivered again.
  std::unique_ptr<QueryWatch<std::vector<CoreConfigData>>> allRawRowsWithDataStream(QObject* parent = nullptr);

  // Checked inserts in one transaction: storable type, provider rows owned by a subscription,
  // at most three raw rows, and new manual servers appended to the manual order.
  QCoro::Task<std::int64_t> insertAssetRow(CoreConfigCompanion row);
  // The list is written in one worker job with a transaction of its own (a savepoint inside a
  // transaction); an empty list issues no statement.
  QCoro::Task<std::int64_t> insertAssetRows(std::vector<CoreConfigCompanion> rows);
  // The checked insert of new rows on a connection of the worker; their ids in input order.
  static std::vector<std::int64_t> insertAssets(SqliteConnection& connection, std::vector<CoreConfigCompanion> rows);
  // Deletes the rows of `deleting` and makes the new rows' checked inserts, on a connection of
  // the worker: the same rows, ids and order as deleting them all first and then inserting, with
  // the two taken in turns, step by step, where the new rows' checks read no stored row.
  // The new ids in input order.
  static std::vector<std::int64_t> replaceAssets(SqliteConnection& connection, std::vector<std::int64_t> deleting,
                                                 std::vector<CoreConfigCompanion> rows);
  // Plain inserts without checks or ordering (backup restore).
  QCoro::Task<std::int64_t> insertRow(CoreConfigCompanion row);
  QCoro::Task<std::int64_t> insertRows(std::vector<CoreConfigCompanion> rows);
  // Writes every column into the row with the same id and the same type.
  QCoro::Task<bool> updateRow(CoreConfigData row);
  QCoro::Task<std::int64_t> deleteRowsByIds(QSet<std::int64_t> ids);
  QCoro::Task<std::int64_t> clear();

 private:
  SqlExecutor& ex_;
};

}  // namespace tovik
