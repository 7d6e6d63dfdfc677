/*
 * Ends a change to a folder of files either by undoing it or by dropping what was kept for undoing
 * it. Whoever applies the change records each displaced and each installed name, and rollback
 * works from those two lists together with the source folders. Both endings set the same finished
 * flag and share one cleanup, so whichever comes first makes later calls do nothing. File steps
 * run one by one with their failures logged, so one failure does not stop the rest.
 */
#include "service/advanced/xray/geodata/flat_file_change.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <exception>

#include "core/errors/failure_details.h"
#include "service/advanced/xray/geodata/geo_data_file_operations.h"

namespace tovik {

namespace {

// Runs one rollback step; a failure is logged and reported as false so the next step still runs.
template <typename Step>
bool attempt(const char* what, Step step) {
  try {
    step();
    return true;
  } catch (...) {
    qWarning().noquote() << what << "failed:" << QString::fromStdString(failureDetails(std::current_exception()));
    return false;
  }
}

}  // namespace

// Construction touches no files. The operations object is held by reference and must outlive the
// change.
FlatFileChange::FlatFileChange(GeoDataFileOperations& operations, QString targetDirectory, QString backupStage,
                               FlatFileSources sources, bool retainSources)
    : operations_(operations),
      targetDirectory_(std::move(targetDirectory)),
      backupStage_(std::move(backupStage)),
      sources_(std::move(sources)),
      retainSources_(retainSources) {}

void FlatFileChange::noteReplaced(const QString& name) {
  if (!replacedNames_.contains(name)) replacedNames_.append(name);
}

void FlatFileChange::noteInstalled(const QString& name) {
  if (!installedNames_.contains(name)) installedNames_.append(name);
}

// None has two meanings here: the name is not listed, or it is listed as a removal. In both cases
// there is no stage to move a file back to.
std::optional<QString> FlatFileChange::sourceOf(const QString& name) const {
  for (const auto& [entry, source] : sources_) {
    if (entry == name) return source;
  }
  return std::nullopt;
}

void FlatFileChange::rollback(bool preserveSources) {
  if (finished_) return;
  const QDir target(targetDirectory_);
  attempt("Recreating the routing data folder", [&] { operations_.makePath(targetDirectory_); });
  // New files leave the folder first, so that a displaced file with the same name can return to
  // its place in the second loop.
  for (const QString& name : installedNames_) {
    const QString file = target.filePath(name);
    // A noted file that is not there needs no undoing.
    if (!QFileInfo::exists(file)) continue;
    const std::optional<QString> source = sourceOf(name);
    if (preserveSources && source && !retainSources_) {
      const QString back = QDir(*source).filePath(name);
      const bool moved = attempt("Moving a new routing data file back to its stage", [&] {
        operations_.makePath(*source);
        operations_.rename(file, back);
      });
      if (moved) continue;
      // The stage lost this file; the folder must still lose it too.
      attempt("Deleting a new routing data file", [&] { operations_.remove(file); });
    } else {
      attempt("Deleting a new routing data file", [&] { operations_.remove(file); });
    }
  }
  // One failed return is enough to keep the whole backup stage, since it may hold the last copy of
  // that file.
  bool backupEmptied = true;
  const QDir backup(backupStage_);
  for (const QString& name : replacedNames_) {
    const QString saved = backup.filePath(name);
    if (!QFileInfo::exists(saved)) continue;
    if (!attempt("Moving a displaced routing data file back",
                 [&] { operations_.rename(saved, target.filePath(name)); })) {
      backupEmptied = false;
    }
  }
  // Set even when steps have failed, so a second rollback does not try them again. After
  // rollback(true) with a failed return, the cleanup call deletes neither the sources nor the
  // backup.
  finished_ = true;
  cleanup(!preserveSources, !backupEmptied);
}

void FlatFileChange::complete() {
  if (finished_) return;
  finished_ = true;
  cleanup(true, false);
}

void FlatFileChange::cleanup(bool deleteSources, bool keepBackup) {
  if (!keepBackup) attempt("Deleting a routing data backup stage", [&] { operations_.removeTree(backupStage_); });
  if (!deleteSources) return;
  QStringList done;
  for (const auto& entry : sources_) {
    // A named copy: clang 14 cannot capture a structured binding in a lambda.
    const auto& source = entry.second;
    // Several names can come from one folder, so each folder is remembered and removed once;
    // removals have no folder and are skipped.
    if (!source || done.contains(*source)) continue;
    done.append(*source);
    attempt("Deleting a routing data stage", [&] { operations_.removeTree(*source); });
  }
}

}  // namespace tovik
