/*
 * Maps list orders to their stored identifiers and back by scanning one shared table, so the two
 * directions agree.
 */
#include "service/shared/event_bus/server_sort_order.h"

#include <array>
#include <utility>

namespace tovik {

namespace {
const std::array<std::pair<ServerSortOrder, const char*>, 3> kSortOrderCodes = {{
    {ServerSortOrder::defaultOrder, "defaultOrder"},
    {ServerSortOrder::name, "name"},
    {ServerSortOrder::delay, "delay"},
}};
}  // namespace

QString serverSortOrderCode(ServerSortOrder order) {
  for (const auto& [value, text] : kSortOrderCodes) {
    if (value == order) return QString::fromLatin1(text);
  }
  // Reached for a value without a table row, such as an enumerator added without one; it reads
  // back as defaultOrder.
  return QStringLiteral("defaultOrder");
}

ServerSortOrder serverSortOrderFromString(const std::optional<QString>& text) {
  if (text) {
    for (const auto& [value, code] : kSortOrderCodes) {
      if (*text == QLatin1String(code)) return value;
    }
  }
  return ServerSortOrder::defaultOrder;
}

}  // namespace tovik
