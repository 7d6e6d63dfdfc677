/*
 * Both directions of the mapping scan one three-entry table, so each stored spelling is defined in
 * a single place.
 */
#include "core/db/core_config_type.h"

#include <array>
#include <utility>

namespace tovik {

namespace {
constexpr std::array<std::pair<CoreConfigType, const char*>, 3> names{{
    {CoreConfigType::outbound, "outbound"},
    {CoreConfigType::raw, "raw"},
    {CoreConfigType::Remnawave, "Remnawave"},
}};
}  // namespace

QString coreConfigTypeName(CoreConfigType type) {
  for (const auto& [value, name] : names) {
    if (value == type) return QString::fromLatin1(name);
  }
  // Reached only for a value without an entry in the table, such as an enumerator added without
  // its name; the result is a null QString.
  return {};
}

std::optional<CoreConfigType> coreConfigTypeFromString(const QString& text) {
  for (const auto& [value, name] : names) {
    if (text == QLatin1String(name)) return value;
  }
  return std::nullopt;
}

QString coreConfigTypeDebugText(CoreConfigType type) {
  return QStringLiteral("CoreConfigType.") + coreConfigTypeName(type);
}

}  // namespace tovik
