#pragma once

// One SQLite value as it crosses between the worker and the callers: NULL, a 64-bit integer,
// a real, a UTF-8 text or a byte string.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <variant>
#include <vector>

namespace tovik {

using SqlValue = std::variant<std::monostate, std::int64_t, double, QString, QByteArray>;
using SqlParams = std::vector<SqlValue>;

// Parameters built outside the caller's expression: a braced list inside a co_await expression
// trips g++ 12, so coroutines pass their values through this.
template <typename... Values>
SqlParams sqlParams(Values&&... values) {
  SqlParams params;
  params.reserve(sizeof...(Values));
  (params.emplace_back(std::forward<Values>(values)), ...);
  return params;
}

inline bool isSqlNull(const SqlValue& value) { return std::holds_alternative<std::monostate>(value); }

}  // namespace tovik
