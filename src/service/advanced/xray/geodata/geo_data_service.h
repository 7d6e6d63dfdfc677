#pragma once

// The one owner of the routing-data folder and of the routing-data source rows. Every change of
// the folder runs on its file queue; new files are prepared in stages beside the folder, moved
// in (displaced files kept in a backup stage) and published together with their rows in one
// transaction, or moved back when the transaction fails. At start-up it installs the default
// data from the application's assets and recovers what an interrupted run left behind.

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/bridge/libxray/count_geo_data_request.h"
#include "core/db/app_database.h"
#include "core/model/geo_data_type.h"
#include "core/model/xray_geo_list.h"
#include "service/advanced/xray/geodata/flat_file_change.h"
#include "service/advanced/xray/geodata/geo_data_file_queue.h"
#include "service/advanced/xray/geodata/geo_data_folder.h"
#include "service/advanced/xray/geodata/geo_data_import.h"
#include "service/advanced/xray/geodata/geo_data_restore_plan.h"
#include "service/advanced/xray/geodata/geo_data_source.h"
#include "service/shared/in_flight_operations/in_flight_operations.h"

namespace tovik {

class GeoDataPublishedStream;
class GeoDataPendingStream;
class GeoDataFileStream;

inline constexpr const char* kGeoDataParsingFailed = "Geodata parsing failed";
inline constexpr const char* kDefaultRoutingDataUnavailable = "Default routing data is unavailable";
inline constexpr const char* kInvalidRestoreJournal = "Invalid Geodata restore journal";
inline constexpr const char* kInvalidRestoreIdentity = "Invalid Geodata restore identity";
inline constexpr const char* kConflictingRestoreFiles = "Conflicting Geodata restore files";
inline constexpr const char* kInvalidImportJournal = "Invalid routing data import journal";
inline constexpr const char* kDefaultUpdatesTogether = "Default routing data updates together";
inline constexpr const char* kSourceChangedDuringUpdate = "Routing data source changed during update";
inline constexpr const char* kSourceUnavailable = "Routing data source is unavailable";
inline constexpr const char* kDefaultCannotBeDeleted = "Default routing data cannot be deleted";
inline constexpr const char* kSourceChangedBeforeDeletion = "Routing data source changed before deletion";
inline constexpr const char* kDuplicateGeoDataFileName = "Duplicate Geodata filename";
inline constexpr const char* kGeoDataFileNameExists = "Geodata filename already exists";
inline constexpr const char* kGeoDataFileNameNotCanonical = "Geodata filename is not canonical";
inline constexpr const char* kNoGeoDataDependencies = "No Geodata dependencies";
inline constexpr const char* kRoutingDataMustBeRegularFile = "Routing data must be a regular file";
inline constexpr const char* kRoutingDataNotDownloaded =
    "Routing data is not downloaded. Download it in Advanced > Xray > Routing data.";

class GeoDataService {
 public:
  struct Dependencies {
    // The routing-data folder; default: "dat" in the VPN data directory, read on every use.
    std::function<QString()> datDir;
    // Default: the application's database.
    std::function<AppDatabase&()> database;
    // The core library's entry counter; default: the native-side facade.
    std::function<QCoro::Task<std::string>(CountGeoDataRequest)> countGeoData;
    // Where the default data assets are; default: "assets/dat" beside the program.
    std::function<QString()> assetsDir;
    // Default: the real file system.
    std::shared_ptr<GeoDataFileOperations> files;
    // Fetches one file over HTTPS into a stage, ending at once when `cancel` is set; default:
    // downloadGeoData with its limits.
    std::function<QCoro::Task<void>(QString url, QString file, CancellationSignal cancel)> download;
  };

  // Failures of an update of everything: -1 for the defaults, else the custom row's id.
  using UpdateFailures = std::map<std::int64_t, std::exception_ptr>;

  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static GeoDataService& instance();
  // Installs the service of the process (null: none).
  static void setInstance(std::shared_ptr<GeoDataService> service);

  explicit GeoDataService(Dependencies dependencies = {});
  GeoDataService(const GeoDataService&) = delete;
  GeoDataService& operator=(const GeoDataService&) = delete;

  // Runs body (taking const FilesTurn&) on the file queue, or at once with the running body's
  // turn. Every reader and writer of the routing-data folder goes through here.
  template <typename Body>
  QCoro::Task<typename FilesBodyValue<Body>::type> withFiles(Body body, FilesTurn turn = {}) {
    return queue_.run(std::move(body), std::move(turn));
  }

  // Data clearing: refuse tracked operations and wait for the running ones; let them run again.
  QCoro::Task<void> pauseForDataClear();
  void resumeAfterDataClear();

  // Installs or republishes the default data and recovers interrupted work; `resetOrphanedFiles`
  // when the database was just created. Sets the ensured mark once it has succeeded.
  QCoro::Task<void> ensureInstalled(bool resetOrphanedFiles = false);
  // The same check as after a new database, from inside data clearing's own turn.
  QCoro::Task<void> resetAfterDataClear(FilesTurn turn = {});
  bool ensured() const { return ensured_; }
  // Writes the five default-data assets into the folder (created when missing).
  void copyBundledTo(const QString& directory);

  // Published sources with their sizes, once now and after each change of the rows.
  std::unique_ptr<GeoDataPublishedStream> watchPublished(QObject* parent = nullptr);
  // Known sources whose files are not there.
  std::unique_ptr<GeoDataPendingStream> watchPending(QObject* parent = nullptr);
  // One published source with its validated index, or nothing.
  std::unique_ptr<GeoDataFileStream> watchFile(std::int64_t id, QObject* parent = nullptr);
  // Fails with FileSystemError "Routing data is not downloaded. ..." (path: the file name) when
  // a referenced custom file ("name.dat") has a source row that is pending or whose file is gone.
  // `turn` is the caller's turn, so that a command holding the queue is not queued behind itself.
  QCoro::Task<void> requireDependencies(std::vector<QString> fileNames, FilesTurn turn);
  // The published default sources.
  QCoro::Task<std::vector<GeoDataData>> systemSources();

  // Downloads both default sources and publishes them together, or neither.
  QCoro::Task<void> updateDefaults();
  // Downloads one custom source and publishes it, provided its row is still `row`.
  QCoro::Task<void> updateCustom(GeoDataData row);
  // The defaults, then every custom source; callers during a run share its result.
  QCoro::Task<UpdateFailures> updateAll();

  // Downloads and indexes sources (canonical file names, HTTPS addresses) into a new draft.
  QCoro::Task<std::shared_ptr<GeoDataImport>> prepareImports(std::vector<GeoDataInput> inputs, FilesTurn turn = {});
  // Adds one custom source end to end.
  QCoro::Task<void> add(GeoDataInput input);
  // Removes one custom source's files and its row, provided the row is still `row`.
  QCoro::Task<void> deleteGeoDat(GeoDataData row, FilesTurn turn = {});

  // What restoring these sources would keep, and which rows differ from them.
  QCoro::Task<GeoDataRestorePlan> previewRestore(std::vector<GeoDataInput> inputs, FilesTurn turn = {});
  // Replaces every custom source by the plan's inputs; `commit` runs the row writer in the
  // transaction opened for it. Files of sources not kept wait in a journalled stage until the
  // transaction has ended.
  QCoro::Task<void> restoreSources(GeoDataRestorePlan plan, GeoDataRestoreCommit commit, FilesTurn turn = {});

  // --- The store's own steps, shared by the routing-data operations.

  GeoDataFolder& folder() { return folder_; }
  InFlightOperations& tracker() { return tracker_; }
  AppDatabase& database() { return database_(); }
  // Stage folders of live import drafts (normalised); recovery leaves them alone.
  QSet<QString>& activeImportStages() { return activeImportStages_; }

  // Runs the core library's counter for `name` in `directory`; FormatError "Geodata parsing
  // failed" when it refuses the data.
  QCoro::Task<void> countNative(QString directory, QString name, GeoDataType type);
  // Counts a data file of a stage, validates the index the counter wrote and rewrites it in
  // compact form; returns the record.
  QCoro::Task<XrayGeoList> index(QString directory, QString name, GeoDataType type);
  static XrayGeoList readIndex(const QString& file);
  // Files first, rows second: runs `transaction` in one database transaction and completes the
  // change, or rolls the files back when the transaction fails.
  QCoro::Task<void> commitPublication(FlatFileChange& change,
                                      std::function<QCoro::Task<void>(Transaction&)> transaction);
  GeoDataFile readSummary(const GeoDataData& row);
  // Runs the downloader, counted by the event bus as a running download; data clearing (which
  // pauses this service) ends it at once.
  QCoro::Task<void> download(QString url, QString file);
  // "Duplicate Geodata filename" / "Geodata filename already exists" for inputs that clash with
  // each other, with a source row or (with `checkFiles`) with a file of the folder.
  QCoro::Task<void> checkConflicts(SqlExecutor& executor, std::vector<GeoDataInput> inputs, bool checkFiles);
  // Deletes a stage, logging instead of failing (the caller is already failing).
  void dropStage(const QString& stage);
  PublishedGeoData readPublished(const GeoDataData& row);

 private:
  GeoDataService(Dependencies complete, int);
  QCoro::Task<void> checkInstallation(bool reset);
  QCoro::Task<void> installFromAssets(bool replaceAll);
  QCoro::Task<void> publishDefaults(Transaction& transaction, QString directory, QDateTime time,
                                    std::optional<std::map<QString, XrayGeoList>> indexes);
  std::unique_ptr<FlatFileChange> replaceAll(const QString& stage);
  bool defaultFilesPresent() const;
  // Whether both default data files pass the file check and both their indexes validate.
  bool defaultIndexesValid() const;
  QDateTime assetTimestamp(const QString& directory) const;
  QCoro::Task<void> recoverRestoredFiles(bool discard);
  QCoro::Task<void> recoverRestoreJournal(QString stage, bool discard);
  void recoverImportDrafts(const std::vector<GeoDataData>& published, bool discard);
  // Deletes the download and install stages that no operation of this process owns.
  void removeAbandonedStages();
  QStringList stagesOfKind(const QString& kind) const;
  // The rows a finished download stage publishes, in the publication's transaction.
  using StageRows = std::function<QCoro::Task<void>(Transaction&)>;
  // Downloads into a fresh stage through `fill`, then moves its files into place and publishes
  // the rows it returned in one step under the file queue; on any failure the stage is dropped.
  QCoro::Task<void> publishDownloadStage(std::function<QCoro::Task<StageRows>(QString stage)> fill);
  QCoro::Task<void> updateDefaultsNow();
  QCoro::Task<void> updateCustomNow(GeoDataData row);
  QCoro::Task<UpdateFailures> updateAllNow();
  QCoro::Task<GeoDataRestorePlan> computePreview(std::vector<GeoDataInput> inputs);
  QCoro::Task<void> restoreNow(GeoDataRestorePlan plan, GeoDataRestoreCommit commit, FilesTurn turn);

  struct BulkUpdate;

  std::function<AppDatabase&()> database_;
  std::function<QCoro::Task<std::string>(CountGeoDataRequest)> countGeoData_;
  std::function<QString()> assetsDir_;
  std::function<QCoro::Task<void>(QString, QString, CancellationSignal)> download_;
  GeoDataFolder folder_;
  GeoDataFileQueue queue_;
  InFlightOperations tracker_;
  QSet<QString> activeImportStages_;
  std::shared_ptr<BulkUpdate> bulkUpdate_;
  bool ensured_ = false;
};

}  // namespace tovik
