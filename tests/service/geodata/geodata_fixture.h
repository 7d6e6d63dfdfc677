#pragma once

// A routing-data store on a temporary VPN data directory, a real database file and the built
// core library's counter. Assets are either the default data made by the build or small lists
// written by the test.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "core/db/app_database.h"
#include "core/db/geo_data_dao.h"
#include "core/ffi/app_host_api.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace tovik::test {

// File operations that fail at one chosen move or copy (counted from 1 over both kinds).
class FaultyFileOperations : public GeoDataFileOperations {
 public:
  int failAt = 0;  // 0: never
  int count = 0;
  void rename(const QString& from, const QString& to) override {
    step();
    GeoDataFileOperations::rename(from, to);
  }
  void copy(const QString& from, const QString& to) override {
    step();
    GeoDataFileOperations::copy(from, to);
  }

 private:
  void step() {
    if (++count == failAt) throw FileSystemError("Injected failure", std::to_string(count));
  }
};

// Wire-form routing data of one list per code, each with `entries` entries.
inline QByteArray geoListBytes(const std::map<std::string, int>& lists) {
  auto varint = [](std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
      out.push_back(static_cast<char>((v & 0x7F) | 0x80));
      v >>= 7;
    }
    out.push_back(static_cast<char>(v));
  };
  auto field = [&](std::string& out, int number, const std::string& bytes) {
    varint(out, (static_cast<std::uint64_t>(number) << 3) | 2);
    varint(out, bytes.size());
    out += bytes;
  };
  std::string all;
  for (const auto& [code, entries] : lists) {
    std::string entry;
    field(entry, 1, code);
    for (int i = 0; i < entries; ++i) field(entry, 2, std::string("\x12\x08") + "a" + std::to_string(1000000 + i));
    field(all, 1, entry);
  }
  return QByteArray::fromStdString(all);
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  out.write(bytes);
}

inline QByteArray readFile(const QString& path) {
  QFile in(path);
  return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

class GeoDataFixture : public ::testing::Test {
 public:
  void SetUp() override { open(); }
  void TearDown() override { close(); }

  void open() {
    temp_ = std::make_unique<TempDir>();
    database_ = AppDatabase::createForFile(temp_->file(QStringLiteral("db.sqlite")));
    makeService(QDir(temp_->path()).filePath(QStringLiteral("assets")));
  }
  void close() {
    service_.reset();
    if (database_) run(database_->close());
    database_.reset();
    temp_.reset();
  }
  // A new service on the same folders, as after a restart of the application.
  void restartService() { makeService(assets_); }

  static AppHostApi& hostApi() {
    static AppHostApi api(AppHostApi::Dependencies{
        std::make_shared<CoreLibraryWorker>(requiredTestPath("TOVIK_CORE_LIBRARY_PATH")), {}, {}});
    return api;
  }

  void makeService(const QString& assets) {
    assets_ = assets;
    files_ = std::make_shared<FaultyFileOperations>();
    service_ = std::make_unique<GeoDataService>(serviceDependencies());
  }

  // A service on this fixture's folders, database, file operations and the built core's counter;
  // downloads are left to the caller.
  GeoDataService::Dependencies serviceDependencies() const {
    GeoDataService::Dependencies d;
    const QString dat = datDir();
    d.datDir = [dat] { return dat; };
    AppDatabase* db = database_.get();
    d.database = [db]() -> AppDatabase& { return *db; };
    d.countGeoData = [](CountGeoDataRequest request) { return hostApi().countGeoData(std::move(request)); };
    const QString assets = assets_;
    d.assetsDir = [assets] { return assets; };
    d.files = files_;
    return d;
  }

  // Small assets: geoip with cn (3 entries) and private (2), geosite with cn (4).
  void writeSmallAssets(const QByteArray& timestamp = "1700000000\n") {
    writeFile(asset("geoip.dat"), geoListBytes({{"CN", 3}, {"PRIVATE", 2}}));
    writeFile(asset("geoip.json"), "{}");
    writeFile(asset("geosite.dat"), geoListBytes({{"CN", 4}}));
    writeFile(asset("geosite.json"), "{}");
    if (!timestamp.isNull()) writeFile(asset("timestamp.txt"), timestamp);
  }

  QString asset(const QString& name) const { return QDir(assets_).filePath(name); }
  QString datDir() const { return QDir(temp_->path()).filePath(QStringLiteral("vpn/dat")); }
  QString dat(const QString& name) const { return QDir(datDir()).filePath(name); }
  QString stagesParent() const { return QDir(temp_->path()).filePath(QStringLiteral("vpn")); }

  // Stage folders beside the routing-data folder.
  QStringList stages() const {
    return QDir(stagesParent())
        .entryList({QStringLiteral(".velmora-geodata-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
  }
  QStringList datNames() const { return GeoDataFolder::flatNames(datDir()); }
  // Every file of the folder with its bytes.
  std::map<QString, QByteArray> datContents() const {
    std::map<QString, QByteArray> out;
    for (const QString& name : datNames()) out[name] = readFile(dat(name));
    return out;
  }

  GeoDataDao dao() { return GeoDataDao(*database_); }
  std::vector<GeoDataData> rows() { return run(dao().allSources()); }
  std::optional<GeoDataData> row(std::int64_t id) { return run(dao().searchRow(id)); }
  std::int64_t addRow(const QString& name, bool installed = true, std::optional<std::int64_t> id = std::nullopt,
                      const QString& type = QStringLiteral("domain")) {
    GeoDataCompanion c = GeoDataCompanion::insert(name, type, QStringLiteral("https://example.test/") + name,
                                                  QDateTime::fromSecsSinceEpoch(1), 1, 1);
    c.installed = installed;
    if (id) c.id = *id;
    return run(dao().insertRow(c));
  }

  void ensure(bool reset = false) { run(service_->ensureInstalled(reset)); }

  std::unique_ptr<TempDir> temp_;
  QString assets_;
  std::unique_ptr<AppDatabase> database_;
  std::shared_ptr<FaultyFileOperations> files_;
  std::unique_ptr<GeoDataService> service_;
};

// The message of a failure, run through the real component.
template <typename Error, typename F>
std::string failureOf(F&& f) {
  try {
    f();
  } catch (const Error& error) {
    return error.what();
  } catch (...) {
    return "another kind of error";
  }
  return "no failure";
}

}  // namespace tovik::test
