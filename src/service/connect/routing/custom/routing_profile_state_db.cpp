/*
 * Maps both kinds of custom routing profile to table rows and back. Name and id come from the row
 * and are passed to the document parsers beside the decoded text. Reading branches on the advanced
 * flag, while writing is common to both kinds through the configuration's virtual methods.
 */
#include "service/connect/routing/custom/routing_profile_state_db.h"

#include "core/tools/json_tool.h"
#include "service/connect/routing/custom/advanced_routing_profile.h"
#include "service/connect/routing/custom/json_path_label.h"
#include "service/connect/routing/custom/routing_profile_document.h"

namespace tovik::RoutingProfileStateDb {

namespace {

Json decodeRowData(const QString& data) { return JsonTool::decodeBase64ToJson(data.toStdString()); }

}  // namespace

std::shared_ptr<const RoutingConfiguration> readConfiguration(const RoutingProfileData& row) {
  if (row.advanced) {
    const Json document = decodeRowData(row.data);
    return std::make_shared<AdvancedRoutingProfile>(
        AdvancedRoutingDocument::fromJson(document, false, row.name.toStdString(), row.id).profile);
  }
  // The advanced branch has returned by now, so the refusal in read() cannot trigger from here.
  return std::make_shared<RoutingProfileState>(read(row));
}

RoutingProfileState read(const RoutingProfileData& row) {
  if (row.advanced) throw FormatError("Use the advanced JSON editor");
  return readData(row.data, row.id, row.name);
}

RoutingProfileState readData(const QString& data, std::int64_t id, const QString& name) {
  // The name is checked before the text is decoded, so a bad name is reported first. Trimming
  // affects only the count: a name of spaces is refused, but an accepted one is passed on
  // untrimmed.
  const std::size_t length = routing_path::codePoints(name.trimmed().toStdString());
  if (length < 1 || length > 32) throw FormatError("Invalid Custom routing profile name");
  const Json document = decodeRowData(data);
  return RoutingProfileDocument::fromJson(document, false, name.toStdString(), id, true).profile;
}

QString databaseData(const RoutingConfiguration& configuration) {
  return QString::fromStdString(JsonTool::encodeJsonToBase64(configuration.toJson()));
}

RoutingProfileCompanion insertCompanion(const RoutingConfiguration& configuration) {
  RoutingProfileCompanion companion;
  companion.name = QString::fromStdString(configuration.name());
  companion.advanced = configuration.advanced();
  companion.data = databaseData(configuration);
  return companion;
}

// Starting from the row keeps its id and any column not set below; the id held by the
// configuration is not consulted.
RoutingProfileData updateData(const RoutingConfiguration& configuration, const RoutingProfileData& row) {
  RoutingProfileData updated = row;
  updated.name = QString::fromStdString(configuration.name());
  updated.advanced = configuration.advanced();
  updated.data = databaseData(configuration);
  return updated;
}

}  // namespace tovik::RoutingProfileStateDb
