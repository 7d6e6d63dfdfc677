/*
 * Collects the codes listed in the JSON indexes that lie beside the routing-data files and offers
 * them as suggestions and as a region catalog. The two default files come first, followed by the
 * installed rows of the database, and each file's codes go to the domain or the IP table by its
 * type. A file whose index is absent, unreadable or empty is left out without an error.
 */
#include "service/connect/routing/custom/editor/routing_geodata_index.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>

#include "core/db/geo_data_dao.h"
#include "core/errors/errors.h"
#include "core/ffi/app_host_api.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/advanced/xray/geodata/rules/flat_file_name.h"

namespace tovik {

namespace {

// An index larger than this is not an index the store wrote.
constexpr qint64 kIndexReadLimit = 64LL * 1024 * 1024;

struct Source {
  QString file;
  bool domain;
};

// The codes of the file's index, or none when the pair is absent or the index does not read.
std::optional<std::vector<std::string>> codesOf(const QDir& dir, const QString& file) {
  const QString data = dir.filePath(file);
  // Cuts the four characters of ".dat", so "geoip.dat" is paired with "geoip.json". The caller
  // must pass a name with that ending.
  const QString index = dir.filePath(file.left(file.size() - 4) + QStringLiteral(".json"));
  if (!QFileInfo(data).isFile() || !QFileInfo(index).isFile()) return std::nullopt;
  QFile in(index);
  // The size is tested before reading, so an oversized index is never loaded into memory.
  if (!in.open(QIODevice::ReadOnly) || in.size() > kIndexReadLimit) return std::nullopt;
  const QByteArray bytes = in.readAll();
  try {
    // The view borrows from bytes, which must stay alive during parsing. Both kinds of failure
    // become "no codes", so one damaged index does not cost the user the other files.
    return RegionCatalog::codesFromIndex(parseJson(std::string_view(bytes.constData(), bytes.size())));
  } catch (const FormatError&) {
    return std::nullopt;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

QCoro::Task<RoutingGeodataIndex> loadFrom(SqlExecutor& database, QString directory) {
  std::vector<Source> sources{{QStringLiteral("geosite.dat"), true}, {QStringLiteral("geoip.dat"), false}};
  for (const GeoDataData& row : co_await GeoDataDao(database).allRows()) {
    if (!row.installed) continue;
    const QString file = row.name + QStringLiteral(".dat");
    // The row's name is about to become part of a path, so names that are more than a plain file
    // name are skipped.
    if (!isOwnBaseName(file) || file.contains(QLatin1Char('\\')) || file.contains(QLatin1Char(':'))) continue;
    // Both defaults are already in the list, and a row with the same name would add the file
    // twice.
    if (file == QStringLiteral("geosite.dat") || file == QStringLiteral("geoip.dat")) continue;
    if (row.type != QStringLiteral("domain") && row.type != QStringLiteral("ip")) continue;
    sources.push_back(Source{file, row.type == QStringLiteral("domain")});
  }
  RoutingGeodataIndex::Table domain;
  RoutingGeodataIndex::Table ip;
  const QDir dir(directory);
  for (const Source& source : sources) {
    std::optional<std::vector<std::string>> codes = codesOf(dir, source.file);
    if (!codes || codes->empty()) continue;
    (source.domain ? domain : ip).emplace_back(source.file.toStdString(), std::move(*codes));
  }
  co_return RoutingGeodataIndex(std::move(domain), std::move(ip));
}

// Returns a pointer into the table, valid only while the table is unchanged, or null when the file
// has no entry.
const std::vector<std::string>* codesIn(const RoutingGeodataIndex::Table& table, const std::string& file) {
  for (const auto& [name, codes] : table) {
    if (name == file) return &codes;
  }
  return nullptr;
}

}  // namespace

QCoro::Task<RoutingGeodataIndex> RoutingGeodataIndex::load(SqlExecutor& database, std::optional<QString> directory) {
  if (directory) co_return co_await loadFrom(database, *directory);
  SqlExecutor* db = &database;
  // The folder is looked up and read inside the queue's turn, so no other job of that queue
  // changes the files halfway through.
  auto body = [db](const FilesTurn&) -> QCoro::Task<RoutingGeodataIndex> {
    const QString dat = AppHostApi::instance().vpnConstants().datDir();
    co_return co_await loadFrom(*db, dat);
  };
  co_return co_await GeoDataService::instance().withFiles(std::move(body));
}

std::vector<std::string> RoutingGeodataIndex::suggestions(const std::string& query, bool site) const {
  const Table& table = site ? domain_ : ip_;
  // The map sorts the files by name and keeps the first entry of a repeated one, so the order of
  // the table does not carry over to the ranking.
  const std::map<std::string, std::vector<std::string>> tables(table.begin(), table.end());
  return RegionCatalog::suggestions(query, site, tables);
}

RegionCatalog RoutingGeodataIndex::regionCatalog() const {
  // A default file without codes is passed on as an empty list, so the catalog is still built.
  const std::vector<std::string>* ipCodes = codesIn(ip_, "geoip.dat");
  const std::vector<std::string>* siteCodes = codesIn(domain_, "geosite.dat");
  return RegionCatalog::fromJson(RegionCatalog::loadAsset(), ipCodes ? *ipCodes : std::vector<std::string>{},
                                 siteCodes ? *siteCodes : std::vector<std::string>{});
}

}  // namespace tovik
