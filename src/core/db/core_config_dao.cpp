#include "core/db/core_config_dao.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "core/db/active_server_condition.h"
#include "core/db/app_database.h"
#include "core/db/core_config_change_filter.h"
#include "core/db/core_config_slice.h"
#include "core/db/core_config_type.h"
#include "core/db/dao_support.h"
#include "core/db/subscription_enums.h"
#include "core/db/transaction.h"
#include "core/errors/errors.h"

namespace tovik {

namespace {

const QString outboundName = QStringLiteral("outbound");
const QString rawName = QStringLiteral("raw");
const QString remnawaveName = QStringLiteral("Remnawave");

QString selectWhere(const SqlCondition& condition, const QString& more = {}) {
  return QStringLiteral("SELECT * FROM \"core_config\" WHERE %1%2").arg(condition.sql, more);
}

SqlParams joined(SqlParams params, SqlValue more) {
  params.push_back(std::move(more));
  return params;
}

bool storableType(const Value<QString>& type) { return type.present() && coreConfigTypeFromString(*type).has_value(); }

// The new-row checks: every type storable, provider rows owned, at most three raw rows in all.
// They run on the worker, inside the job that inserts the rows.
void checkNewAssets(SqliteConnection& connection, const std::vector<CoreConfigCompanion>& rows) {
  std::int64_t newRaw = 0;
  for (const CoreConfigCompanion& row : rows) {
    if (!storableType(row.type)) throw ArgumentError(std::string("Unsupported asset type"));
    if (*row.type == remnawaveName && (!row.subId.present() || *row.subId < 1)) {
      throw ArgumentError(std::string("Provider configurations require a subscription"));
    }
    if (*row.type == rawName) ++newRaw;
  }
  if (newRaw == 0) return;
  const SqlResult stored =
      connection.query(QStringLiteral("SELECT COUNT(*) FROM \"core_config\" WHERE \"type\" = ?"), sqlParams(rawName));
  if (newRaw + SqlCodec<std::int64_t>::read(stored.rows().front().front()) > 3) {
    throw StateError("At most three new Raw configurations are allowed");
  }
}

// New manual servers go behind the ungrouped manual servers, in input order, out of any group.
void appendManualAssets(SqliteConnection& connection, std::vector<CoreConfigCompanion>& rows) {
  const auto manualNew = [](const CoreConfigCompanion& row) {
    return row.type.present() && *row.type == outboundName && row.subId.present() && *row.subId == 0;
  };
  if (std::none_of(rows.begin(), rows.end(), manualNew)) return;
  const SqlResult largest =
      connection.query(QStringLiteral("SELECT MAX(\"manual_sort_order\") FROM \"core_config\" "
                                      "WHERE \"type\" = ? AND \"sub_id\" = 0 AND \"manual_group_id\" IS NULL"),
                       sqlParams(outboundName));
  std::int64_t next = SqlCodec<std::optional<std::int64_t>>::read(largest.rows().front().front()).value_or(-1) + 1;
  for (CoreConfigCompanion& row : rows) {
    if (!manualNew(row)) continue;
    row.manualGroupId = std::optional<std::int64_t>();
    row.manualSortOrder = next++;
  }
}

// Which columns of a row are present, one bit each in the table's order.
std::uint32_t presentColumns(const CoreConfigCompanion& row) {
  std::uint32_t mask = 0;
  std::uint32_t bit = 1;
  std::apply(
      [&](const auto&... field) {
        const auto take = [&](const auto& column) {
          if ((row.*(column.slot)).present()) mask |= bit;
          bit <<= 1;
        };
        (take(field), ...);
      },
      CoreConfigTable::fields());
  return mask;
}

// The table converts no column on its way in, so a row's values are bound as its slots hold them.
static_assert(&CoreConfigTable::adjustWrite ==
              &TableDescriptor<CoreConfigTable, CoreConfigData, CoreConfigCompanion>::adjustWrite);

// A column's value bound as SqlCodec writes it (a flag as 0 or 1, an absent optional as NULL),
// straight from the row: a batch binds tens of thousands of rows, each without a value to copy
// its texts into first.
void bindSlot(SqliteConnection::Binder& values, int index, const QString& text) { values.text(index, text); }
void bindSlot(SqliteConnection::Binder& values, int index, std::int64_t number) { values.integer(index, number); }
void bindSlot(SqliteConnection::Binder& values, int index, bool flag) { values.integer(index, flag ? 1 : 0); }
template <typename T>
void bindSlot(SqliteConnection::Binder& values, int index, const std::optional<T>& value) {
  if (value) {
    bindSlot(values, index, *value);
  } else {
    values.null(index);
  }
}

// Binds the present columns of a row, in the table's order, as the row's insert statement
// names them, from the parameter at `index` on.
void bindPresent(const CoreConfigCompanion& row, SqliteConnection::Binder& values, int index = 0) {
  std::apply(
      [&](const auto&... field) {
        const auto take = [&](const auto& column) {
          const auto& slot = row.*(column.slot);
          if (slot.present()) bindSlot(values, index++, slot.value());
        };
        (take(field), ...);
      },
      CoreConfigTable::fields());
}

// Rows per insert statement. Each statement costs SQLite a start and an end of its own (the
// table's id counter read and written back, a statement journal opened and closed), which for
// a statement per row was about a third of the writes of a subscription's rows.
constexpr std::size_t kRowsPerInsert = 16;

// The insert of `rows` rows: the statement of one row with its group of values repeated.
QString insertOfRows(const QString& single, std::size_t rows) {
  const qsizetype values = single.lastIndexOf(QStringLiteral(" VALUES ("));
  if (values < 0 || rows <= 1) return single;
  const QString group = single.mid(values + 8);
  QString sql = single;
  sql.reserve(single.size() + (group.size() + 2) * static_cast<qsizetype>(rows - 1));
  for (std::size_t i = 1; i < rows; ++i) sql += QStringLiteral(", ") + group;
  return sql;
}

// Inserts rows[begin, end) in runs of rows with the same present columns, their ids appended
// in order: a subscription's rows are thousands of inserts of one statement text of several
// rows, prepared once and given each row's values as they are bound (no list of values per
// row), and a statement of one row for the rest of a run.
void insertInRuns(SqliteConnection& connection, const std::vector<CoreConfigCompanion>& rows, std::size_t begin,
                  std::size_t end, std::vector<std::int64_t>& ids) {
  const CoreConfigTable& table = CoreConfigTable::instance();
  for (std::size_t start = begin; start < end;) {
    const std::uint32_t mask = presentColumns(rows[start]);
    std::size_t stop = start + 1;
    while (stop < end && presentColumns(rows[stop]) == mask) ++stop;
    // The check of a row is which columns it holds: the first row's check is every row's of
    // the run, which all hold the same.
    const QString sql = table.insertStatement(rows[start]).sql;
    const int columns = std::popcount(mask);
    // A row without columns has no values to repeat.
    const std::size_t perStatement = columns > 0 ? kRowsPerInsert : 1;
    const std::size_t whole = (stop - start) / perStatement;
    if (whole > 0 && perStatement > 1) {
      const std::vector<std::int64_t> last = connection.executeMany(
          insertOfRows(sql, perStatement), whole, [&](std::size_t statement, SqliteConnection::Binder& values) {
            for (std::size_t i = 0; i < perStatement; ++i) {
              bindPresent(rows[start + statement * perStatement + i], values, static_cast<int>(i) * columns);
            }
          });
      // The rows of one statement take consecutive ids in their order, each one above the
      // largest id the table has held (its id counter), the last one's known.
      for (const std::int64_t id : last) {
        for (std::size_t i = perStatement; i > 0; --i) ids.push_back(id - static_cast<std::int64_t>(i - 1));
      }
    }
    const std::size_t rest = perStatement > 1 ? start + whole * perStatement : start;
    const std::vector<std::int64_t> inserted = connection.executeMany(
        sql, stop - rest, [&](std::size_t i, SqliteConnection::Binder& values) { bindPresent(rows[rest + i], values); });
    ids.insert(ids.end(), inserted.begin(), inserted.end());
    start = stop;
  }
}

std::vector<std::int64_t> insertInRuns(SqliteConnection& connection, const std::vector<CoreConfigCompanion>& rows) {
  std::vector<std::int64_t> ids;
  ids.reserve(rows.size());
  insertInRuns(connection, rows, 0, rows.size(), ids);
  return ids;
}

// A delete of a stretch of consecutive ids names its bounds; scattered ids go as one bound list.
// Deletes by stretches are used while a step has few of them, as a subscription's rows inserted
// together have: the list costs SQLite a parse of its text, a sorted copy of the ids and a
// search for every one of them, and a statement per id would cost more.
constexpr std::size_t kIdsPerStretch = 64;

// Deletes the rows of ids[begin, end), in the order of their ids either way; the rows deleted.
std::int64_t deleteIds(SqliteConnection& connection, const std::vector<std::int64_t>& ids, std::size_t begin,
                       std::size_t end) {
  if (begin == end) return 0;
  std::vector<std::int64_t> part(ids.begin() + static_cast<std::ptrdiff_t>(begin),
                                 ids.begin() + static_cast<std::ptrdiff_t>(end));
  std::sort(part.begin(), part.end());
  part.erase(std::unique(part.begin(), part.end()), part.end());
  const auto follows = [&](std::size_t i) {
    return part[i - 1] < std::numeric_limits<std::int64_t>::max() && part[i] == part[i - 1] + 1;
  };
  std::size_t stretches = 1;
  for (std::size_t i = 1; i < part.size(); ++i) stretches += follows(i) ? 0 : 1;
  if (stretches * kIdsPerStretch > part.size()) {
    return connection
        .execute(QStringLiteral("DELETE FROM \"core_config\" WHERE \"id\" IN (SELECT \"value\" FROM json_each(?))"),
                 sqlParams(idArray(part)))
        .changes;
  }
  std::int64_t changes = 0;
  for (std::size_t first = 0; first < part.size();) {
    std::size_t last = first;
    while (last + 1 < part.size() && follows(last + 1)) ++last;
    changes += connection
                   .execute(QStringLiteral("DELETE FROM \"core_config\" WHERE \"id\" BETWEEN ? AND ?"),
                            sqlParams(part[first], part[last]))
                   .changes;
    first = last + 1;
  }
  return changes;
}

QString ownerRowsQuery() {
  return QStringLiteral("SELECT %1 FROM \"core_config\" WHERE \"sub_id\" = ?")
      .arg(QLatin1String(CoreConfigSlice::columns()));
}

// Room for each row's name, type and tags too: texts grown by doubling were copied again and
// again, into fresh pages each time.
constexpr std::size_t kOwnerTextBytesPerRow = 64;
constexpr std::size_t kOwnerSnapshotRowsPerSlice = 4096;

// The owner's rows, whole where wanted and else as marks, in the order read.
CoreConfigDao::OwnerRows readOwnerRows(SqliteConnection& connection, std::int64_t subId,
                                       const CoreConfigDao::WantsRecord& wantsRecord, std::size_t expectedRows) {
  CoreConfigSlice slice;
  CoreConfigDao::OwnerRows rows;
  // Sized at the first row of each kind: a refresh in which every server changed reads marks only.
  connection.queryEach(ownerRowsQuery(), sqlParams(subId), [&](const SqlRowView& row) {
    if (!wantsRecord || wantsRecord(CoreConfigSlice::typeOf(row), CoreConfigSlice::nameOf(row))) {
      if (slice.empty()) slice.reserve(expectedRows, expectedRows * kOwnerTextBytesPerRow);
      slice.add(row);
      return;
    }
    if (rows.marks.empty()) rows.marks.reserve(expectedRows);
    rows.marks.push_back(CoreConfigSlice::markOf(row));
  });
  rows.records.reserve(slice.size());
  for (std::size_t i = 0; i < slice.size(); ++i)
    rows.records.push_back(slice.record(i, i > 0 ? &rows.records.back() : nullptr));
  return rows;
}

QString ownerDataQuery() { return QStringLiteral("SELECT \"id\", \"data\" FROM \"core_config\" WHERE \"sub_id\" = ?"); }

// What readOwnerRows gives, made from the rows read before without their configurations: the
// same records and marks in the same order. The configurations of the rows wanted whole are read
// on their own, in one pass that reads no other column; none when no row is wanted (every server
// changed). None at all when that pass does not meet the rows read before, one by one.
std::optional<CoreConfigDao::OwnerRows> fromSnapshot(SqliteConnection& connection,
                                                     const CoreConfigDao::OwnerSnapshot& stored,
                                                     const CoreConfigDao::WantsRecord& wantsRecord) {
  std::vector<bool> wanted;
  std::size_t count = 0;
  for (const CoreConfigSlice& slice : stored.slices) count += slice.size();
  wanted.reserve(count);
  std::size_t records = 0;
  for (const CoreConfigSlice& slice : stored.slices) {
    for (const CoreConfigSlice::Row& row : slice.rows()) {
      const bool whole = !wantsRecord || wantsRecord(slice.text(row.type), slice.text(row.name));
      wanted.push_back(whole);
      records += whole ? 1 : 0;
    }
  }
  std::vector<std::optional<QString>> data;
  if (records > 0) {
    data.reserve(records);
    std::size_t at = 0;
    std::size_t inSlice = 0;
    auto slice = stored.slices.begin();
    bool met = true;
    connection.queryEach(ownerDataQuery(), sqlParams(stored.subId), [&](const SqlRowView& row) {
      while (met && slice != stored.slices.end() && inSlice == slice->size()) {
        ++slice;
        inSlice = 0;
      }
      if (!met || slice == stored.slices.end() || row.integer(0) != slice->rows()[inSlice].id) {
        met = false;
        return;
      }
      if (wanted[at]) data.push_back(CoreConfigSlice::dataOf(row));
      ++at;
      ++inSlice;
    });
    if (!met || at != count) return std::nullopt;
  }
  CoreConfigDao::OwnerRows rows;
  rows.records.reserve(records);
  rows.marks.reserve(count - records);
  std::size_t at = 0;
  for (const CoreConfigSlice& slice : stored.slices) {
    // A record shares its type and tags only with the record of the row just before it, in
    // its own slice.
    bool follows = false;
    for (std::size_t i = 0; i < slice.size(); ++i, ++at) {
      if (!wanted[at]) {
        rows.marks.push_back(slice.mark(i));
        follows = false;
        continue;
      }
      CoreConfigData record = slice.record(i, follows ? &rows.records.back() : nullptr);
      record.data = std::move(data[rows.records.size()]);
      rows.records.push_back(std::move(record));
      follows = true;
    }
  }
  return rows;
}

std::vector<std::pair<QString, SqlParams>> insertStatements(const std::vector<CoreConfigCompanion>& rows) {
  std::vector<std::pair<QString, SqlParams>> statements;
  statements.reserve(rows.size());
  for (const CoreConfigCompanion& row : rows) {
    SqlStatement statement = CoreConfigTable::instance().insertStatement(row);
    statements.emplace_back(std::move(statement.sql), std::move(statement.params));
  }
  return statements;
}

}  // namespace

QCoro::Task<std::optional<CoreConfigData>> CoreConfigDao::searchRow(std::int64_t id) {
  co_return co_await selectSingle<CoreConfigTable>(
      ex_, QStringLiteral("SELECT * FROM \"core_config\" WHERE \"id\" = ?"), sqlParams(id));
}

QCoro::Task<std::optional<CoreConfigData>> CoreConfigDao::searchActiveOutboundRow(std::int64_t id) {
  const SqlCondition active = activeOutboundCondition();
  co_return co_await selectSingle<CoreConfigTable>(ex_, selectWhere(active, QStringLiteral(" AND \"id\" = ?")),
                                                   joined(active.params, id));
}

QCoro::Task<std::optional<CoreConfigData>> CoreConfigDao::searchActiveServerRow(std::int64_t id) {
  const SqlCondition active = activeServerCondition();
  co_return co_await selectSingle<CoreConfigTable>(ex_, selectWhere(active, QStringLiteral(" AND \"id\" = ?")),
                                                   joined(active.params, id));
}

QCoro::Task<std::vector<CoreConfigData>> CoreConfigDao::activeServerRowsByIds(std::vector<std::int64_t> ids) {
  if (ids.empty()) co_return std::vector<CoreConfigData>{};
  // The ids travel as one bound JSON list, so that no count of ids meets SQLite's limit of bound
  // values.
  QString list = QStringLiteral("[");
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) list += QLatin1Char(',');
    list += QString::number(ids[i]);
  }
  list += QLatin1Char(']');
  const SqlCondition active = activeServerCondition();
  std::vector<CoreConfigData> found = co_await selectRecords<CoreConfigTable>(
      ex_, selectWhere(active, QStringLiteral(" AND \"id\" IN (SELECT \"value\" FROM json_each(?))")),
      joined(active.params, list));
  std::unordered_map<std::int64_t, std::size_t> at;
  at.reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) at.emplace(found[i].id, i);
  std::vector<CoreConfigData> ordered;
  ordered.reserve(found.size());
  for (const std::int64_t id : ids) {
    const auto row = at.find(id);
    if (row == at.end()) continue;
    ordered.push_back(std::move(found[row->second]));
    at.erase(row);  // an id given twice gives its row once
  }
  co_return ordered;
}

std::unique_ptr<QueryWatch<std::vector<CoreConfigData>>> CoreConfigDao::watchServers(QObject* parent) {
  AppDatabase* db = &ex_.database();
  return std::make_unique<QueryWatch<std::vector<CoreConfigData>>>(
      *db, QSet<QString>{QStringLiteral("core_config"), QStringLiteral("subscription")},
      [](SqlExecutor& ex) { return daoCall(ex, &CoreConfigDao::allActiveServerRows); }, false, parent);
}

QCoro::Task<std::vector<CoreConfigData>> CoreConfigDao::allActiveServerRows() {
  const SqlCondition active = activeServerCondition();
  co_return co_await selectRecords<CoreConfigTable>(ex_, selectWhere(active, QStringLiteral(" ORDER BY \"id\" ASC")),
                                                    active.params);
}

QCoro::Task<std::vector<std::int64_t>> CoreConfigDao::activeServerIds() {
  const SqlCondition active = activeServerCondition();
  const SqlResult result = co_await ex_.select(
      QStringLiteral("SELECT \"id\" FROM \"core_config\" WHERE %1 AND \"data\" IS NOT NULL").arg(active.sql),
      active.params);
  std::vector<std::int64_t> ids;
  ids.reserve(result.size());
  for (const auto& row : result.rows()) ids.push_back(SqlCodec<std::int64_t>::read(row.front()));
  co_return ids;
}

QCoro::Task<std::vector<CoreConfigData>> CoreConfigDao::allServerRowsWithDataBySubId(std::int64_t subId) {
  const SqlCondition active = activeServerCondition();
  co_return co_await selectRecords<CoreConfigTable>(
      ex_, selectWhere(active, QStringLiteral(" AND \"sub_id\" = ? ORDER BY \"delay\" ASC")),
      joined(active.params, subId));
}

QCoro::Task<std::vector<CoreConfigData>> CoreConfigDao::allOutboundRowsWithDataBySubId() {
  const SqlCondition active = activeOutboundCondition();
  co_return co_await selectRecords<CoreConfigTable>(
      ex_, selectWhere(active, QStringLiteral(" AND \"sub_id\" = 0 ORDER BY \"delay\" ASC")), active.params);
}

QCoro::Task<std::vector<CoreConfigData>> CoreConfigDao::allRowsBySubId(std::int64_t subId) {
  OwnerRows rows = co_await rowsBySubId(subId, {});
  co_return std::move(rows.records);
}

QCoro::Task<CoreConfigDao::OwnerSnapshot> CoreConfigDao::ownerSnapshot(std::int64_t subId) {
  auto read = [subId](SqliteConnection& connection) {
    OwnerSnapshot snapshot;
    snapshot.subId = subId;
    // Without the configurations: megabytes of them copied into fresh pages cost a refresh in
    // which every server changed more than reading those it needs once more costs one that
    // finds its servers unchanged. A full slice is followed by one twice its size rather than
    // grown: growing copied its texts again and again.
    std::size_t rows = 256;
    connection.queryEach(ownerRowsQuery(), sqlParams(subId), [&](const SqlRowView& row) {
      if (!snapshot.slices.empty() && snapshot.slices.back().addWithinRoom(row, false)) return;
      if (!snapshot.slices.empty()) rows = std::min<std::size_t>(rows * 2, kOwnerSnapshotRowsPerSlice);
      CoreConfigSlice& next = snapshot.slices.emplace_back();
      next.reserve(rows, rows * kOwnerTextBytesPerRow);
      // A row larger than a whole slice's room grows the slice it starts.
      if (!next.addWithinRoom(row, false)) next.add(row, false);
    });
    // Taken after the rows, on the lock their read held: a later change moves it on.
    snapshot.dataVersion = connection.dataVersion();
    return snapshot;
  };
  co_return co_await ex_.readJob(std::move(read));
}

QCoro::Task<CoreConfigDao::OwnerRows> CoreConfigDao::rowsBySubId(std::int64_t subId, WantsRecord wantsRecord,
                                                                 std::size_t expectedRows,
                                                                 std::shared_ptr<const OwnerSnapshot> earlier) {
  // A subscription has tens of thousands of rows: packed as they are stepped and made into
  // records on the worker, without a list of values per row in between.
  auto read = [subId, wantsRecord = std::move(wantsRecord), expectedRows,
               earlier = std::move(earlier)](SqliteConnection& connection) mutable {
    // Only a transaction holds the lock that keeps the version current until its writes.
    const bool unchanged = earlier && earlier->subId == subId && connection.inTransaction() &&
                           earlier->dataVersion == connection.dataVersion();
    std::optional<OwnerRows> taken;
    if (unchanged) taken = fromSnapshot(connection, *earlier, wantsRecord);
    OwnerRows rows = taken ? std::move(*taken) : readOwnerRows(connection, subId, wantsRecord, expectedRows);
    wantsRecord = nullptr;  // whatever the filter holds is freed here, on the worker
    earlier.reset();
    return rows;
  };
  co_return co_await ex_.readJob(std::move(read));
}

QCoro::Task<std::vector<CoreConfigData>> CoreConfigDao::allServerAndProviderRows() {
  co_return co_await selectRecords<CoreConfigTable>(
      ex_, QStringLiteral("SELECT * FROM \"core_config\" WHERE \"type\" IN (?, ?) ORDER BY \"id\" ASC"),
      sqlParams(outboundName, remnawaveName));
}

QCoro::Task<std::vector<CoreConfigData>> CoreConfigDao::allRawRowsWithData() {
  co_return co_await selectRecords<CoreConfigTable>(
      ex_, QStringLiteral("SELECT * FROM \"core_config\" WHERE \"type\" = ? ORDER BY \"id\" ASC"), sqlParams(rawName));
}

std::unique_ptr<QueryWatch<std::optional<CoreConfigData>>> CoreConfigDao::rowStream(std::int64_t id, QObject* parent) {
  return std::make_unique<QueryWatch<std::optional<CoreConfigData>>>(
      ex_.database(), QSet<QString>{QStringLiteral("core_config")},
      [id](SqlExecutor& ex) { return daoCall(ex, &CoreConfigDao::searchRow, id); }, true, parent);
}

std::unique_ptr<QueryWatch<std::vector<CoreConfigData>>> CoreConfigDao::allRawRowsWithDataStream(QObject* parent) {
  AppDatabase* db = &ex_.database();
  // The raw rows are few among every server; the filter keeps a write to other rows (a latency
  // test's delays, say) from reading the whole table again for them.
  return std::make_unique<QueryWatch<std::vector<CoreConfigData>>>(
      *db, QSet<QString>{QStringLiteral("core_config")},
      [](SqlExecutor& ex) { return daoCall(ex, &CoreConfigDao::allRawRowsWithData); }, true, parent,
      std::make_unique<CoreConfigChangeFilter>(SqlCondition{QStringLiteral("\"row\".\"type\" = ?"), {rawName}}));
}

std::vector<std::int64_t> CoreConfigDao::insertAssets(SqliteConnection& connection,
                                                      std::vector<CoreConfigCompanion> rows) {
  checkNewAssets(connection, rows);
  appendManualAssets(connection, rows);
  return insertInRuns(connection, rows);
}

std::vector<std::int64_t> CoreConfigDao::replaceAssets(SqliteConnection& connection, std::vector<std::int64_t> deleting,
                                                       std::vector<CoreConfigCompanion> rows) {
  // In the table's order, so that each step below deletes a stretch of it.
  std::sort(deleting.begin(), deleting.end());
  // A new raw row is counted with the stored ones, and a new manual server goes behind the stored
  // ones: their checks read what the deletes leave, so every delete comes first.
  const bool readsStored = std::any_of(rows.begin(), rows.end(), [](const CoreConfigCompanion& row) {
    return row.type.present() &&
           (*row.type == rawName || (*row.type == outboundName && row.subId.present() && *row.subId == 0));
  });
  if (readsStored || rows.empty()) {
    deleteIds(connection, deleting, 0, deleting.size());
    if (rows.empty()) return {};
    return insertAssets(connection, std::move(rows));
  }
  checkNewAssets(connection, rows);
  // The pages a step frees are taken again by its inserts while SQLite still holds them: all
  // the deletes first freed thousands of pages that went out of its cache, zeroed, before the
  // inserts took them and wrote them again (20,000 rows: about 130 ms in turns, 200 to 240 ms
  // one after the other).
  constexpr std::size_t kRowsPerStep = 1024;
  const std::size_t steps =
      std::max<std::size_t>(1, (std::max(deleting.size(), rows.size()) + kRowsPerStep - 1) / kRowsPerStep);
  std::vector<std::int64_t> ids;
  ids.reserve(rows.size());
  for (std::size_t step = 0; step < steps; ++step) {
    deleteIds(connection, deleting, deleting.size() * step / steps, deleting.size() * (step + 1) / steps);
    insertInRuns(connection, rows, rows.size() * step / steps, rows.size() * (step + 1) / steps, ids);
  }
  return ids;
}

QCoro::Task<std::int64_t> CoreConfigDao::insertAssetRow(CoreConfigCompanion row) {
  std::vector<CoreConfigCompanion> rows{std::move(row)};
  auto job = [rows = std::move(rows)](SqliteConnection& connection) { return insertAssets(connection, rows).front(); };
  co_return co_await ex_.writeJob(std::move(job));
}

QCoro::Task<std::int64_t> CoreConfigDao::insertAssetRows(std::vector<CoreConfigCompanion> rows) {
  // An empty list writes nothing and opens no transaction.
  if (rows.empty()) co_return 0;
  const auto count = static_cast<std::int64_t>(rows.size());
  // Moved into the insert, so the rows are freed on the worker.
  auto job = [rows = std::move(rows)](SqliteConnection& connection) mutable {
    insertAssets(connection, std::move(rows));
  };
  co_await ex_.writeJob(std::move(job));
  co_return count;
}

QCoro::Task<std::int64_t> CoreConfigDao::insertRow(CoreConfigCompanion row) {
  co_return co_await insertStatement(ex_, CoreConfigTable::instance().insertStatement(row));
}

QCoro::Task<std::int64_t> CoreConfigDao::insertRows(std::vector<CoreConfigCompanion> rows) {
  if (rows.empty()) co_return 0;
  co_await ex_.writeBatch(insertStatements(rows));
  co_return static_cast<std::int64_t>(rows.size());
}

QCoro::Task<bool> CoreConfigDao::updateRow(CoreConfigData row) {
  if (!coreConfigTypeFromString(row.type)) throw StateError("Unsupported asset type");
  SqlStatement statement = CoreConfigTable::instance().updateStatement(row, QStringList{QStringLiteral("type")});
  const SqlWriteOutcome outcome = co_await ex_.write(std::move(statement.sql), std::move(statement.params));
  co_return outcome.changes > 0;
}

QCoro::Task<std::int64_t> CoreConfigDao::deleteRowsByIds(QSet<std::int64_t> ids) {
  if (ids.isEmpty()) co_return 0;
  // A refresh deletes up to a hundred thousand rows: their list is made, and the set freed, on
  // the worker, not on the window's thread.
  auto job = [ids = std::move(ids)](SqliteConnection& connection) mutable {
    const QSet<std::int64_t> taken = std::exchange(ids, {});
    const std::vector<std::int64_t> list(taken.begin(), taken.end());
    return deleteIds(connection, list, 0, list.size());
  };
  co_return co_await ex_.writeJob(std::move(job));
}

QCoro::Task<std::int64_t> CoreConfigDao::clear() {
  const SqlWriteOutcome outcome = co_await ex_.write(QStringLiteral("DELETE FROM \"core_config\""));
  co_return outcome.changes;
}

}  // namespace tovik
