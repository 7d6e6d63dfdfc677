#pragma once

// One row of a statement as it is being stepped, read in place: texts are the database's own
// UTF-8 bytes, valid until the next row. For readers of many rows that pack what they need
// without making a value per column.

#include <cstdint>
#include <string_view>

struct sqlite3_stmt;

namespace tovik {

class SqlRowView {
 public:
  enum class Kind { null, integer, real, text, bytes };

  int columnCount() const;
  Kind kind(int column) const;
  bool isNull(int column) const { return kind(column) == Kind::null; }
  std::int64_t integer(int column) const;
  double real(int column) const;
  // The column's UTF-8 bytes (empty for NULL); valid until the next row.
  std::string_view text(int column) const;

 private:
  friend class SqliteConnection;
  explicit SqlRowView(sqlite3_stmt* statement) : statement_(statement) {}
  sqlite3_stmt* statement_;
};

}  // namespace tovik
