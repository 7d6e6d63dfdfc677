/*
 * Turns a stored provider row into a checked profile: fromRow decodes and parses the data, and the
 * constructor has the last word on ids and name. The FormatErrors raised here are what lets the
 * resolver pass over a bad row and try the next.
 */
#include "service/connect/resolver/resolved_profile.h"

#include <QByteArray>

#include "core/errors/errors.h"
#include "core/tools/json_tool.h"
#include "service/connect/text_tools.h"

namespace tovik {

ResolvedProfile::ResolvedProfile(const Json& config, std::int64_t id, std::string name, std::int64_t sourceId)
    : id_(id), sourceId_(sourceId), name_(std::move(name)) {
  // Both ids must be at least 1 and the name more than blanks; the name itself is kept untrimmed.
  if (id_ <= 0 || sourceId_ <= 0 || connect_text::trimmed(name_).empty()) throw FormatError("Invalid provider profile");
  config_ = JsonTool::copyMap(config);
}

// A missing or wrongly typed part gives null, not an error, so the description stays optional.
Json ResolvedProfile::serverDescription() const {
  const auto meta = config_.find("meta");
  if (meta == config_.end() || !meta->is_object()) return nullptr;
  const auto description = meta->find("serverDescription");
  if (description == meta->end() || !description->is_string()) return nullptr;
  return *description;
}

ResolvedProfile ResolvedProfile::fromRow(const CoreConfigData& row) {
  if (row.type != QStringLiteral("Remnawave") || !row.data) throw FormatError("Provider configuration is unavailable");
  // Strict decoding: a stray character fails the row instead of being skipped.
  const auto decoded = QByteArray::fromBase64Encoding(row.data->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw FormatError("Invalid Base64 data");
  const QByteArray raw = *decoded;
  // The same check as the compiler's raw configurations; the JSON reader refuses malformed UTF-8.
  const Json config = parseJsonObject(raw.toStdString(), "Raw configuration must be an object");
  return ResolvedProfile(config, row.id, row.name.toStdString(), row.subId);
}

}  // namespace tovik
