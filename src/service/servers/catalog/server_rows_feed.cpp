#include "service/servers/catalog/server_rows_feed.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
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

// Slices that the database's worker hands over as it steps the first load's statement, made into
// rows on workers while it steps on, and joined in the order they were read. At most `bound`
// slices are held at once (waiting or being built), with the documents they carry: the worker
// that would hand over one more first builds a waiting one itself, or waits for a running build
// to end. Held by shared ownership, so builds still running when the reader is gone touch only
// this.
class SliceBuilds : public std::enable_shared_from_this<SliceBuilds> {
 public:
  explicit SliceBuilds(std::size_t bound) : bound_(std::max<std::size_t>(1, bound)) {}

  // On the database's worker.
  void add(CoreConfigSlice slice) {
    {
      std::unique_lock lock(mutex_);
      while (open_ >= bound_) {
        if (!buildWaiting_(lock)) ended_.wait(lock);
      }
      builds_.emplace_back().slice = std::move(slice);
      ++open_;
    }
    // Each job builds the oldest waiting slice, which may be another than the one it was
    // started for; one that finds none left ends.
    workerPool(PoolKind::shortJobs).start([self = shared_from_this()] {
      std::unique_lock lock(self->mutex_);
      self->buildWaiting_(lock);
    });
  }

  // Every slice's rows in the order handed over, once every build has ended (slices still
  // waiting are built by the caller); the first failure in that order fails the whole.
  std::vector<ServerCatalog> take() {
    std::unique_lock lock(mutex_);
    while (open_ > 0) {
      if (!buildWaiting_(lock)) ended_.wait(lock);
    }
    std::vector<ServerCatalog> parts;
    parts.reserve(builds_.size());
    for (Build& build : builds_) {
      if (build.error) std::rethrow_exception(build.error);
      parts.push_back(std::move(*build.rows));
    }
    return parts;
  }

 private:
  struct Build {
    CoreConfigSlice slice;
    std::optional<ServerCatalog> rows;
    std::exception_ptr error;
  };

  // Builds the oldest waiting slice, with the lock let go meanwhile; false when none waits.
  bool buildWaiting_(std::unique_lock<std::mutex>& lock) {
    if (next_ >= builds_.size()) return false;
    Build& build = builds_[next_++];
    // The slice and its documents are released here, on the thread that built them.
    CoreConfigSlice slice = std::move(build.slice);
    lock.unlock();
    std::optional<ServerCatalog> rows;
    std::exception_ptr error;
    try {
      rows = ServerCatalog::fromSlice(slice);
    } catch (...) {
      error = std::current_exception();
    }
    slice = CoreConfigSlice();
    lock.lock();
    build.rows = std::move(rows);
    build.error = error;
    --open_;
    ended_.notify_all();
    return true;
  }

  const std::size_t bound_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::deque<Build> builds_;  // a deque: builds keep their place while others are added
  std::size_t next_ = 0;      // the oldest build not started
  std::size_t open_ = 0;      // builds handed over and not ended
};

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
  // The database's worker steps the rows and hands them over in slices, which workers make into
  // records and displays (reading each document's labels) while it steps on; the parts are
  // joined at the end, in the order they were read. A few slices at most are held at once, so a
  // busy pool does not make the documents of every slice pile up.
  const int workers = std::max(1, workerPool(PoolKind::shortJobs).maxThreadCount());
  auto builds = std::make_shared<SliceBuilds>(static_cast<std::size_t>(std::min(workers, kSlicesInFlight)));
  std::int64_t afterId = 0;
  for (bool last = false; !last;) {
    const ServerRowLog::SlicesRead read = co_await log.activeServerSlicesAfter(
        afterId, kLoadSlice, kSlicesPerRead, [builds](CoreConfigSlice slice) { builds->add(std::move(slice)); });
    if (!alive) co_return;
    last = read.rows < static_cast<std::size_t>(kLoadSlice * kSlicesPerRead);
    if (read.rows > 0) afterId = read.lastId;
  }
  // Rows written while the slices were read come in through the log.
  ServerRowLog::Changes changes = co_await log.changesSince(start);
  if (!alive) co_return;
  BuiltRows built = co_await buildRows(
      [builds = std::move(builds), changes = std::move(changes), reusePages = std::move(reusePages)]() mutable {
        const std::vector<ServerCatalog> decoded = builds->take();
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
