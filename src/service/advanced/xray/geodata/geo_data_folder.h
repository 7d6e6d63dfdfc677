#pragma once

// The routing-data folder and the stage folders beside it: where they are, what they hold, the
// checks a routing-data file must pass, and the flat-file change that moves new files in.

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "service/advanced/xray/geodata/flat_file_change.h"
#include "service/advanced/xray/geodata/geo_data_file_operations.h"

namespace tovik {

inline constexpr const char* kStagePrefix = ".velmora-geodata-";
inline constexpr const char* kInvalidStagingDirectory = "Invalid Geodata staging directory";
inline constexpr const char* kInvalidRoutingDataFile = "Invalid routing data file";
inline constexpr const char* kRoutingDataFileUnavailable = "Routing data file is unavailable";
inline constexpr const char* kInvalidRoutingDataFileSize = "Invalid routing data file size";

inline constexpr qint64 kDataFileLimit = 536'870'912;  // 512 MiB
inline constexpr qint64 kIndexFileLimit = 33'554'432;  // 32 MiB
inline constexpr qint64 kTimestampFileLimit = 64;

class GeoDataFolder {
 public:
  // `datDir` is read on every use (the VPN data directory may be set later).
  GeoDataFolder(std::function<QString()> datDir, std::shared_ptr<GeoDataFileOperations> operations);

  QString root() const;    // the routing-data folder, normalised
  QString parent() const;  // where the stages live
  QString rootFile(const QString& name) const;
  GeoDataFileOperations& operations() { return *operations_; }

  // A new stage folder beside the routing-data folder: the prefix, `kind` ("install-",
  // "backup-", ...) and a unique suffix.
  QString newStage(const QString& kind);
  // Deletes a stage with everything in it. StateError "Invalid Geodata staging directory" for a
  // folder that is not directly beside the routing-data folder or lacks the stage prefix.
  void deleteStage(const QString& directory);
  void ensureRoot();
  // Whether this process made the stage and has not deleted it: an operation may still be using
  // it, so a start-up clean-up leaves it alone.
  bool ownsStage(const QString& directory) const;

  // Base names of the regular files directly in the folder, sorted; empty for a missing folder.
  static QStringList flatNames(const QString& directory);
  // The same names with their paths, in the same order.
  static FlatFileSources stageFiles(const QString& directory);
  // The file's length after checking that it is a regular file ("Routing data file is
  // unavailable") of 1 byte to `limit` bytes ("Invalid routing data file size").
  static qint64 regularFile(const QString& file, qint64 limit = kDataFileLimit);
  // Checks the source, then copies it over the target.
  void copyFile(const QString& source, const QString& target);

  // Applies new files (or removals) to the routing-data folder, displaced files going to a new
  // backup stage. On any failure the change so far is rolled back (new files and their stages
  // deleted) and the failure passes on.
  std::unique_ptr<FlatFileChange> applyFiles(const FlatFileSources& files, bool retainSources = false);

 private:
  std::function<QString()> datDir_;
  std::shared_ptr<GeoDataFileOperations> operations_;
  QSet<QString> madeStages_;  // normalised paths
};

}  // namespace tovik
