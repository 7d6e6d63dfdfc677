#pragma once

// What the add-servers flow sees: the detected subscription links and other lines, the preview
// of what would be stored, and the counts of a commit.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/db/core_config_row.h"
#include "service/advanced/xray/geodata/geo_data_import.h"
#include "service/advanced/xray/geodata/rules/geo_data_input.h"
#include "service/servers/import/imported_raw.h"
#include "service/servers/subscription/subscription_results.h"
#include "service/servers/subscription/subscription_validator.h"
#include "service/shared/share/transfer/configuration_content.h"

namespace tovik {

// One line of input, with its subscription link when it is one.
struct ImportLine {
  QString text;
  std::optional<VelmoraSubscriptionLink> link;

  static ImportLine parse(const QString& line);
};

struct ServerImportDetection {
  std::vector<VelmoraSubscriptionLink> subscriptions;
  std::vector<ImportLine> lines;

  QString localText() const;
};

struct ServerImportPreview {
  std::vector<CoreConfigCompanion> servers;
  std::vector<ImportedRawConfiguration> raw;
  std::vector<ConfigurationContent> customRoutes;
  std::shared_ptr<GeoDataImport> dependencies;  // staged routing-data files, or none
  std::vector<GeoDataInput> assets;

  bool hasItems() const { return !servers.empty() || !raw.empty() || !customRoutes.empty(); }
  // Drops the staged routing-data files of a preview left without commit.
  QCoro::Task<void> dispose() const;
};

struct ServerImportResult {
  std::int64_t serverCount = 0;
  std::optional<std::int64_t> subscriptionId;
  std::int64_t rawCount = 0;
  std::int64_t customRouteCount = 0;
  std::int64_t subscriptionCount = 0;

  bool operator==(const ServerImportResult&) const = default;
};

struct ServerSubscriptionImport {
  QString name;
  SubscriptionInsertResult result;
};

}  // namespace tovik
