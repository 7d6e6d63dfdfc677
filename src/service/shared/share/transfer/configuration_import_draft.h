#pragma once

// A read transfer document waiting for the user's save. Nothing is downloaded while the
// document is only shown: the routing-data sources its manifest names (hosts chosen by
// whoever wrote the document) are fetched when the user saves, staged and published together
// with the caller's rows, or not at all.

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service/advanced/xray/geodata/geo_data_import.h"
#include "service/shared/share/transfer/configuration_content.h"

namespace tovik {

using PrepareGeoDataImports = std::function<QCoro::Task<std::shared_ptr<GeoDataImport>>(std::vector<GeoDataInput>)>;

class ConfigurationImportDraft {
 public:
  ConfigurationImportDraft(ConfigurationContent content, PrepareGeoDataImports prepareImports);

  const ConfigurationContent& content() const { return content_; }
  const std::string& name() const { return content_.name; }
  // The download hosts of the manifest, each once, in manifest order: shown before the user
  // agrees to the import.
  std::vector<std::string> hosts() const;

  // Runs the writer with the commit function that writes the routing-data rows inside the
  // writer's own transaction. With sources, they are downloaded and staged first, published
  // before the writer runs and taken back when it fails; without, the commit does nothing.
  QCoro::Task<void> save(std::function<QCoro::Task<void>(GeoDataRowWriter commit)> writer);
  // The same downloads as an import that the connection coordinator saves inside its command;
  // none without sources.
  std::shared_ptr<GeoDataImport> import() const { return import_; }
  // Drops whatever was staged.
  QCoro::Task<void> dispose();

 private:
  ConfigurationContent content_;
  std::shared_ptr<GeoDataImport> import_;
};

}  // namespace tovik
