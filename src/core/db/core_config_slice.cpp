/*
 * Packs query rows into a slice: their text goes into one shared buffer and each row keeps offsets
 * and lengths, so strings for the text are made only in record(). Rows enter through add() or
 * addWithinRoom(), which share add_(), and leave by index as a record or a mark. The static
 * readers work directly on a query row without storing it. Except for dataOf(), they expect the
 * columns in the order of columns().
 */
#include "core/db/core_config_slice.h"

#include <QString>

#include "core/db/sql_codec.h"
#include "core/errors/errors.h"

namespace tovik {

namespace {

// These positions must follow the order in columns(); moving a name in one without the other reads
// the wrong column.
enum Column { kId, kName, kType, kTags, kData, kDelay, kSubId, kManualGroupId, kManualSortOrder, kFavorite };

// A number column read as the row descriptor reads it (SqlCodec): a real cut to an integer, a
// text's leading number or 0, and a byte string refused.
std::int64_t sliceNumber(const SqlRowView& row, int column) {
  switch (row.kind(column)) {
    case SqlRowView::Kind::integer: return row.integer(column);
    // The cast drops the fraction toward zero: 12.9 gives 12 and -12.9 gives -12.
    case SqlRowView::Kind::real: return static_cast<std::int64_t>(row.real(column));
    case SqlRowView::Kind::text: {
      const std::string_view text = row.text(column);
      return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLongLong();
    }
    case SqlRowView::Kind::bytes: throw StateError("A byte string where a number was expected");
    // Null falls through to the throw below, so a nullable column needs an isNull test before the
    // call, as add_() does for the manual group.
    case SqlRowView::Kind::null: break;
  }
  throw SqlNullRead();
}

bool isServerType(std::string_view type) { return type == "outbound" || type == "Remnawave"; }

}  // namespace

const char* CoreConfigSlice::columns() {
  return "\"id\", \"name\", \"type\", \"tags\", \"data\", \"delay\", \"sub_id\", \"manual_group_id\", "
         "\"manual_sort_order\", \"favorite\"";
}

CoreConfigSlice::Text CoreConfigSlice::keep_(std::string_view bytes) {
  // The offset is taken before the append: with 10 bytes stored, "abc" becomes {10, 3}. Offsets
  // stay valid when the buffer grows and moves; pointers would not.
  const Text span{text_.size(), bytes.size()};
  text_.append(bytes);
  return span;
}

std::string_view CoreConfigSlice::typeOf(const SqlRowView& row) { return row.text(kType); }

CoreConfigMark CoreConfigSlice::markOf(const SqlRowView& row) {
  // Name and tags are not part of a mark, but a null in them is refused here just as in add_().
  for (int required : {kName, kType, kTags}) {
    if (row.isNull(required)) throw SqlNullRead();
  }
  CoreConfigMark mark;
  mark.id = sliceNumber(row, kId);
  mark.favorite = sliceNumber(row, kFavorite) != 0;
  mark.server = isServerType(row.text(kType));
  return mark;
}

std::string_view CoreConfigSlice::nameOf(const SqlRowView& row) { return row.text(kName); }

CoreConfigMark CoreConfigSlice::mark(std::size_t at) const {
  const Row& row = rows_[at];
  return CoreConfigMark{row.id, row.favorite, isServerType(text(row.type))};
}

void CoreConfigSlice::add(const SqlRowView& row, bool withData) { add_(row, withData, false); }

bool CoreConfigSlice::addWithinRoom(const SqlRowView& row, bool withData) { return add_(row, withData, true); }

std::optional<QString> CoreConfigSlice::dataOf(const SqlRowView& row) {
  // Position 1 is the configuration in the query this serves; in the layout of columns() it would
  // be the name.
  if (row.isNull(1)) return std::nullopt;
  const std::string_view bytes = row.text(1);
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool CoreConfigSlice::add_(const SqlRowView& row, bool withData, bool withinRoom) {
  for (int required : {kName, kType, kTags}) {
    if (row.isNull(required)) throw SqlNullRead();
  }
  // Numbers first, so a row that cannot be read adds nothing.
  Row read;
  read.id = sliceNumber(row, kId);
  read.delay = sliceNumber(row, kDelay);
  read.subId = sliceNumber(row, kSubId);
  read.hasManualGroup = !row.isNull(kManualGroupId);
  if (read.hasManualGroup) read.manualGroupId = sliceNumber(row, kManualGroupId);
  read.manualSortOrder = sliceNumber(row, kManualSortOrder);
  read.favorite = sliceNumber(row, kFavorite) != 0;
  // A configuration left out on request and a stored null both end as hasData false, so record()
  // cannot tell them apart.
  read.hasData = withData && !row.isNull(kData);
  const std::string_view name = row.text(kName);
  const std::string_view type = row.text(kType);
  const std::string_view tags = row.text(kTags);
  const std::string_view data = read.hasData ? row.text(kData) : std::string_view();
  if (withinRoom) {
    const std::size_t bytes = name.size() + type.size() + tags.size() + data.size();
    // Refuses before anything is written, so the slice is unchanged and neither buffer
    // reallocates. With capacity 100 and 90 bytes used, a row of 10 bytes fits and one of 11 does
    // not.
    if (rows_.size() == rows_.capacity() || bytes > text_.capacity() - text_.size()) return false;
  }
  Row& added = rows_.emplace_back(read);
  added.name = keep_(name);
  added.type = keep_(type);
  added.tags = keep_(tags);
  if (added.hasData) added.data = keep_(data);
  return true;
}

// `previous` must be the record made from row at - 1 of this slice: the bytes are compared with
// that row, but the string is taken from `previous`. Equal neighbours, such as two "outbound"
// types, then share one QString buffer instead of decoding again.
CoreConfigData CoreConfigSlice::record(std::size_t at, const CoreConfigData* previous) const {
  const Row& row = rows_[at];
  const auto qt = [this](Text span) {
    const std::string_view bytes = text(span);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  };
  const Row* before = previous && at > 0 ? &rows_[at - 1] : nullptr;
  const auto shared = [&](Text span, Text Row::*column, QString CoreConfigData::*field) {
    if (before && text(before->*column) == text(span)) return previous->*field;
    return qt(span);
  };
  CoreConfigData record;
  record.id = row.id;
  record.name = qt(row.name);
  record.type = shared(row.type, &Row::type, &CoreConfigData::type);
  record.tags = shared(row.tags, &Row::tags, &CoreConfigData::tags);
  if (row.hasData) record.data = qt(row.data);
  record.delay = row.delay;
  record.subId = row.subId;
  if (row.hasManualGroup) record.manualGroupId = row.manualGroupId;
  record.manualSortOrder = row.manualSortOrder;
  record.favorite = row.favorite;
  return record;
}

}  // namespace tovik
