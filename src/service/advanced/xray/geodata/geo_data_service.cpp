/*
 * Supplies the shared steps that the routing-data operations are built from: access to the
 * process-wide service, default dependencies, indexing, publication and download. Indexing checks
 * a data file, lets the native counter produce its JSON index, validates that index and writes it
 * back in compact form. Publication ties a file change to a database transaction, so files are
 * completed or rolled back according to how the transaction ends. Downloads take their
 * cancellation signal from the same tracker that data clearing pauses and resumes.
 */
#include "service/advanced/xray/geodata/geo_data_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <exception>

#include "core/errors/errors.h"
#include "core/tools/file_write_failure.h"
#include "core/ffi/app_host_api.h"
#include "core/ffi/vpn_constants.h"
#include "core/tools/json.h"
#include "service/advanced/xray/geodata/geo_data_download.h"
#include "service/advanced/xray/geodata/rules/geo_data_index.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

namespace {

// Holds the shared pointer in a function-local static, which is created on first use and stays
// null until setInstance fills it. Returning a reference lets setInstance replace it.
std::shared_ptr<GeoDataService>& processService() {
  static std::shared_ptr<GeoDataService> service;
  return service;
}

// Fills in only the dependencies left empty, so a caller can replace a single one and keep the
// rest. The folder, database and assets defaults are looked up when called, not when the service
// is built.
GeoDataService::Dependencies withDefaults(GeoDataService::Dependencies d) {
  if (!d.datDir) d.datDir = [] { return VpnConstants::current().datDir(); };
  if (!d.database) d.database = []() -> AppDatabase& { return AppDatabase::instance(); };
  if (!d.countGeoData) {
    d.countGeoData = [](CountGeoDataRequest request) {
      return AppHostApi::instance().countGeoData(std::move(request));
    };
  }
  if (!d.assetsDir) d.assetsDir = [] { return QDir(QCoreApplication::applicationDirPath()).filePath("assets/dat"); };
  if (!d.files) d.files = std::make_shared<GeoDataFileOperations>();
  if (!d.download)
    d.download = [](QString url, QString file, CancellationSignal cancel) {
      GeoDataDownloadLimits limits;
      limits.cancel = std::move(cancel);
      return downloadGeoData(std::move(url), std::move(file), std::move(limits));
    };
  return d;
}

QByteArray readWhole(const QString& file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) throw FileSystemError("Cannot read routing data file", file.toStdString());
  return in.readAll();
}

}  // namespace

GeoDataService& GeoDataService::instance() {
  // The returned reference shares no ownership, so it is valid only while something still holds
  // the service.
  auto& service = processService();
  if (!service) throw StateError("The routing data is not set up");
  return *service;
}

void GeoDataService::setInstance(std::shared_ptr<GeoDataService> service) { processService() = std::move(service); }

// The unused int merely selects the private constructor, which moves every dependency into its
// member and therefore needs them complete beforehand.
GeoDataService::GeoDataService(Dependencies dependencies) : GeoDataService(withDefaults(std::move(dependencies)), 0) {}

GeoDataService::GeoDataService(Dependencies d, int)
    : database_(std::move(d.database)),
      countGeoData_(std::move(d.countGeoData)),
      assetsDir_(std::move(d.assetsDir)),
      download_(std::move(d.download)),
      folder_(std::move(d.datDir), std::move(d.files)) {}

// Must be paired with resumeAfterDataClear, or the tracker stays paused.
QCoro::Task<void> GeoDataService::pauseForDataClear() { co_await tracker_.pause(); }

void GeoDataService::resumeAfterDataClear() { tracker_.resume(); }

QCoro::Task<void> GeoDataService::countNative(QString directory, QString name, GeoDataType type) {
  CountGeoDataRequest request{name.toStdString(), geoDataTypeCode(type), directory.toStdString()};
  const std::string reply = co_await countGeoData_(std::move(request));
  // An empty reply means success. Any text counts as a refusal and is replaced by the fixed
  // message.
  if (!reply.empty()) throw FormatError(kGeoDataParsingFailed);
}

// The order matters: the counter has to run before the index is read, because it writes the JSON
// file beside the data file.
QCoro::Task<XrayGeoList> GeoDataService::index(QString directory, QString name, GeoDataType type) {
  const QDir dir(directory);
  GeoDataFolder::regularFile(dir.filePath(name + QStringLiteral(".dat")));
  co_await countNative(directory, name, type);
  const QString indexFile = dir.filePath(name + QStringLiteral(".json"));
  // Validated before the same file is opened with Truncate, so an invalid index throws while the
  // counter's output is still intact.
  XrayGeoList record = readIndex(indexFile);
  QFile out(indexFile);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw fileWriteFailure("Cannot write routing data index", indexFile, out);
  }
  const std::string compact = writeJsonCompact(record.toJson());
  if (out.write(compact.data(), static_cast<qint64>(compact.size())) != static_cast<qint64>(compact.size()) ||
      !out.flush()) {
    throw fileWriteFailure("Cannot write routing data index", indexFile, out);
  }
  co_return record;
}

XrayGeoList GeoDataService::readIndex(const QString& file) {
  // The size limit is handed over before the file is read into memory as a whole.
  GeoDataFolder::regularFile(file, kIndexFileLimit);
  const QByteArray bytes = readWhole(file);
  Json document;
  try {
    document = parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  } catch (const FormatError&) {
    // A damaged file is the store's matter: its own message, not the decoder's.
    throw FormatError(kInvalidGeoDataIndex);
  }
  // Stands outside the try block, so validation errors keep their own message.
  return validateGeoDataIndex(document);
}

// The caller has already put the files in place through the change. It is completed only after the
// transaction has succeeded; otherwise it is rolled back and the transaction's error is thrown on.
QCoro::Task<void> GeoDataService::commitPublication(FlatFileChange& change,
                                                    std::function<QCoro::Task<void>(Transaction&)> transaction) {
  std::exception_ptr failure;
  try {
    QCoro::Task<void> rows = database().transaction(std::move(transaction));
    co_await std::move(rows);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    change.rollback();
    std::rethrow_exception(failure);
  }
  change.complete();
}

QCoro::Task<void> GeoDataService::download(QString url, QString file) {
  // The signal is taken when the download begins. The lambda is a coroutine that reads its
  // captures from the closure, so the closure has to outlive it; in the branch without a bus this
  // frame keeps it alive until the await ends.
  auto fetch = [this, url, file, cancel = tracker_.cancellation()]() -> QCoro::Task<void> {
    co_await download_(url, file, cancel);
  };
  if (AppEventBus* bus = AppEventBus::instance()) {
    QCoro::Task<void> tracked = bus->trackDownload(std::move(fetch));
    co_await std::move(tracked);
  } else {
    co_await fetch();
  }
}

// Swallows every exception, because restoreNow calls it after its rows are committed, when a throw
// would report a finished restore as failed.
void GeoDataService::dropStage(const QString& stage) {
  try {
    folder_.deleteStage(stage);
  } catch (...) {
    qWarning().noquote() << "Deleting a routing data stage failed:" << stage;
  }
}

}  // namespace tovik
