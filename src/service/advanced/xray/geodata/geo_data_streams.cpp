/*
 * Turns database watches of source rows into signals carrying file summaries, uninstalled rows or
 * one source with its index. The two streams that read files queue each delivery and let a single
 * drain coroutine map them through the service's withFiles, so results leave in arrival order. The
 * stream of uninstalled rows needs no files and filters directly in its slot. A stream may be
 * destroyed while its drain is suspended, so each drain checks for that before touching members
 * again.
 */
#include "service/advanced/xray/geodata/geo_data_streams.h"

#include "core/async/task_tag.h"
#include "core/db/geo_data_dao.h"
#include "service/advanced/xray/geodata/geo_data_service.h"

namespace tovik {

namespace {

// A watch reports a write from inside the work that wrote (often a command of the file queue
// itself). The mapping is the stream's own work: started as part of the writer, its turn on the
// file queue would count as a wait of the writer for itself and be refused.
template <typename Start>
void startDrain(Start start) {
  startAs(nullptr, start);
}

}  // namespace

GeoDataPublishedStream::GeoDataPublishedStream(GeoDataService& service, QObject* parent)
    : QObject(parent), service_(service) {
  GeoDataDao rows(service.database());
  watch_ = rows.publishedRowsStream(this);
  connect(watch_.get(), &QueryWatchBase::updated, this, [this] {
    // The rows are copied into the queue because the watch may hold newer ones by the time drain
    // gets to them. While a drain is running, its loop picks up the new entry and no second one
    // starts.
    pending_.push_back(*watch_->current());
    if (!draining_) startDrain([this] { return drain(); });
  });
  connect(watch_.get(), &QueryWatchBase::failed, this, &GeoDataPublishedStream::failed);
}

GeoDataPublishedStream::~GeoDataPublishedStream() = default;

QCoro::Task<void> GeoDataPublishedStream::drain() {
  draining_ = true;
  // Becomes null when the stream is destroyed during the await or by a slot of its own signals.
  // The body captures the service and rows rather than this, so it does not depend on the stream
  // either.
  QPointer<GeoDataPublishedStream> alive(this);
  GeoDataService& service = service_;
  while (!pending_.empty()) {
    std::vector<GeoDataData> rows = std::move(pending_.front());
    pending_.pop_front();
    auto body = [&service, rows](const FilesTurn&) -> QCoro::Task<std::vector<GeoDataFile>> {
      std::vector<GeoDataFile> files;
      for (const GeoDataData& row : rows) files.push_back(service.readSummary(row));
      co_return files;
    };
    std::vector<GeoDataFile> files;
    std::exception_ptr error;
    try {
      QCoro::Task<std::vector<GeoDataFile>> mapping = service.withFiles(std::move(body));
      files = co_await std::move(mapping);
    } catch (...) {
      error = std::current_exception();
    }
    if (!alive) co_return;
    if (error) {
      emit failed(error);
    } else {
      current_ = files;
      emit updated(files);
    }
    // A connected slot may have deleted the stream, and the loop condition would then read a
    // destroyed queue.
    if (!alive) co_return;
  }
  // Nothing suspends between finding the queue empty and clearing the flag, so the next delivery
  // starts a fresh drain.
  draining_ = false;
}

GeoDataPendingStream::GeoDataPendingStream(GeoDataService& service, QObject* parent) : QObject(parent) {
  GeoDataDao rows(service.database());
  watch_ = rows.allSourcesStream(this);
  connect(watch_.get(), &QueryWatchBase::updated, this, [this] {
    std::vector<GeoDataData> pending;
    for (const GeoDataData& row : *watch_->current()) {
      if (!row.installed) pending.push_back(row);
    }
    current_ = pending;
    emit updated(pending);
  });
  connect(watch_.get(), &QueryWatchBase::failed, this, &GeoDataPendingStream::failed);
}

GeoDataPendingStream::~GeoDataPendingStream() = default;

GeoDataFileStream::GeoDataFileStream(GeoDataService& service, std::int64_t id, QObject* parent)
    : QObject(parent), service_(service) {
  GeoDataDao rows(service.database());
  watch_ = rows.watchPublishedRow(id, this);
  connect(watch_.get(), &QueryWatchBase::updated, this, [this] {
    pending_.push_back(*watch_->current());
    if (!draining_) startDrain([this] { return drain(); });
  });
}

GeoDataFileStream::~GeoDataFileStream() = default;

QCoro::Task<void> GeoDataFileStream::drain() {
  draining_ = true;
  QPointer<GeoDataFileStream> alive(this);
  GeoDataService& service = service_;
  while (!pending_.empty()) {
    std::optional<GeoDataData> row = std::move(pending_.front());
    pending_.pop_front();
    auto body = [&service, row](const FilesTurn&) -> QCoro::Task<std::optional<PublishedGeoData>> {
      std::optional<PublishedGeoData> file;
      // An unpublished source still takes its turn on the file queue and yields an empty result,
      // which keeps it in order with earlier deliveries.
      if (row) file = service.readPublished(*row);
      co_return file;
    };
    std::optional<PublishedGeoData> file;
    std::exception_ptr error;
    try {
      QCoro::Task<std::optional<PublishedGeoData>> mapping = service.withFiles(std::move(body));
      file = co_await std::move(mapping);
    } catch (...) {
      error = std::current_exception();
    }
    if (!alive) co_return;
    if (error) {
      emit failed(error);
    } else {
      emit updated(file);
    }
    if (!alive) co_return;
  }
  draining_ = false;
}

}  // namespace tovik
