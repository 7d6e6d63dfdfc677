// The read-only operations of GeoDataService: file summaries of published sources, the
// published-source views and the check that a configuration's custom routing data is there.

#include <QDir>
#include <QFileInfo>

#include "core/db/geo_data_dao.h"
#include "core/errors/errors.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/advanced/xray/geodata/geo_data_streams.h"
#include "service/advanced/xray/geodata/rules/flat_file_name.h"

namespace tovik {

// Stores a failure in the result instead of throwing, so one source with a missing file does not
// stop the others in the same list from being shown.
GeoDataFile GeoDataService::readSummary(const GeoDataData& row) {
  GeoDataFile file{row, std::nullopt, nullptr};
  try {
    folder_.ensureRoot();
    checkDefaultRows({row});
    checkFlatFileName(row.name);
    const qint64 size = GeoDataFolder::regularFile(folder_.rootFile(row.name + QStringLiteral(".dat")));
    GeoDataFolder::regularFile(folder_.rootFile(row.name + QStringLiteral(".json")), kIndexFileLimit);
    // Assigned only after the index file has passed too, so size and error are not both set.
    file.size = size;
  } catch (...) {
    file.error = std::current_exception();
  }
  return file;
}

// Makes the same row checks as readSummary but lets failures through and loads the index as well.
// GeoDataFileStream turns the exception into its failed signal.
PublishedGeoData GeoDataService::readPublished(const GeoDataData& row) {
  folder_.ensureRoot();
  checkDefaultRows({row});
  checkFlatFileName(row.name);
  PublishedGeoData file;
  file.row = row;
  file.size = GeoDataFolder::regularFile(folder_.rootFile(row.name + QStringLiteral(".dat")));
  file.index = readIndex(folder_.rootFile(row.name + QStringLiteral(".json")));
  return file;
}

std::unique_ptr<GeoDataPublishedStream> GeoDataService::watchPublished(QObject* parent) {
  return std::make_unique<GeoDataPublishedStream>(*this, parent);
}

std::unique_ptr<GeoDataPendingStream> GeoDataService::watchPending(QObject* parent) {
  return std::make_unique<GeoDataPendingStream>(*this, parent);
}

std::unique_ptr<GeoDataFileStream> GeoDataService::watchFile(std::int64_t id, QObject* parent) {
  return std::make_unique<GeoDataFileStream>(*this, id, parent);
}

// Throws for the first file whose source is known but not ready. The turn passed in goes on to
// withFiles along with the check.
QCoro::Task<void> GeoDataService::requireDependencies(std::vector<QString> fileNames, FilesTurn turn) {
  auto body = [this, fileNames](const FilesTurn&) -> QCoro::Task<void> {
    for (const QString& key : fileNames) {
      // Drops the four characters of the extension, so "custom.dat" looks up custom. The clamp
      // matters for shorter keys, since a negative length would make left return the whole string.
      const QString name = key.left(std::max<qsizetype>(0, key.size() - 4));
      GeoDataDao rows(database());
      const std::optional<GeoDataData> row = co_await rows.searchRowByName(name);
      // Names without a source row are not this check's concern and are skipped.
      if (!row) continue;
      bool present = false;
      try {
        // The key comes from a configuration: it must name a file directly in the folder.
        checkFlatFileName(key);
        present = QFileInfo(folder_.rootFile(key)).isFile();
      } catch (const FormatError&) {
      }
      // The row and the disk must agree: a file deleted by hand fails here even when the row says
      // installed.
      if (!row->installed || !present) throw FileSystemError(kRoutingDataNotDownloaded, key.toStdString());
    }
  };
  QCoro::Task<void> check = withFiles(std::move(body), std::move(turn));
  co_await std::move(check);
}

QCoro::Task<std::vector<GeoDataData>> GeoDataService::systemSources() {
  GeoDataDao rows(database());
  std::vector<GeoDataData> published = co_await rows.publishedRows();
  std::vector<GeoDataData> system;
  for (GeoDataData& row : published) {
    // Built-in sources have negative ids; the order of the published rows is kept.
    if (row.id < 0) system.push_back(std::move(row));
  }
  co_return system;
}

}  // namespace tovik
