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
  };

  // The service of the process, made at its first use.
  static GeoDataService& instance();
  // Replaces the service of the process (tests); nullptr makes a default one at the next use.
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
  QCoro::Task<void> requireDependencies(std::vector<QString> fileNames, FilesTurn turn = {});
  // The published default sources.
  QCoro::Task<std::vector<GeoDataData>> systemSources();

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
  QCoro::Task<void> commitPublication(FlatFileChange& change, std::function<QCoro::Task<void>(Transaction&)> transaction);
  GeoDataFile readSummary(const GeoDataData& row);
  PublishedGeoData readPublished(const GeoDataData& row);

 private:
  GeoDataService(Dependencies complete, int);
  QCoro::Task<void> checkInstallation(bool reset);
  QCoro::Task<void> installFromAssets(bool replaceAll);
  QCoro::Task<void> publishDefaults(Transaction& transaction, QString directory, QDateTime time,
                                    std::optional<std::map<QString, XrayGeoList>> indexes);
  std::unique_ptr<FlatFileChange> replaceAll(const QString& stage);
  bool defaultFilesPresent() const;
  QDateTime assetTimestamp(const QString& directory) const;
  QCoro::Task<void> recoverRestoredFiles(bool discard);
  QCoro::Task<void> recoverRestoreJournal(QString stage, bool discard);
  void recoverImportDrafts(const std::vector<GeoDataData>& published, bool discard);
  QStringList stagesOfKind(const QString& kind) const;

  std::function<AppDatabase&()> database_;
  std::function<QCoro::Task<std::string>(CountGeoDataRequest)> countGeoData_;
  std::function<QString()> assetsDir_;
  GeoDataFolder folder_;
  GeoDataFileQueue queue_;
  InFlightOperations tracker_;
  QSet<QString> activeImportStages_;
  bool ensured_ = false;
};

}  // namespace tovik
