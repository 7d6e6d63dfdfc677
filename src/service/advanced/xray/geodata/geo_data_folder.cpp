/*
 * Locates the routing-data folder and the stages beside it, and brings sets of flat files in as
 * one change that can be undone. Stages made here are remembered until they are deleted, which
 * tells them apart from leftovers of an earlier run. applyFiles parks displaced files in a backup
 * stage, brings the new ones in and hands back the change, which the caller later completes or
 * rolls back.
 */
#include "service/advanced/xray/geodata/geo_data_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <exception>

#include "core/errors/errors.h"
#include "service/advanced/xray/geodata/rules/flat_file_name.h"

namespace tovik {

GeoDataFolder::GeoDataFolder(std::function<QString()> datDir, std::shared_ptr<GeoDataFileOperations> operations)
    : datDir_(std::move(datDir)), operations_(std::move(operations)) {}

// Cleaning drops a trailing slash. Without that, parent() would take "/data/geo/" to lie in
// "/data/geo" instead of "/data".
QString GeoDataFolder::root() const { return QDir::cleanPath(QDir(datDir_()).absolutePath()); }

QString GeoDataFolder::parent() const { return QFileInfo(root()).absolutePath(); }

QString GeoDataFolder::rootFile(const QString& name) const { return QDir(root()).filePath(name); }

QString GeoDataFolder::newStage(const QString& kind) {
  const QString base = parent();
  // makeDirectory creates one level only, so the parent has to exist first.
  operations_->makePath(base);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString suffix = QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString stage = QDir(base).filePath(QString::fromLatin1(kStagePrefix) + kind + suffix);
    if (operations_->makeDirectory(stage)) {
      madeStages_.insert(QDir::cleanPath(stage));
      return stage;
    }
  }
  throw FileSystemError("Cannot create routing data stage", base.toStdString());
}

void GeoDataFolder::deleteStage(const QString& directory) {
  const QFileInfo info(QDir::cleanPath(QDir(directory).absolutePath()));
  // Checked before a recursive removal: with the root at /data/geo, only a direct child of /data
  // that bears the stage prefix passes, and /data/geo itself is refused.
  if (QDir::cleanPath(info.absolutePath()) != parent() ||
      !info.fileName().startsWith(QString::fromLatin1(kStagePrefix))) {
    throw StateError(kInvalidStagingDirectory);
  }
  // exists() is false for a dangling link, hence the second test.
  if (info.exists() || info.isSymLink()) operations_->removeTree(info.absoluteFilePath());
  madeStages_.remove(QDir::cleanPath(info.absoluteFilePath()));
}

bool GeoDataFolder::ownsStage(const QString& directory) const {
  const QString path = QDir::cleanPath(QDir(directory).absolutePath());
  return madeStages_.contains(path) && QFileInfo::exists(path);
}

void GeoDataFolder::ensureRoot() { operations_->makePath(root()); }

QStringList GeoDataFolder::flatNames(const QString& directory) {
  const QDir dir(directory);
  if (!dir.exists()) return {};
  return dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

FlatFileSources GeoDataFolder::stageFiles(const QString& directory) {
  FlatFileSources files;
  for (const QString& name : flatNames(directory)) files.emplace_back(name, QDir(directory).filePath(name));
  return files;
}

qint64 GeoDataFolder::regularFile(const QString& file, qint64 limit) {
  const QFileInfo info(file);
  if (!info.exists() || !info.isFile()) throw FormatError(kRoutingDataFileUnavailable);
  const qint64 size = info.size();
  if (size < 1 || size > limit) throw FormatError(kInvalidRoutingDataFileSize);
  return size;
}

void GeoDataFolder::copyFile(const QString& source, const QString& target) {
  regularFile(source);
  operations_->copy(source, target);
}

std::unique_ptr<FlatFileChange> GeoDataFolder::applyFiles(const FlatFileSources& files, bool retainSources) {
  ensureRoot();
  const QString target = root();
  const QString backup = newStage(QStringLiteral("backup-"));
  FlatFileSources sources;
  for (const auto& [name, file] : files) {
    // absolutePath() gives the folder that holds the source, not the file itself; a removal
    // carries no value.
    sources.emplace_back(name, file ? std::optional<QString>(QFileInfo(*file).absolutePath()) : std::nullopt);
  }
  auto change = std::make_unique<FlatFileChange>(*operations_, target, backup, sources, retainSources);
  try {
    for (const auto& [name, file] : files) {
      checkFlatFileName(name);
      const QString current = QDir(target).filePath(name);
      const QFileInfo info(current);
      if (info.isFile()) {
        operations_->rename(current, QDir(backup).filePath(name));
        // Noted after the move, so the change lists only files that really reached the backup.
        change->noteReplaced(name);
      } else if (info.exists() || info.isSymLink()) {
        throw StateError(kInvalidRoutingDataFile);
      }
      if (!file) continue;
      regularFile(*file);
      // Noted first, so a copy that fails half-way leaves nothing behind after the rollback.
      change->noteInstalled(name);
      if (retainSources) {
        operations_->copy(*file, current);
      } else {
        operations_->rename(*file, current);
      }
    }
  } catch (...) {
    // If the rollback throws as well, its exception reaches the caller in place of this one.
    const std::exception_ptr failure = std::current_exception();
    change->rollback();
    std::rethrow_exception(failure);
  }
  return change;
}

}  // namespace tovik
