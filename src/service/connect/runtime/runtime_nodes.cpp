/*
 * Builds and checks the small records that name a runtime's servers, profile and original
 * selection, and maps them to and from JSON. For nodes and profiles the constructors hold the
 * rules on values, and fromServer, fromProfile and fromJson all pass through them; fromJson only
 * adds checks on JSON types beforehand. The selection fallback has no such constructor, so its
 * fromJson does its own checking. Keys in each toJson and fromJson pair have to change together.
 */
#include "service/connect/runtime/runtime_nodes.h"

#include "core/errors/errors.h"
#include "service/connect/text_tools.h"

namespace tovik {
namespace {

// The pointer refers into json and lives no longer than it. A member holding JSON null is still
// found, so callers test its type as well.
const Json* memberIn(const Json& json, const char* key) {
  const auto it = json.find(key);
  return it == json.end() ? nullptr : &*it;
}

}  // namespace

RuntimeNode::RuntimeNode(std::int64_t id, std::string name) : id(id), name(std::move(name)) {
  // this-> matters here: the parameters hide the members, and the name parameter has already been
  // moved from.
  if (this->id <= 0 || this->name.empty()) throw FormatError("Invalid runtime node");
}

RuntimeNode RuntimeNode::fromServer(const ResolvedServer& server) { return RuntimeNode(server.id(), server.name()); }

RuntimeNode RuntimeNode::fromJson(const Json& json) {
  if (!json.is_object()) throw FormatError("Invalid runtime node");
  const Json* id = memberIn(json, "id");
  const Json* name = memberIn(json, "name");
  if (!id || !id->is_number_integer() || !name || !name->is_string()) throw FormatError("Invalid runtime node");
  return RuntimeNode(id->get<std::int64_t>(), name->get<std::string>());
}

Json RuntimeNode::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["name"] = name;
  return json;
}

RuntimeProfile::RuntimeProfile(std::int64_t id, std::int64_t sourceId, std::string name, std::string type)
    : id(id), sourceId(sourceId), name(std::move(name)), type(std::move(type)) {
  // Trimming serves the check only; the name is stored with its spaces. A name of blanks fails
  // here, whereas RuntimeNode refuses only an empty one.
  if (this->id <= 0 || this->sourceId <= 0 || connect_text::trimmed(this->name).empty() || this->type != "Remnawave") {
    throw FormatError("Invalid runtime profile");
  }
}

RuntimeProfile RuntimeProfile::fromProfile(const ResolvedProfile& profile) {
  // The type is left to the constructor's default, the one value its check accepts.
  return RuntimeProfile(profile.id(), profile.sourceId(), profile.name());
}

RuntimeProfile RuntimeProfile::fromJson(const Json& json) {
  if (!json.is_object()) throw FormatError("Invalid runtime profile");
  const Json* id = memberIn(json, "id");
  const Json* sourceId = memberIn(json, "sourceId");
  const Json* name = memberIn(json, "name");
  const Json* type = memberIn(json, "type");
  if (!id || !id->is_number_integer() || !sourceId || !sourceId->is_number_integer() || !name || !name->is_string() ||
      !type || !type->is_string()) {
    throw FormatError("Invalid runtime profile");
  }
  return RuntimeProfile(id->get<std::int64_t>(), sourceId->get<std::int64_t>(), name->get<std::string>(),
                        type->get<std::string>());
}

Json RuntimeProfile::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["sourceId"] = sourceId;
  json["name"] = name;
  json["type"] = type;
  return json;
}

RuntimeSelectionFallback RuntimeSelectionFallback::fromJson(const Json& json) {
  // fail always throws, so the pointers used further down have passed their checks by then.
  const auto fail = [] { throw FormatError("Invalid selection fallback metadata"); };
  if (!json.is_object()) fail();
  const Json* original = memberIn(json, "originalSelection");
  const Json* reason = memberIn(json, "reason");
  const Json* sourceName = memberIn(json, "sourceName");
  if (!original || !original->is_object() || !reason || !reason->is_string()) fail();
  // An absent sourceName and a null one both mean no name; another non-string value fails.
  if (sourceName && !sourceName->is_null() && !sourceName->is_string()) fail();
  RuntimeSelectionFallback fallback;
  // Errors from the nested selection pass through as they are, without this record's message.
  fallback.originalSelection = ServerSelection::fromJson(*original);
  fallback.reason = reason->get<std::string>();
  if (sourceName && sourceName->is_string()) fallback.sourceName = sourceName->get<std::string>();
  return fallback;
}

Json RuntimeSelectionFallback::toJson() const {
  Json json = Json::object();
  json["originalSelection"] = originalSelection.toJson();
  json["reason"] = reason;
  // No key is written for a missing name, so a null that was read does not come back.
  if (sourceName) json["sourceName"] = *sourceName;
  return json;
}

}  // namespace tovik
