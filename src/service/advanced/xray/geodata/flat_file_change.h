#pragma once

// One pending change of the flat routing-data folder: files it displaced wait in a backup
// stage, so the change can be completed (backup and source stages dropped) or rolled back
// (every file put back) exactly once.

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace tovik {

class GeoDataFileOperations;

// A flat file name mapped to the folder that holds its new file, or to nothing (removal).
using FlatFileSources = std::vector<std::pair<QString, std::optional<QString>>>;

class FlatFileChange {
 public:
  FlatFileChange(GeoDataFileOperations& operations, QString targetDirectory, QString backupStage,
                 FlatFileSources sources, bool retainSources);
  FlatFileChange(const FlatFileChange&) = delete;
  FlatFileChange& operator=(const FlatFileChange&) = delete;

  const QString& targetDirectory() const { return targetDirectory_; }
  const QString& backupStage() const { return backupStage_; }
  const FlatFileSources& sources() const { return sources_; }
  bool retainSources() const { return retainSources_; }
  const QStringList& replacedNames() const { return replacedNames_; }
  const QStringList& installedNames() const { return installedNames_; }
  bool finished() const { return finished_; }

  void noteReplaced(const QString& name);
  void noteInstalled(const QString& name);

  // Puts the folder back as it was: new files deleted (or, with preserveSources, moved back
  // into the stages they came from), displaced files moved back. Keeps going past a failed
  // step; a backup stage that still holds a file it could not put back is kept, not deleted.
  void rollback(bool preserveSources = false);
  // Drops the displaced files and the source stages.
  void complete();

 private:
  void cleanup(bool deleteSources, bool keepBackup);
  std::optional<QString> sourceOf(const QString& name) const;

  GeoDataFileOperations& operations_;
  QString targetDirectory_;
  QString backupStage_;
  FlatFileSources sources_;
  bool retainSources_;
  QStringList replacedNames_;
  QStringList installedNames_;
  bool finished_ = false;
};

}  // namespace tovik
