#pragma once

// What to connect to: the best of all active servers, the servers of one source (a
// subscription, or 0 for the manual servers), or one server row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/tools/json.h"

namespace tovik {

enum class SelectionKind { automatic, source, server };

std::string_view selectionKindName(SelectionKind kind);
std::string toString(SelectionKind kind);  // "SelectionKind.source"

struct ServerSelection {
  SelectionKind kind = SelectionKind::automatic;
  std::optional<std::int64_t> id{};  // none for automatic

  static const ServerSelection& automatic();
  static ServerSelection source(std::int64_t subId) { return {SelectionKind::source, subId}; }
  static ServerSelection server(std::int64_t rowId) { return {SelectionKind::server, rowId}; }

  // An unknown kind reads as automatic; server and source need an integer "id" (type error).
  static ServerSelection fromJson(const Json& json);
  // Never fails: a value that names no usable selection gives none.
  static std::optional<ServerSelection> fromJsonTolerant(const Json& json);
  Json toJson() const;

  bool operator==(const ServerSelection&) const = default;
};

}  // namespace tovik
