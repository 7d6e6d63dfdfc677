#pragma once

// The rows of one query: the result column names once, then the values of every row.

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "core/db/sql_value.h"

namespace tovik {

class SqlResult {
 public:
  SqlResult() = default;
  SqlResult(std::vector<QString> columns, std::vector<std::vector<SqlValue>> rows)
      : columns_(std::move(columns)), rows_(std::move(rows)) {}

  const std::vector<QString>& columns() const { return columns_; }
  const std::vector<std::vector<SqlValue>>& rows() const { return rows_; }
  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }

  // The position of a result column, or nothing when the query returned no such column.
  std::optional<std::size_t> indexOf(const QString& column) const {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i] == column) return i;
    }
    return std::nullopt;
  }

  // The value of a column in a row; fails with a StateError when the column is missing.
  const SqlValue& value(std::size_t row, const QString& column) const;

 private:
  std::vector<QString> columns_;
  std::vector<std::vector<SqlValue>> rows_;
};

}  // namespace tovik
