// Installation of the default routing data and recovery of interrupted changes: the part of
// GeoDataService that runs at start-up, on the routing-data screen and after data clearing.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>

#include "core/db/geo_data_dao.h"
#include "core/errors/errors.h"
#include "core/errors/handled_failure_log.h"
#include "core/tools/json.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/advanced/xray/geodata/rules/flat_file_name.h"

namespace tovik {

namespace {

// In the order they are copied; each is written under its own name.
constexpr const char* kAssetNames[] = {"geoip.dat", "geoip.json", "geosite.dat", "geosite.json", "timestamp.txt"};

QString stagePrefix(const char* kind) { return QString::fromLatin1(kStagePrefix) + QString::fromLatin1(kind); }

bool holdsRegularFiles(const QString& directory) { return !GeoDataFolder::flatNames(directory).isEmpty(); }

}  // namespace

QCoro::Task<void> GeoDataService::ensureInstalled(bool resetOrphanedFiles) {
  auto body = [this, resetOrphanedFiles](const FilesTurn&) -> QCoro::Task<void> {
    co_await checkInstallation(resetOrphanedFiles);
  };
  QCoro::Task<void> check = withFiles(std::move(body));
  co_await std::move(check);
  // Reached only after a check that succeeded. Until then each call also runs the recovery steps;
  // afterwards they run only for a missing folder or a reset.
  ensured_ = true;
}

QCoro::Task<void> GeoDataService::resetAfterDataClear(FilesTurn turn) {
  auto body = [this](const FilesTurn&) -> QCoro::Task<void> { co_await checkInstallation(true); };
  // Passing the turn on lets a caller that already holds the queue run the check at once; queued
  // behind itself, it would wait forever.
  QCoro::Task<void> check = withFiles(std::move(body), std::move(turn));
  co_await std::move(check);
}

void GeoDataService::copyBundledTo(const QString& directory) {
  folder_.operations().makePath(directory);
  const QDir assets(assetsDir_());
  for (const char* name : kAssetNames) {
    const QString asset = assets.filePath(QString::fromLatin1(name));
    // A missing asset stops the copying half-way. Files already written stay in the directory, and
    // installFromAssets removes them with its stage.
    if (!QFileInfo(asset).isFile()) throw FileSystemError("Routing data asset is missing", asset.toStdString());
    folder_.operations().copy(asset, QDir(directory).filePath(QString::fromLatin1(name)));
  }
}

QCoro::Task<void> GeoDataService::checkInstallation(bool reset) {
  const QString root = folder_.root();
  // Read before ensureRoot() creates the folder; afterwards it would always be false.
  const bool missing = !QFileInfo::exists(root);
  folder_.ensureRoot();
  {
    GeoDataDao rows(database());
    checkDefaultRows(co_await rows.allSources());
  }
  if (!ensured_ || missing || reset) {
    // Restored files go first: their recovery refuses a target that already exists, and recovering
    // a draft may copy files into the folder. If the folder was missing, the parked files are
    // discarded instead of moved back.
    co_await recoverRestoredFiles(missing);
    GeoDataDao rows(database());
    recoverImportDrafts(co_await rows.publishedRows(), missing);
    removeAbandonedStages();
  }
  GeoDataDao rows(database());
  const std::vector<GeoDataData> published = co_await rows.publishedRows();
  // Listed after recovery, which may have added or removed files.
  const QStringList present = GeoDataFolder::flatNames(root);
  // Everything is replaced in three cases: the folder was missing, it is empty although rows are
  // published, or a reset finds no published row. A reset that still finds published rows keeps
  // the other files.
  const bool replace = missing || (present.isEmpty() && !published.empty()) || (reset && published.empty());
  if (!replace && defaultFilesPresent()) {
    bool defaultsPublished = true;
    for (const DefaultGeoDataSource& source : kDefaultGeoDataSources) {
      bool found = false;
      // Defaults are recognised by their fixed id, not by name.
      for (const GeoDataData& row : published) found = found || row.id == source.id;
      defaultsPublished = defaultsPublished && found;
    }
    if (defaultsPublished) {
      // A damaged default index would fail every connection that reads it until the user
      // updates the data: install the assets over the defaults instead.
      if (defaultIndexesValid()) co_return;
    } else {
      bool republished = false;
      // The default files are there but a published row is not, so rows are written from the files
      // as they stand. Only a FormatError leads on to a fresh installation; other exceptions pass
      // to the caller.
      try {
        const QDateTime time = assetTimestamp(root);
        auto body = [this, root, time](Transaction& tx) -> QCoro::Task<void> {
          // Without ready indexes, publishDefaults reads them from the folder.
          co_await publishDefaults(tx, root, time, std::nullopt);
        };
        QCoro::Task<void> publication = database().transaction(std::move(body));
        co_await std::move(publication);
        republished = true;
      } catch (const FormatError&) {
        // The present files cannot be published as they are: install the assets over them.
      }
      if (republished) co_return;
    }
  }
  co_await installFromAssets(replace);
}

QCoro::Task<void> GeoDataService::installFromAssets(bool replace) {
  // The assets are copied and indexed in a stage first, so a missing or unreadable one is found
  // before the routing-data folder changes.
  const QString stage = folder_.newStage(QStringLiteral("install-"));
  std::unique_ptr<FlatFileChange> change;
  std::map<QString, XrayGeoList> indexes;
  QDateTime time;
  std::exception_ptr failure;
  try {
    copyBundledTo(stage);
    for (const DefaultGeoDataSource& source : kDefaultGeoDataSources) {
      const QString name = QString::fromLatin1(source.name);
      indexes[name] = co_await index(stage, name, source.type);
    }
    time = assetTimestamp(stage);
    // replaceAll also removes files that are not among the assets; applyFiles only lays the assets
    // over what is there.
    change = replace ? replaceAll(stage) : folder_.applyFiles(GeoDataFolder::stageFiles(stage));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Before a change exists the stage is ours to drop; a failed change has dropped it already.
    try {
      // Does nothing for a stage that is already gone. A failed removal is only logged, so the
      // caller still gets the failure that stopped the installation.
      folder_.deleteStage(stage);
    } catch (...) {
      logHandledFailure("Routing-data stage removal");
    }
    std::rethrow_exception(failure);
  }
  const QString root = folder_.root();
  auto body = [this, replace, root, time, indexes](Transaction& tx) -> QCoro::Task<void> {
    // Old rows are cleared in the same transaction that writes the defaults, since the files they
    // describe have just left the folder.
    if (replace) {
      GeoDataDao rows(tx);
      co_await rows.clearPublished();
    }
    co_await publishDefaults(tx, root, time, indexes);
  };
  QCoro::Task<void> publication = commitPublication(*change, std::move(body));
  co_await std::move(publication);
}

QCoro::Task<void> GeoDataService::publishDefaults(Transaction& transaction, QString directory, QDateTime time,
                                                  std::optional<std::map<QString, XrayGeoList>> indexes) {
  GeoDataDao rows(transaction);
  // Covers unpublished rows too: a default that is present but not installed has to be updated, as
  // inserting it would give two rows the same id.
  const std::vector<GeoDataData> all = co_await rows.allSources();
  checkDefaultRows(all);
  for (const DefaultGeoDataSource& source : kDefaultGeoDataSources) {
    const QString name = QString::fromLatin1(source.name);
    GeoDataFolder::regularFile(QDir(directory).filePath(source.dataFile()));
    const XrayGeoList record = indexes ? indexes->at(name) : readIndex(QDir(directory).filePath(source.indexFile()));
    // A count the index lacks is stored as 0.
    const std::int64_t categories = record.categoryCount.value_or(0);
    const std::int64_t entries = record.ruleCount.value_or(0);
    std::optional<GeoDataData> existing;
    for (const GeoDataData& row : all) {
      if (row.id == source.id) existing = row;
    }
    if (!existing) {
      GeoDataCompanion row =
          GeoDataCompanion::insert(name, geoDataTypeCode(source.type), source.url(), time, categories, entries);
      // checkInstallation looks for exactly this id; under another one the default would count as
      // unpublished at the next check.
      row.id = source.id;
      co_await rows.insertRow(std::move(row));
      continue;
    }
    // Starts from the stored row, so fields not set below keep their values.
    GeoDataData updated = *existing;
    updated.timestamp = time;
    updated.categoryCount = categories;
    updated.ruleCount = entries;
    updated.installed = true;
    if (!co_await rows.updateRow(updated)) throw StateError(kDefaultRoutingDataUnavailable);
  }
}

// Builds one entry per name. If the folder holds geoip.dat and custom.dat and the stage holds
// geoip.dat and geosite.dat, the result replaces geoip.dat, removes custom.dat and adds
// geosite.dat.
std::unique_ptr<FlatFileChange> GeoDataService::replaceAll(const QString& stage) {
  folder_.ensureRoot();
  FlatFileSources files;
  for (const QString& name : GeoDataFolder::flatNames(folder_.root())) files.emplace_back(name, std::nullopt);
  for (const auto& [name, file] : GeoDataFolder::stageFiles(stage)) {
    bool replaced = false;
    for (auto& entry : files) {
      if (entry.first == name) {
        entry.second = file;
        replaced = true;
      }
    }
    if (!replaced) files.emplace_back(name, file);
  }
  return folder_.applyFiles(files);
}

// A cheap test for four non-empty files per pair of defaults would still accept damaged content;
// defaultIndexesValid reads the indexes.
bool GeoDataService::defaultFilesPresent() const {
  for (const DefaultGeoDataSource& source : kDefaultGeoDataSources) {
    for (const QString& name : {source.dataFile(), source.indexFile()}) {
      const QFileInfo info(folder_.rootFile(name));
      if (!info.isFile() || info.size() <= 0) return false;
    }
  }
  return true;
}

bool GeoDataService::defaultIndexesValid() const {
  try {
    for (const DefaultGeoDataSource& source : kDefaultGeoDataSources) {
      GeoDataFolder::regularFile(folder_.rootFile(source.dataFile()));
      readIndex(folder_.rootFile(source.indexFile()));
    }
  } catch (const FormatError&) {
    return false;
  }
  return true;
}

QDateTime GeoDataService::assetTimestamp(const QString& directory) const {
  const QDir dir(directory);
  const QString file = dir.filePath(QStringLiteral("timestamp.txt"));
  if (QFileInfo::exists(file)) {
    // An empty file or one above 64 bytes throws here. Text that is not a positive number of
    // seconds, or a file that cannot be opened, falls through to the modification time of
    // geoip.dat.
    GeoDataFolder::regularFile(file, kTimestampFileLimit);
    QFile in(file);
    if (in.open(QIODevice::ReadOnly)) {
      bool ok = false;
      const qint64 seconds = QString::fromUtf8(in.readAll()).trimmed().toLongLong(&ok, 10);
      if (ok && seconds > 0) return QDateTime::fromSecsSinceEpoch(seconds);
    }
  }
  return QFileInfo(dir.filePath(QStringLiteral("geoip.dat"))).lastModified();
}

QStringList GeoDataService::stagesOfKind(const QString& kind) const {
  const QDir parent(folder_.parent());
  if (!parent.exists()) return {};
  QStringList stages;
  // An empty kind matches every stage. Links are left out of the listing, so recovery does not
  // follow one to a folder elsewhere.
  const QString prefix = QString::fromLatin1(kStagePrefix) + kind;
  for (const QString& name :
       parent.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
    if (name.startsWith(prefix)) stages.append(parent.filePath(name));
  }
  return stages;
}

QCoro::Task<void> GeoDataService::recoverRestoredFiles(bool discard) {
  for (const QString& stage : stagesOfKind(QStringLiteral("restore-"))) co_await recoverRestoreJournal(stage, discard);
}

QCoro::Task<void> GeoDataService::recoverRestoreJournal(QString stage, bool discard) {
  const QString journalFile = QDir(stage).filePath(QStringLiteral("restore.json"));
  if (!QFileInfo::exists(journalFile)) {
    // Without a journal nothing tells where parked files belong, so a stage that holds any is kept
    // and only an empty one goes.
    if (!holdsRegularFiles(stage)) folder_.deleteStage(stage);
    co_return;
  }
  std::vector<std::pair<std::int64_t, QString>> entries;
  // The whole journal is read before any file moves. A wrong size, broken JSON or a malformed
  // entry all end in the same StateError, with the stage left as it was.
  try {
    GeoDataFolder::regularFile(journalFile, kIndexFileLimit);
    QFile in(journalFile);
    if (!in.open(QIODevice::ReadOnly)) throw StateError(kInvalidRestoreJournal);
    const QByteArray bytes = in.readAll();
    const Json journal = parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!journal.is_array()) throw StateError(kInvalidRestoreJournal);
    for (const Json& entry : journal) {
      if (!entry.is_object() || !entry.contains("id") || !entry.contains("name") ||
          !entry.at("id").is_number_integer() || !entry.at("name").is_string()) {
        throw StateError(kInvalidRestoreJournal);
      }
      entries.emplace_back(entry.at("id").get<std::int64_t>(),
                           QString::fromStdString(entry.at("name").get<std::string>()));
    }
  } catch (const std::exception&) {
    throw StateError(kInvalidRestoreJournal);
  }
  const QString root = folder_.root();
  for (const auto& [id, name] : entries) {
    checkFlatFileName(name);
    if (id < 1) throw StateError(kInvalidRestoreIdentity);
    GeoDataDao rows(database());
    const std::optional<GeoDataData> row = co_await rows.searchRow(id);
    // A file goes back only if its row is still installed under the same name. What is skipped
    // here is deleted with the stage below.
    if (discard || !row || !row->installed || row->name != name) continue;
    for (const QString& file : {name + QStringLiteral(".dat"), name + QStringLiteral(".json")}) {
      const QString parked = QDir(stage).filePath(file);
      // Lets an interrupted recovery resume: a .dat that was moved back earlier is passed over and
      // its .json still follows.
      if (!QFileInfo::exists(parked)) continue;
      const QString target = QDir(root).filePath(file);
      // An existing target is not overwritten; the exception leaves the stage and its journal in
      // place.
      if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) throw StateError(kConflictingRestoreFiles);
      folder_.operations().rename(parked, target);
    }
  }
  folder_.deleteStage(stage);
}

void GeoDataService::removeAbandonedStages() {
  // A download or an installation that a crash cut short leaves its stage behind (up to the
  // download cap, 512 MiB, each); nothing else would ever remove it. A stage this process made
  // belongs to an operation that may still run and is kept.
  for (const QString& stage : stagesOfKind(QString())) {
    const QString base = QFileInfo(stage).fileName();
    // Backup, import and restore stages are handled by the other recovery steps.
    if (!base.startsWith(stagePrefix("download-")) && !base.startsWith(stagePrefix("install-"))) continue;
    if (folder_.ownsStage(stage)) continue;
    try {
      folder_.deleteStage(stage);
    } catch (...) {
      // One stage that cannot be removed does not stop the others or the start-up check.
      logHandledFailure("Removing an abandoned routing-data stage");
    }
  }
}

void GeoDataService::recoverImportDrafts(const std::vector<GeoDataData>& published, bool discard) {
  if (!QFileInfo::exists(folder_.parent())) return;
  QSet<QString> publishedNames;
  for (const GeoDataData& row : published) publishedNames.insert(row.name.toLower());
  for (const QString& stage : stagesOfKind(QString())) {
    const QString base = QFileInfo(stage).fileName();
    if (base.startsWith(stagePrefix("backup-"))) {
      // A backup with files in it may hold displaced originals, so only an empty one is deleted.
      if (!holdsRegularFiles(stage)) folder_.deleteStage(stage);
      continue;
    }
    // A registered stage belongs to a draft that is still in use.
    if (!base.startsWith(stagePrefix("import-")) || activeImportStages_.contains(QDir::cleanPath(stage))) continue;
    const QStringList files = GeoDataFolder::flatNames(stage);
    // All names are checked before the first file is touched, so an unexpected file stops this
    // stage's recovery with nothing half done. "a.DAT" passes, while a name without a dot is
    // refused.
    for (const QString& name : files) {
      checkFlatFileName(name);
      const QString extension = name.contains('.') ? name.mid(name.lastIndexOf('.')).toLower() : QString();
      if (extension != QStringLiteral(".dat") && extension != QStringLiteral(".json")) {
        throw StateError(kInvalidImportJournal);
      }
    }
    for (const QString& name : files) {
      // Cut at the last dot and lowercased to match publishedNames: "My.List.dat" gives "my.list".
      const QString stem = name.left(name.lastIndexOf('.')).toLower();
      const QString target = folder_.rootFile(name);
      // The rows decide. For a published name a missing file is supplied from the stage and a
      // present one is left alone; for an unpublished name, or when discarding, the copy in the
      // folder is removed.
      if (!discard && publishedNames.contains(stem)) {
        if (!QFileInfo::exists(target)) folder_.copyFile(QDir(stage).filePath(name), target);
      } else if (QFileInfo::exists(target)) {
        folder_.operations().remove(target);
      }
    }
    folder_.deleteStage(stage);
  }
}

}  // namespace tovik
