#pragma once

// Emptiness checks shared by the services: present and not empty.

#include <optional>
#include <string>

#include <QString>

#include "core/tools/json.h"

namespace tovik::EmptyTool {

// True when the text is present and not empty; white space counts as content.
inline bool checkString(const std::optional<QString>& text) { return text && !text->isEmpty(); }
inline bool checkString(const std::optional<std::string>& text) { return text && !text->empty(); }

// True when the map is present (an object) and holds at least one member.
inline bool checkMap(const std::optional<Json>& map) { return map && map->is_object() && !map->empty(); }

}  // namespace tovik::EmptyTool
