#include "service/servers/catalog/server_rows_feed.h"

#include <algorithm>
#include <vector>

#include "core/async/run_in_pool.h"
#include "core/db/app_database.h"
#include "core/db/server_row_log.h"
#include "core/tools/mapped_pages.h"

namespace tovik {

namespace {

// Where a database keeps its feed while anyone holds it: a child of the database, so a feed is
// never found for a database that is gone.
class ServerRowsFeedSlot : public QObject {
 public:
  explicit ServerRowsFeedSlot(AppDatabase& db) : QObject(&db) {}
  std::weak_ptr<ServerRowsFeed> feed;
};

// A job's rows or its failure, carried back as a value.
struct BuiltRows {
  std::optional<ServerCatalog> rows;
  std::exception_ptr error;
};

// Rows are built on the one thread for server lists unless told otherwise: a build after every
// batch of latency results, on whichever worker is free, would leave each worker's share of the
// heap holding a copy of the rows' size long after.
template <typename Make>
QCoro::Task<BuiltRows> buildRows(Make make, PoolKind kind = PoolKind::serverLists) {
  return runInPool(
      [make = std::move(make)]() mutable {
        BuiltRows built;
        try {
          built.rows = make();
        } catch (...) {
          built.error = std::current_exception();
        }
        return built;
      },
      kind);
}

}  // namespace

std::shared_ptr<ServerRowsFeed> ServerRowsFeed::of(AppDatabase& db) {
  auto* slot = db.findChild<ServerRowsFeedSlot*>(QString(), Qt::FindDirectChildrenOnly);
  if (!slot) slot = new ServerRowsFeedSlot(db);
  if (auto held = slot->feed.lock()) {
    // A load that failed is tried again for a new listener, as its own first load would be.
    if (held->loadFailed_ && !held->reading_) held->read_(true);
    return held;
  }
  // Let go of later, from the event loop: the last holder may let go while the feed is still
  // in one of its own signals.
  auto* made = new ServerRowsFeed(db);
  std::shared_ptr<ServerRowsFeed> feed(made, [guard = QPointer<ServerRowsFeed>(made)](ServerRowsFeed*) {
    if (guard) guard->deleteLater();
  });
  slot->feed = feed;
  return feed;
}

ServerRowsFeed::ServerRowsFeed(AppDatabase& db) : QObject(&db), db_(db), log_(&ServerRowLog::of(db)) {
  read_(true);
  connect(&db, &AppDatabase::tablesUpdated, this, [this](const QSet<QString>& tables) {
    // Which rows are active servers depends on their subscriptions: a change there reads all.
    if (tables.contains(QStringLiteral("subscription"))) {
      read_(true);
    } else if (tables.contains(QStringLiteral("core_config"))) {
      read_(false);
    }
  });
}

ServerRowsFeed::~ServerRowsFeed() {
  if (log_) log_->release(this);
}

void ServerRowsFeed::read_(bool reset) {
  if (reset) {
    resetWanted_ = true;
  } else {
    changesWanted_ = true;
  }
  if (!reading_) readLoop_();
}

QCoro::Task<void> ServerRowsFeed::readLoop_() {
  reading_ = true;
  QPointer<ServerRowsFeed> alive(this);
  while (resetWanted_ || changesWanted_) {
    const bool reset = resetWanted_ || loadFailed_;
    resetWanted_ = false;
    changesWanted_ = false;
    loadFailed_ = false;
    try {
      if (reset) {
        co_await loadAll_();
      } else {
        co_await loadChanges_();
      }
    } catch (...) {
      if (!alive) co_return;
      if (reset) loadFailed_ = true;
      emit failed(std::current_exception());
    }
    if (!alive) co_return;
  }
  reading_ = false;
}

QCoro::Task<void> ServerRowsFeed::loadAll_() {
  QPointer<ServerRowsFeed> alive(this);
  // The slices' pages are reused from one slice to the next instead of faulted in fresh for each;
  // they go back to the system on a worker once the last slice is decoded.
  auto reusePages = std::make_shared<mapped_pages::KeepGivenBlocks>();
  ServerRowLog& log = ServerRowLog::of(db_);
  co_await log.install();
  if (!alive) co_return;
  // Held from here, so no change after the position is dropped before it has been read.
  log.hold(this, position_);
  const std::int64_t start = co_await log.position();
  if (!alive) co_return;
  // Slices keep the rows read at once, and the documents they carry, small; each slice's records
  // and displays are made on a worker while the next slices are read, and the parts are joined
  // at the end, in the order they were read. A few slices at most wait for a worker, so a busy
  // pool does not make the documents of every slice pile up.
  const int workers = std::max(1, workerPool(PoolKind::shortJobs).maxThreadCount());
  // Started at once (a task runs until its first wait when it is made); awaited in order.
  std::vector<QCoro::Task<BuiltRows>> parts;
  std::vector<ServerCatalog> decoded;
  const auto collect = [&decoded](BuiltRows built) {
    if (built.error) std::rethrow_exception(built.error);
    decoded.push_back(std::move(*built.rows));
  };
  std::int64_t afterId = 0;
  for (bool last = false; !last;) {
    // The database's worker reads each row's labels from the statement as it steps: the slices
    // carry them instead of copies of the stored documents.
    std::vector<CoreConfigSlice> slices = co_await log.activeServerSlicesAfter(afterId, kLoadSlice, kSlicesPerRead,
                                                                               &ServerCatalog::condenseStoredDocument);
    if (!alive) co_return;
    std::size_t rows = 0;
    for (const CoreConfigSlice& slice : slices) rows += slice.size();
    last = rows < static_cast<std::size_t>(kLoadSlice * kSlicesPerRead);
    if (rows > 0) afterId = slices.back().rows().back().id;
    for (CoreConfigSlice& slice : slices) {
      // The UI thread only hands the slice over: making records of a few thousand rows and their
      // documents would hold it up for longer than a frame. The slice is released on the
      // worker, with the documents it holds.
      // The first load's slices are decoded side by side; what they make is kept.
      parts.push_back(buildRows(
          [slice = std::move(slice)]() mutable {
            const CoreConfigSlice read = std::move(slice);
            return ServerCatalog::fromSlice(read);
          },
          PoolKind::shortJobs));
    }
    slices.clear();
    while (parts.size() - decoded.size() > static_cast<std::size_t>(workers)) {
      BuiltRows built = co_await std::move(parts[decoded.size()]);
      if (!alive) co_return;
      collect(std::move(built));
    }
  }
  while (decoded.size() < parts.size()) {
    BuiltRows built = co_await std::move(parts[decoded.size()]);
    if (!alive) co_return;
    collect(std::move(built));
  }
  parts.clear();
  // Rows written while the slices were read come in through the log.
  ServerRowLog::Changes changes = co_await log.changesSince(start);
  if (!alive) co_return;
  BuiltRows built = co_await buildRows(
      [decoded = std::move(decoded), changes = std::move(changes), reusePages = std::move(reusePages)]() mutable {
        reusePages.reset();
        return ServerCatalog::joined(decoded).withChangedRows(changes.rows, changes.removed);
      });
  if (!alive) co_return;
  if (built.error) std::rethrow_exception(built.error);
  position_ = changes.position;
  log.hold(this, position_);
  publish_(std::move(*built.rows));
}

QCoro::Task<void> ServerRowsFeed::loadChanges_() {
  QPointer<ServerRowsFeed> alive(this);
  ServerRowLog& log = ServerRowLog::of(db_);
  ServerRowLog::Changes changes = co_await log.changesSince(position_);
  if (!alive) co_return;
  if (changes.position == position_) co_return;
  const std::int64_t position = changes.position;
  BuiltRows built = co_await buildRows([base = rows_.value_or(ServerCatalog()), changes = std::move(changes)] {
    return base.withChangedRows(changes.rows, changes.removed);
  });
  if (!alive) co_return;
  if (built.error) std::rethrow_exception(built.error);
  position_ = position;
  log.hold(this, position_);
  publish_(std::move(*built.rows));
}

void ServerRowsFeed::publish_(ServerCatalog rows) {
  rows_ = std::move(rows);
  emit rowsChanged(*rows_);
}

}  // namespace tovik
