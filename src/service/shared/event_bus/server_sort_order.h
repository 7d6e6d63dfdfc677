#pragma once

// The order of the server lists, stored in the preferences by its identifier text.

#include <QString>
#include <optional>

namespace tovik {

enum class ServerSortOrder { defaultOrder, name, delay };

// The stored identifier: "defaultOrder", "name" or "delay".
QString serverSortOrderCode(ServerSortOrder order);

// The value whose identifier equals the text; defaultOrder for any other text or none.
ServerSortOrder serverSortOrderFromString(const std::optional<QString>& text);

}  // namespace tovik
