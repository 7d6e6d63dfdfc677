/*
 * Walks a parsed Xray configuration and collects the routing-data files named in routing rules,
 * DNS hosts and servers, the sniffing exclusions of inbounds and the rules of dns outbounds. Each
 * position fixes the type of its list and hands its texts to one Walker, which filters, checks and
 * deduplicates them over the whole walk. Members that are missing or of another shape are skipped.
 */
#include "service/shared/share/transfer/configuration_references.h"

#include <initializer_list>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/errors/errors.h"
#include "service/advanced/xray/geodata/rules/geo_data_input.h"

namespace tovik::configuration_transfer {

namespace {

// The file of "ext:<file>.dat:<list>": a file name without a colon, ending in ".dat" after at
// least one character, and a list that is not empty and holds no line break.
std::optional<std::string_view> referencedFile(std::string_view value) {
  constexpr std::string_view prefix = "ext:";
  constexpr std::string_view extension = ".dat";
  if (value.substr(0, prefix.size()) != prefix) return std::nullopt;
  // The search starts behind the prefix, so its own colon is not found. In "ext:my.dat:ads" the
  // colon is at 10, the file is "my.dat" and the list "ads". A further colon stays in the list.
  const std::size_t colon = value.find(':', prefix.size());
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view file = value.substr(prefix.size(), colon - prefix.size());
  // The size test refuses a bare ".dat" and keeps the subtraction from wrapping below zero. The
  // transfer service relies on this suffix when it cuts four characters off the name.
  if (file.size() <= extension.size() || file.substr(file.size() - extension.size()) != extension) return std::nullopt;
  const std::string_view list = value.substr(colon + 1);
  if (list.empty() || list.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  return file;
}

class Walker {
 public:
  GeoDataReferences found;

  void text(std::string_view value, GeoDataType type) {
    // One leading "!" is dropped, and in ip positions only. In a domain position "!ext:a.dat:x"
    // fails the prefix test and is ignored.
    if (type == GeoDataType::ip && !value.empty() && value.front() == '!') value.remove_prefix(1);
    const std::optional<std::string_view> reference = referencedFile(value);
    if (!reference) return;
    std::string file(*reference);
    // The default files leave before the type check, so they may appear in domain and ip positions
    // alike. The comparison is case-sensitive.
    if (file == "geosite.dat" || file == "geoip.dat") return;
    // Looked up by name: a document may name very many files.
    if (const auto known = types_.find(file); known != types_.end()) {
      // A repeat with the same type adds nothing: "ext:a.dat:x" and "ext:a.dat:y" in domain
      // positions give one entry for a.dat.
      if (known->second != type) throw FormatError("A Geodata file cannot have two types");
      return;
    }
    GeoDataInput::referenceFileName(file);
    // The map copies the name first, because the next line moves it away.
    types_.emplace(file, type);
    found.emplace_back(std::move(file), type);
  }

  // One text or a list of texts; anything else is skipped.
  void value(const Json& member, GeoDataType type) {
    if (member.is_string()) {
      text(member.get_ref<const std::string&>(), type);
    } else if (member.is_array()) {
      for (const Json& item : member) {
        if (item.is_string()) text(item.get_ref<const std::string&>(), type);
      }
    }
  }

  void keys(const Json& object, std::initializer_list<const char*> names, GeoDataType type) {
    for (const char* name : names) {
      const auto member = object.find(name);
      if (member != object.end()) value(*member, type);
    }
  }

 private:
  std::unordered_map<std::string, GeoDataType> types_;
};

// The pointer goes into the caller's document and is valid while that stays unchanged. Null stands
// for a parent that is no object, an absent member and a member of another type.
const Json* objectMember(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto member = object.find(name);
  return member != object.end() && member->is_object() ? &*member : nullptr;
}

const Json* listMember(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto member = object.find(name);
  return member != object.end() && member->is_array() ? &*member : nullptr;
}

}  // namespace

GeoDataReferences geoDataReferences(const Json& configuration) {
  Walker walk;
  if (const Json* routing = objectMember(configuration, "routing")) {
    if (const Json* rules = listMember(*routing, "rules")) {
      for (const Json& rule : *rules) {
        if (!rule.is_object()) continue;
        walk.keys(rule, {"domain"}, GeoDataType::domain);
        walk.keys(rule, {"ip"}, GeoDataType::ip);
        // "source" is read only when "sourceIP" is absent; a null "sourceIP" still hides it.
        walk.keys(rule, {rule.contains("sourceIP") ? "sourceIP" : "source"}, GeoDataType::ip);
        walk.keys(rule, {"localIP"}, GeoDataType::ip);
      }
    }
  }
  if (const Json* dns = objectMember(configuration, "dns")) {
    if (const Json* hosts = objectMember(*dns, "hosts")) {
      // Here the reference is the key of the entry; its value is not examined.
      for (const auto& [key, value] : hosts->items()) walk.text(key, GeoDataType::domain);
    }
    if (const Json* servers = listMember(*dns, "servers")) {
      for (const Json& server : *servers) {
        if (!server.is_object()) continue;
        walk.keys(server, {"domains"}, GeoDataType::domain);
        walk.keys(server, {"expectedIPs", "expectIPs", "unexpectedIPs"}, GeoDataType::ip);
      }
    }
  }
  if (const Json* inbounds = listMember(configuration, "inbounds")) {
    for (const Json& inbound : *inbounds) {
      if (const Json* sniffing = objectMember(inbound, "sniffing")) {
        walk.keys(*sniffing, {"domainsExcluded"}, GeoDataType::domain);
        walk.keys(*sniffing, {"ipsExcluded"}, GeoDataType::ip);
      }
    }
  }
  if (const Json* outbounds = listMember(configuration, "outbounds")) {
    for (const Json& outbound : *outbounds) {
      // The object test comes first because value() throws on other types. A missing protocol
      // becomes null, which differs from "dns".
      if (!outbound.is_object() || outbound.value("protocol", Json()) != Json("dns")) continue;
      const Json* settings = objectMember(outbound, "settings");
      const Json* rules = settings ? listMember(*settings, "rules") : nullptr;
      if (!rules) continue;
      for (const Json& rule : *rules) {
        if (rule.is_object()) walk.keys(rule, {"domain"}, GeoDataType::domain);
      }
    }
  }
  return walk.found;
}

}  // namespace tovik::configuration_transfer
