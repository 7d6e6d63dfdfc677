#pragma once

// Takes the stored data into a backup document in one transaction, and puts a document back:
// every carried table replaced, the connection configuration reset to automatic smart routing
// with the backup's smart-routing settings and policy share, and the custom routing-data
// sources replaced, all in one transaction inside the routing-data file lock, or nothing.

#include <QCoroTask>
#include <vector>

#include "core/backup/backup_document.h"
#include "core/db/sql_executor.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/connect/connection_platform.h"
#include "service/settings/backup/backup_platform_settings.h"

namespace tovik {

class BackupAssets {
 public:
  BackupAssets(SqlExecutor& database, GeoDataService& geoData, ConnectionPlatform platform);

  QCoro::Task<BackupDocument> capture();
  // `plan` is the routing-data restore plan made for the document's sources at preview.
  // `turn`: the routing-data file queue's turn when the caller holds it already.
  QCoro::Task<void> restore(BackupDocument document, GeoDataRestorePlan plan, FilesTurn turn = {});
  // Fails as the restore's policy merge would, before anything changes.
  QCoro::Task<void> validatePlatformSettings(BackupDocument document);

  const BackupPlatformSettings& platformSettings() const { return settings_; }

 private:
  SqlExecutor& db_;
  GeoDataService& geoData_;
  BackupPlatformSettings settings_;
};

// The document's sources as routing-data inputs, in order.
std::vector<GeoDataInput> backupSources(const BackupDocument& document);

}  // namespace tovik
