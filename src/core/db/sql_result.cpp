/*
 * Looks up a value by column name; a row out of range throws std::out_of_range, not StateError.
 */
#include "core/db/sql_result.h"

#include "core/errors/errors.h"

namespace tovik {

const SqlValue& SqlResult::value(std::size_t row, const QString& column) const {
  const auto index = indexOf(column);
  if (!index) throw StateError("Missing result column " + column.toStdString());
  return rows_.at(row).at(*index);
}

}  // namespace tovik
