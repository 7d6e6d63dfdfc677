/*
 * Filters and merges the tunnel policy as JSON, so that a backup touches only settings this
 * platform keeps. A schema cut from the default policy decides which members pass, both on capture
 * and when a document's share is read. Restore lays the filtered share over the current policy and
 * parses the result.
 */
#include "service/settings/backup/backup_platform_settings.h"

#include "core/errors/errors.h"

namespace tovik {

namespace {

const char* ownSection(ConnectionPlatform platform) {
  switch (platform) {
    case ConnectionPlatform::android: return "android";
    case ConnectionPlatform::ios:
    case ConnectionPlatform::macos: return "apple";
    case ConnectionPlatform::windows: return "windows";
    default: return nullptr;
  }
}

}  // namespace

Json BackupPlatformSettings::schema() const {
  Json schema = PlatformPolicy::fromJson(Json::object()).toJson();
  schema.erase("xrayOutboundInterfaceName");
  const char* own = ownSection(platform_);
  for (const char* section : {"android", "apple", "windows"}) {
    // A platform without a section of its own, such as linux, loses all three; android keeps only
    // "android".
    if (!own || std::string(section) != own) schema.erase(section);
  }
  return schema;
}

// The schema's values serve only to tell objects from leaves: schema {a:{b:0}} reduces
// {a:{b:5,c:1}} to {a:{b:5}}.
Json BackupPlatformSettings::project(const Json& value, const Json& schema) {
  Json out = Json::object();
  for (const auto& [key, member] : schema.items()) {
    const auto found = value.find(key);
    if (found == value.end()) continue;
    out[key] = member.is_object() && found->is_object() ? project(*found, member) : *found;
  }
  return out;
}

// Members the overlay lacks keep their base value: {a:{b:1,c:2}} under {a:{b:5}} gives
// {a:{b:5,c:2}}. Arrays and scalars are replaced whole.
Json BackupPlatformSettings::merge(const Json& base, const Json& overlay) {
  Json out = base;
  for (const auto& [key, member] : overlay.items()) {
    const auto found = out.find(key);
    if (found != out.end() && found->is_object() && member.is_object()) {
      *found = merge(*found, member);
    } else {
      out[key] = member;
    }
  }
  return out;
}

Json BackupPlatformSettings::capture(const PlatformPolicy& policy) const {
  Json out = Json::object();
  out[std::string(connectionPlatformName(platform_))] = project(policy.toJson(), schema());
  return out;
}

std::optional<Json> BackupPlatformSettings::read(const BackupDocument& document) const {
  if (!document.platformSettings) return std::nullopt;
  const auto member = document.platformSettings->find(std::string(connectionPlatformName(platform_)));
  if (member == document.platformSettings->end()) return std::nullopt;
  if (!member->is_object()) throw FormatError("Invalid backup platform settings");
  // Filtered again, because a document may hold members outside this schema.
  return project(*member, schema());
}

PlatformPolicy BackupPlatformSettings::restore(const BackupDocument& document, const PlatformPolicy& policy) const {
  const std::optional<Json> share = read(document);
  if (!share) return policy;
  return PlatformPolicy::fromJson(merge(policy.toJson(), *share));
}

}  // namespace tovik
