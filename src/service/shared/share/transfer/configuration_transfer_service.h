#pragma once

// Writes and reads the transfer document: a configuration (an Xray configuration, or a custom
// route of either kind) with its "name" and a "geodata" manifest of the custom routing-data
// files it refers to and where each is downloaded from.

#include <QCoroTask>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/geo_data_row.h"
#include "service/shared/share/transfer/configuration_content.h"
#include "service/shared/share/transfer/configuration_import_draft.h"
#include "service/shared/share/transfer/configuration_references.h"

namespace tovik {

class GeoDataService;
class SqlExecutor;

// The largest document read, in bytes of UTF-8.
inline constexpr std::size_t kMaxTransferDocumentBytes = 16 * 1024 * 1024;

struct RoutingDocumentResult {
  std::shared_ptr<const RoutingConfiguration> configuration;
  std::vector<Json> assets;  // {"file", "url"} in document order
};

class ConfigurationTransferService {
 public:
  // File name without ".dat" to the stored routing-data source row, or none.
  using RowReader = std::function<QCoro::Task<std::optional<GeoDataData>>(QString name)>;

  // Over the routing-data store that stages the downloads and the database of its source rows.
  ConfigurationTransferService(GeoDataService& routingData, SqlExecutor& database);
  // With both reads given; each is required.
  ConfigurationTransferService(PrepareGeoDataImports prepareImports, RowReader rowReader);

  static ConfigurationContent read(std::string_view text, ConfigurationKind kind,
                                   const std::optional<std::string>& nameOverride = std::nullopt);
  static ConfigurationContent readSource(const ConfigurationSource& source, ConfigurationKind kind,
                                         const std::optional<std::string>& nameOverride = std::nullopt);
  static RoutingDocumentResult routingDocumentFromJson(const Json& json, ConfigurationKind kind,
                                                       const std::optional<std::string>& name,
                                                       bool allowMetadata = true);
  static RoutingDocumentResult routingDocument(std::string_view text, ConfigurationKind kind,
                                               const std::optional<std::string>& name);

  // The document text for a configuration text; `known` are the sources the caller knows.
  QCoro::Task<std::string> exportJson(std::vector<GeoDataInput> known, ConfigurationKind kind, std::string name,
                                      std::string text);
  // How many custom routing-data files sharing the text would list.
  QCoro::Task<std::size_t> sharingDataCount(std::string text, std::vector<GeoDataInput> known);

  // A draft for the user to look at; nothing is downloaded until it is saved.
  QCoro::Task<std::shared_ptr<ConfigurationImportDraft>> prepare(ConfigurationContent content);
  // Downloads and stages the sources now; none for an empty list.
  QCoro::Task<std::shared_ptr<GeoDataImport>> prepareAssets(std::vector<GeoDataInput> inputs);

 private:
  QCoro::Task<std::vector<GeoDataInput>> dependencies(Json configuration, std::vector<GeoDataInput> known);
  QCoro::Task<std::vector<GeoDataInput>> resolve(configuration_transfer::GeoDataReferences references,
                                                 std::vector<GeoDataInput> known);

  PrepareGeoDataImports prepareImports_;
  RowReader rowReader_;
};

}  // namespace tovik
