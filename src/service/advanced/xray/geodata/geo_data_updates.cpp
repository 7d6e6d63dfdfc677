// Updates of published and pending routing-data sources: the defaults together, one custom
// source, or everything in one shared run. Downloads and indexing run outside the file queue;
// only publication runs on it.

#include <QDir>

#include "core/async/completion.h"
#include "core/db/geo_data_dao.h"
#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/advanced/xray/geodata/rules/flat_file_name.h"
#include "service/advanced/xray/geodata/rules/geo_data_input.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

// The state shared by callers of one updateAll run. The starter fills in either failures or
// failure and then sets done. Waiters hold their own shared pointer, so the result outlives the
// reset of bulkUpdate_.
struct GeoDataService::BulkUpdate {
  std::shared_ptr<Completion> done = Completion::create();
  UpdateFailures failures;
  std::exception_ptr failure;
};

namespace {

AppFailure cancelled() { return AppFailure(FailureCategory::conflict, "cancelled"); }

}  // namespace

QCoro::Task<void> GeoDataService::updateDefaults() {
  auto operation = [this]() -> QCoro::Task<void> { co_await updateDefaultsNow(); };
  QCoro::Task<void> tracked = tracker_.track(std::move(operation));
  co_await std::move(tracked);
}

// Runs an update in two steps. First fill downloads and indexes into a new stage folder and
// returns the function that writes the rows; then, inside withFiles, the staged files are applied
// and committed together with those rows. If fill throws, the published files and rows have not
// been touched.
QCoro::Task<void> GeoDataService::publishDownloadStage(std::function<QCoro::Task<StageRows>(QString stage)> fill) {
  const QString stage = folder_.newStage(QStringLiteral("download-"));
  std::exception_ptr failure;
  try {
    QCoro::Task<StageRows> filling = fill(stage);
    const StageRows rows = co_await std::move(filling);
    auto body = [this, stage, rows](const FilesTurn&) -> QCoro::Task<void> {
      std::unique_ptr<FlatFileChange> change = folder_.applyFiles(GeoDataFolder::stageFiles(stage));
      QCoro::Task<void> publication = commitPublication(*change, rows);
      co_await std::move(publication);
    };
    QCoro::Task<void> publish = withFiles(std::move(body));
    co_await std::move(publish);
  } catch (...) {
    failure = std::current_exception();
  }
  // The first exception is kept past the cleanup, so the caller sees why the update failed.
  if (failure) {
    // A change that existed has dropped the stage already; deleting a missing stage is no-op.
    dropStage(stage);
    std::rethrow_exception(failure);
  }
}

// Both defaults share one stage and one publication. If geoip downloads but geosite fails, neither
// is published.
QCoro::Task<void> GeoDataService::updateDefaultsNow() {
  auto fill = [this](QString stage) -> QCoro::Task<StageRows> {
    std::map<QString, XrayGeoList> indexes;
    for (const DefaultGeoDataSource& source : kDefaultGeoDataSources) {
      const QString name = QString::fromLatin1(source.name);
      co_await download(source.url(), QDir(stage).filePath(source.dataFile()));
      indexes[name] = co_await index(stage, name, source.type);
    }
    const QString root = folder_.root();
    // This function runs after fill has returned and its locals are gone, so the folder path and
    // indexes are captured by value.
    StageRows rows = [this, root, indexes](Transaction& tx) -> QCoro::Task<void> {
      co_await publishDefaults(tx, root, QDateTime::currentDateTime(), indexes);
    };
    co_return rows;
  };
  QCoro::Task<void> run = publishDownloadStage(std::move(fill));
  co_await std::move(run);
}

QCoro::Task<void> GeoDataService::updateCustom(GeoDataData row) {
  auto operation = [this, row]() -> QCoro::Task<void> { co_await updateCustomNow(row); };
  QCoro::Task<void> tracked = tracker_.track(std::move(operation));
  co_await std::move(tracked);
}

QCoro::Task<void> GeoDataService::updateCustomNow(GeoDataData row) {
  if (row.id < 1) throw StateError(kDefaultUpdatesTogether);
  // The name becomes part of a path in the stage folder, so it is checked before the download
  // starts.
  checkFlatFileName(row.name);
  GeoDataInput::httpsUri(row.url.toStdString());
  auto fill = [this, row](QString stage) -> QCoro::Task<StageRows> {
    co_await download(row.url, QDir(stage).filePath(row.name + QStringLiteral(".dat")));
    const GeoDataType type = geoDataTypeFromCode(row.type.toStdString());
    const XrayGeoList record = co_await index(stage, row.name, type);
    StageRows rows = [row, record](Transaction& tx) -> QCoro::Task<void> {
      GeoDataDao dao(tx);
      const std::optional<GeoDataData> current = co_await dao.searchRow(row.id);
      // The download can take long, and the row may be edited or deleted meanwhile. Comparing the
      // whole row with the copy taken at the start, inside the transaction, stops an old download
      // from overwriting a newer address or name.
      if (!current || *current != row) throw StateError(kSourceChangedDuringUpdate);
      GeoDataData updated = row;
      updated.categoryCount = record.categoryCount.value_or(0);
      updated.ruleCount = record.ruleCount.value_or(0);
      updated.timestamp = QDateTime::currentDateTime();
      updated.installed = true;
      if (!co_await dao.updateRow(updated)) throw StateError(kSourceUnavailable);
    };
    co_return rows;
  };
  QCoro::Task<void> run = publishDownloadStage(std::move(fill));
  co_await std::move(run);
}

QCoro::Task<GeoDataService::UpdateFailures> GeoDataService::updateAll() {
  std::shared_ptr<BulkUpdate> run = bulkUpdate_;
  if (run) {
    co_await run->done->wait();
  } else {
    run = std::make_shared<BulkUpdate>();
    // Stored before the first await, so a call arriving while the run is suspended joins it.
    bulkUpdate_ = run;
    try {
      auto operation = [this]() -> QCoro::Task<UpdateFailures> {
        auto whole = [this]() -> QCoro::Task<UpdateFailures> { co_return co_await updateAllNow(); };
        if (AppEventBus* bus = AppEventBus::instance()) {
          QCoro::Task<UpdateFailures> tracked = bus->trackDownload(std::move(whole));
          co_return co_await std::move(tracked);
        }
        co_return co_await whole();
      };
      QCoro::Task<UpdateFailures> tracked = tracker_.track(std::move(operation));
      run->failures = co_await std::move(tracked);
    } catch (...) {
      run->failure = std::current_exception();
    }
    // Cleared before waiters are woken, so a later call starts a new run instead of joining a
    // finished one.
    if (bulkUpdate_ == run) bulkUpdate_.reset();
    run->done->set();
  }
  // Reached by the starter and the waiters alike, so an aborted run throws the same exception to
  // each of them.
  if (run->failure) std::rethrow_exception(run->failure);
  UpdateFailures failures = run->failures;
  co_return failures;
}

QCoro::Task<GeoDataService::UpdateFailures> GeoDataService::updateAllNow() {
  std::vector<GeoDataData> custom;
  {
    GeoDataDao dao(database());
    custom = co_await dao.allRows();
  }
  UpdateFailures failures;
  try {
    co_await updateDefaults();
  } catch (...) {
    // The defaults update as one step and share the key -1, whichever of them failed. The run goes
    // on: if custom row 5 fails as well, the result holds the keys -1 and 5.
    failures[-1] = std::current_exception();
  }
  for (const GeoDataData& row : custom) {
    // Thrown outside the try block, so a pause ends the whole run as a failure instead of becoming
    // one row's entry, and the failures gathered so far are not returned.
    if (tracker_.isPaused()) throw cancelled();
    try {
      co_await updateCustom(row);
    } catch (...) {
      failures[row.id] = std::current_exception();
    }
  }
  // A pause during the last update, or with no custom rows at all, would otherwise pass as a
  // finished run.
  if (tracker_.isPaused()) throw cancelled();
  co_return failures;
}

}  // namespace tovik
