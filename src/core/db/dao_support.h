#pragma once

// Small helpers shared by the data-access objects: reading rows into records, reading at most
// one row, inserting a partial row, and passing a set of ids as one bound JSON array.

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/async/run_in_pool.h"
#include "core/db/sql_executor.h"
#include "core/db/table_descriptor.h"
#include "core/errors/errors.h"

namespace tovik {

template <typename Table>
QCoro::Task<std::vector<std::remove_cvref_t<decltype(Table::instance().map(SqlResult(), 0))>>> selectRecords(
    SqlExecutor& ex, QString sql, SqlParams params = {}) {
  SqlResult result = co_await ex.select(std::move(sql), std::move(params));
  // Thousands of rows are made into records on a worker, so a large read does not hold up the
  // window; a few are made here.
  constexpr std::size_t kMappedHere = 4096;
  if (result.size() <= kMappedHere) co_return Table::instance().mapAll(result);
  auto map = [result = std::move(result)]() { return Table::instance().mapAll(result); };
  auto records = co_await runInPool(std::move(map));
  co_return records;
}

// At most one row; a second one is a failure, since the callers keep the key unique.
template <typename Table>
QCoro::Task<std::optional<std::remove_cvref_t<decltype(Table::instance().map(SqlResult(), 0))>>> selectSingle(
    SqlExecutor& ex, QString sql, SqlParams params = {}) {
  const SqlResult result = co_await ex.select(std::move(sql), std::move(params));
  if (result.size() > 1) {
    throw StateError("Expected at most one row, got " + std::to_string(result.size()));
  }
  if (result.empty()) co_return std::nullopt;
  co_return Table::instance().map(result, 0);
}

inline QCoro::Task<std::int64_t> insertStatement(SqlExecutor& ex, SqlStatement statement) {
  const SqlWriteOutcome outcome = co_await ex.write(std::move(statement.sql), std::move(statement.params));
  co_return outcome.lastInsertRowId;
}

// Calls a data-access object's operation on a new object built on the executor (the query of a
// watch, which gets its database only when it runs). The object lives in this frame.
template <typename Dao, typename R, typename... Params, typename... Args>
QCoro::Task<R> daoCall(SqlExecutor& ex, QCoro::Task<R> (Dao::*operation)(Params...), Args... args) {
  Dao dao(ex);
  QCoro::Task<R> task = (dao.*operation)(std::move(args)...);
  R result = co_await std::move(task);
  co_return result;
}

// A JSON array of the ids, read in SQL through json_each, so a set of any size is one value.
QString idArray(const std::vector<std::int64_t>& ids);

}  // namespace tovik
