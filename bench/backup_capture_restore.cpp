// A backup of 50,000 local servers: capture from the database and encode (with the asset
// checks), then decode, check and restore into the same database.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

#include "core/backup/backup_document.h"
#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/db/transaction.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/settings/backup/backup_asset_validation.h"
#include "service/settings/backup/backup_assets.h"

namespace {

using namespace tovik;

// Used both for building the rows and for the item counts, so the items-per-second figures mean
// servers: 4 iterations report 200,000 items.
constexpr int serverCount = 50000;

// QCoreApplication keeps referring to argc and argv after construction, so all three are static
// and live as long as it does. The static application is built on the first call only, which lets
// both benchmarks call this.
void ensureApplication() {
  static int argc = 1;
  static char name[] = "bench_backup_capture_restore";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
}

QCoro::Task<void> insertServers(AppDatabase* db) {
  std::vector<CoreConfigCompanion> rows;
  rows.reserve(serverCount);
  for (int i = 0; i < serverCount; ++i) {
    auto row = CoreConfigCompanion::insert(QStringLiteral("server %1").arg(i), QStringLiteral("outbound"),
                                           QStringLiteral("vless,tcp,reality"), 9000, 0);
    row.data = std::optional<QString>(QStringLiteral("eyJwcm90b2NvbCI6InZsZXNzIiwidGFnIjoicHJveHkifQ=="));
    rows.push_back(std::move(row));
  }
  // Captures rows by reference: they live in this coroutine's frame, which stays alive because the
  // transaction is awaited below. The body moves them out, so it can supply them for one run only.
  auto body = [&rows](Transaction& tx) -> QCoro::Task<void> {
    co_await CoreConfigDao(tx).insertAssetRows(std::move(rows));
  };
  co_await db->transaction(std::move(body));
}

// Member order matters. Members are destroyed in reverse, so geoData, which holds a raw pointer to
// the database, goes before db, and the directory is removed last, once nothing uses the file in
// it.
struct Installation {
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  std::unique_ptr<GeoDataService> geoData;

  Installation() {
    db = AppDatabase::createForFile(dir.filePath(QStringLiteral("db.sqlite")));
    GeoDataService::Dependencies d;
    const QString dat = dir.filePath(QStringLiteral("dat"));
    d.datDir = [dat] { return dat; };
    AppDatabase* database = db.get();
    d.database = [database]() -> AppDatabase& { return *database; };
    geoData = std::make_unique<GeoDataService>(d);
    QCoro::waitFor(insertServers(db.get()));
  }
  // Waits for the close before any member is destroyed, so the database is closed while its
  // directory still exists.
  ~Installation() { QCoro::waitFor(db->close()); }
};

// Takes a plain pointer, so the caller must keep the assets alive until the task finishes; the
// benchmarks do so by blocking in waitFor. The check sits between capture and encoding, so its
// cost is part of the measured time.
QCoro::Task<QByteArray> backup(BackupAssets* assets) {
  const BackupDocument document = co_await assets->capture();
  validateBackupAssets(document);
  co_return encodeBackup(document);
}

// The bytes are taken by value so that the coroutine holds its own reference to the shared buffer
// across its suspensions. The plan is worked out from the document's sources first, because
// restore consumes it.
QCoro::Task<void> restore(BackupAssets* assets, GeoDataService* geoData, QByteArray bytes) {
  const BackupDocument document = decodeBackup(bytes);
  validateBackupAssets(document);
  GeoDataRestorePlan plan = co_await geoData->previewRestore(backupSources(document));
  co_await assets->restore(document, std::move(plan));
}

void BM_CaptureAndEncode50000Servers(benchmark::State& state) {
  ensureApplication();
  Installation installation;
  BackupAssets assets(*installation.db, *installation.geoData, ConnectionPlatform::linux);
  std::size_t size = 0;
  // Keeps the length from the last iteration; the counter below reports it as it is, neither
  // summed nor averaged.
  for (auto _ : state) size = static_cast<std::size_t>(QCoro::waitFor(backup(&assets)).size());
  state.counters["bytes"] = static_cast<double>(size);
  state.SetItemsProcessed(state.iterations() * serverCount);
}
// Wall-clock time is used because the time this thread spends waiting inside waitFor would not
// show in its CPU time.
BENCHMARK(BM_CaptureAndEncode50000Servers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeAndRestore50000Servers(benchmark::State& state) {
  ensureApplication();
  Installation installation;
  BackupAssets assets(*installation.db, *installation.geoData, ConnectionPlatform::linux);
  // Made once, outside the timed loop. Each iteration restores these same bytes into the same
  // database, so from the second one on it works on what the previous restore left behind.
  const QByteArray bytes = QCoro::waitFor(backup(&assets));
  for (auto _ : state) QCoro::waitFor(restore(&assets, installation.geoData.get(), bytes));
  state.SetItemsProcessed(state.iterations() * serverCount);
}
BENCHMARK(BM_DecodeAndRestore50000Servers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
