#pragma once

// The kind of a core_config row, stored by name in its type column.

#include <QString>
#include <optional>

namespace tovik {

enum class CoreConfigType { outbound, raw, Remnawave };

// The stored name: "outbound", "raw" or "Remnawave" (capital R).
QString coreConfigTypeName(CoreConfigType type);
// The value whose name equals the text exactly, or nothing.
std::optional<CoreConfigType> coreConfigTypeFromString(const QString& text);
// "CoreConfigType." followed by the name.
QString coreConfigTypeDebugText(CoreConfigType type);

}  // namespace tovik
