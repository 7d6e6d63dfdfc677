/*
 * Converts server selections to and from JSON, with two readers that share kindOf. fromJson
 * reports a bad id as an error, while fromJsonTolerant answers none and also checks the id's
 * range.
 */
#include "service/connect/server_selection.h"

#include <array>

#include "core/tools/json_fields.h"

namespace tovik {
namespace {

// Same order as SelectionKind, since kindOf casts the index to the enum and selectionKindName does
// the reverse.
constexpr std::array<std::string_view, 3> kSelectionNames = {"automatic", "source", "server"};

std::optional<SelectionKind> kindOf(const Json& json) {
  const Json* kind = json_fields::member(json, "kind");
  if (!kind || !kind->is_string()) return std::nullopt;
  for (std::size_t i = 0; i < kSelectionNames.size(); ++i) {
    if (kSelectionNames[i] == kind->get_ref<const std::string&>()) return static_cast<SelectionKind>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view selectionKindName(SelectionKind kind) { return kSelectionNames[static_cast<std::size_t>(kind)]; }

std::string toString(SelectionKind kind) { return "SelectionKind." + std::string(selectionKindName(kind)); }

const ServerSelection& ServerSelection::automatic() {
  static const ServerSelection selection;
  return selection;
}

ServerSelection ServerSelection::fromJson(const Json& json) {
  const auto kind = kindOf(json);
  // A missing, non-text or unknown kind ends here too, and an "id" beside it is ignored.
  if (!kind || *kind == SelectionKind::automatic) return automatic();
  const auto id = json_fields::optInteger(json, "id");
  if (!id) json_fields::wrongType("id", "an integer");
  return {*kind, *id};
}

std::optional<ServerSelection> ServerSelection::fromJsonTolerant(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  const auto kind = kindOf(json);
  // An empty kind does not equal automatic, so an unknown kind falls through and gives none,
  // unlike in fromJson.
  if (kind == SelectionKind::automatic) return automatic();
  const Json* id = json_fields::member(json, "id");
  if (!kind || !id || !id->is_number_integer()) return std::nullopt;
  // An unsigned value above INT64_MAX, such as 9223372036854775808, would turn negative in the
  // signed read below, so it is refused first.
  if (id->is_number_unsigned() && id->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    return std::nullopt;
  }
  const auto value = id->get<std::int64_t>();
  // Source 0 is valid, as it stands for the manual servers, but row ids start at 1:
  // {"kind":"server","id":0} gives none.
  if (*kind == SelectionKind::source && value >= 0) return source(value);
  if (*kind == SelectionKind::server && value >= 1) return server(value);
  return std::nullopt;
}

Json ServerSelection::toJson() const {
  Json json = Json::object();
  json["kind"] = std::string(selectionKindName(kind));
  if (id) json["id"] = *id;
  return json;
}

}  // namespace tovik
