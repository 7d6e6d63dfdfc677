#pragma once

// core_config rows packed as they were stepped: the numbers of each row, and its texts as spans
// of one UTF-8 buffer. A reader of many rows fills one of these on the database worker with no
// allocation per row and makes its own records of it elsewhere.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/core_config_row.h"
#include "core/db/sql_row_view.h"
#include "core/tools/mapped_pages.h"

namespace tovik {

// What a reader keeps of a row it needs no record of: enough to delete it or leave it.
struct CoreConfigMark {
  std::int64_t id = 0;
  bool favorite = false;
  bool server = false;  // of type "outbound" or "Remnawave"
};

class CoreConfigSlice {
 public:
  struct Text {
    std::size_t at = 0;
    std::size_t size = 0;
  };
  struct Row {
    std::int64_t id = 0;
    std::int64_t delay = 0;
    std::int64_t subId = 0;
    std::int64_t manualGroupId = 0;
    std::int64_t manualSortOrder = 0;
    Text name;
    Text type;
    Text tags;
    Text data;
    bool hasManualGroup = false;
    bool hasData = false;
    bool favorite = false;
  };

  // The columns a row is read from, in this order.
  static const char* columns();

  // Adds the current row of a statement that selects columns(); fails with SqlNullRead where a
  // column that takes no NULL holds one. Without `withData` the row's data is left out (absent).
  void add(const SqlRowView& row, bool withData = true);
  // The mark of a statement's current row; fails as add does where a column that takes no NULL
  // holds one.
  static CoreConfigMark markOf(const SqlRowView& row);
  // The type and name of a statement's current row, as add reads them.
  static std::string_view typeOf(const SqlRowView& row);
  static std::string_view nameOf(const SqlRowView& row);
  // The mark of the row at `at`, as markOf gives it for the statement's row it was added from.
  CoreConfigMark mark(std::size_t at) const;
  void reserve(std::size_t rows, std::size_t textBytes = 0) {
    rows_.reserve(rows);
    text_.reserve(textBytes);
  }
  std::size_t textSize() const { return text_.size(); }
  std::size_t textCapacity() const { return text_.capacity(); }
  // Adds the row as add does when the room reserved holds it; false, with nothing added, when
  // the slice would have to grow for it (which copies what it holds).
  bool addWithinRoom(const SqlRowView& row, bool withData = true);
  // The data of a statement's current row that selects "id", "data" (in this order), as add
  // reads it; none for NULL.
  static std::optional<QString> dataOf(const SqlRowView& row);

  const std::vector<Row, MappedAllocator<Row>>& rows() const { return rows_; }
  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  std::string_view text(Text span) const {
    return std::string_view(text_.data(), text_.size()).substr(span.at, span.size);
  }
  // The row at `at` as a record of its own. Given the record just made of the row before it,
  // a type or tags the same as that row's is shared with it rather than made again (tens of
  // thousands of rows of one subscription mostly hold a handful of each).
  CoreConfigData record(std::size_t at, const CoreConfigData* previous = nullptr) const;

 private:
  Text keep_(std::string_view bytes);
  bool add_(const SqlRowView& row, bool withData, bool withinRoom);

  // A slice is filled on the database worker and released on another (see mapped_pages.h).
  std::vector<Row, MappedAllocator<Row>> rows_;
  std::basic_string<char, std::char_traits<char>, MappedAllocator<char>> text_;
};

}  // namespace tovik
