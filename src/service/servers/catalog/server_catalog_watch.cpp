#include "service/servers/catalog/server_catalog_watch.h"

#include <QThreadPool>
#include <algorithm>

#include "core/async/run_in_pool.h"
#include "core/db/app_database.h"
#include "core/db/subscription_dao.h"
#include "core/db/manual_server_group_dao.h"
#include "core/db/server_row_log.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

namespace {

// A job's result or its failure, carried back as a value.
struct Built {
  std::optional<ServerCatalog> catalog;
  std::exception_ptr error;
};

}  // namespace

ServerCatalogWatch::ServerCatalogWatch(AppDatabase& db, AppEventBus* bus, QObject* parent,
                                       std::chrono::milliseconds window)
    : QObject(parent), db_(db) {
  window_.setSingleShot(true);
  window_.setInterval(window);
  connect(&window_, &QTimer::timeout, this, [this] { emit_(); });
  const ServerSortOrder order = bus ? bus->state().serverSort : ServerSortOrder::defaultOrder;
  current_ = ServerCatalog({}, {}, {}, order);
  lastEmitted_ = current_;
  lastSort_ = order;

  readServerRows_(true);
  connect(&db, &AppDatabase::tablesUpdated, this, [this](const QSet<QString>& tables) {
    if (tables.contains(QStringLiteral("subscription"))) {
      readServerRows_(true);
    } else if (tables.contains(QStringLiteral("core_config"))) {
      readServerRows_(false);
    }
  });

  auto groups = ManualServerGroupDao(db).allRowsStream();
  auto* groupsWatch = groups.get();
  connect(groupsWatch, &QueryWatchBase::updated, this, [this, groupsWatch] {
    std::vector<ManualServerGroupData> rows = *groupsWatch->current();
    apply_([rows](const ServerCatalog& c) { return c.copyWith(std::nullopt, std::nullopt, rows); }, Cause::other);
  });
  connect(groupsWatch, &QueryWatchBase::failed, this, &ServerCatalogWatch::failed);
  groups_ = std::move(groups);

  auto sources = SubscriptionDao(db).allRowsStream();
  auto* sourcesWatch = sources.get();
  connect(sourcesWatch, &QueryWatchBase::updated, this, [this, sourcesWatch] {
    std::vector<SubscriptionData> rows = *sourcesWatch->current();
    apply_([rows](const ServerCatalog& c) { return c.copyWith(std::nullopt, rows); }, Cause::other);
  });
  connect(sourcesWatch, &QueryWatchBase::failed, this, &ServerCatalogWatch::failed);
  sources_ = std::move(sources);

  if (bus) {
    connect(bus, &AppEventBus::stateChanged, this, [this](const AppEventBusState& state) {
      if (lastSort_ == state.serverSort) return;
      lastSort_ = state.serverSort;
      const ServerSortOrder order = state.serverSort;
      apply_([order](const ServerCatalog& c) { return c.copyWith(std::nullopt, std::nullopt, std::nullopt, order); },
             Cause::other);
    });
  }
}

ServerCatalogWatch::~ServerCatalogWatch() {
  window_.stop();
  groups_.reset();
  sources_.reset();
  ServerRowLog::of(db_).release(this);
}

void ServerCatalogWatch::apply_(Step step, Cause cause) {
  pending_.emplace_back(std::move(step), cause);
  if (!building_) build_();
}

QCoro::Task<void> ServerCatalogWatch::build_() {
  building_ = true;
  QPointer<ServerCatalogWatch> alive(this);
  while (!pending_.empty()) {
    auto steps = std::move(pending_);
    pending_.clear();
    bool rows = false;
    bool other = false;
    for (const auto& [step, cause] : steps) (cause == Cause::serverRows ? rows : other) = true;
    // The snapshot, and its list order, are made on a worker; the UI thread only swaps it in.
    auto job = [base = current_, steps = std::move(steps)]() {
      Built built;
      try {
        ServerCatalog next = base;
        for (const auto& [step, cause] : steps) next = step(next);
        next.servers();
        built.catalog = std::move(next);
      } catch (...) {
        built.error = std::current_exception();
      }
      return built;
    };
    Built built = co_await runInPool(std::move(job));
    if (!alive) co_return;
    if (built.error) {
      emit failed(built.error);
      continue;
    }
    current_ = std::move(*built.catalog);
    if (rows && !window_.isActive()) {
      window_.start();
      emit_();
    } else if (other) {
      emit_();
    }
    if (!alive) co_return;
  }
  building_ = false;
}

void ServerCatalogWatch::emit_() {
  if (current_.sameSnapshot(lastEmitted_)) return;
  lastEmitted_ = current_;
  latest_ = current_;
  emit snapshot(current_);
}

void ServerCatalogWatch::readServerRows_(bool reset) {
  if (reset) {
    resetWanted_ = true;
  } else {
    changesWanted_ = true;
  }
  if (!rowsReading_) serverRowLoop_();
}

QCoro::Task<void> ServerCatalogWatch::serverRowLoop_() {
  rowsReading_ = true;
  QPointer<ServerCatalogWatch> alive(this);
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
  rowsReading_ = false;
}

QCoro::Task<void> ServerCatalogWatch::loadAll_() {
  QPointer<ServerCatalogWatch> alive(this);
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
  std::vector<QCoro::Task<Built>> parts;
  std::vector<ServerCatalog> decoded;
  const auto collect = [&decoded](Built built) {
    if (built.error) std::rethrow_exception(built.error);
    decoded.push_back(std::move(*built.catalog));
  };
  std::int64_t afterId = 0;
  for (bool last = false; !last;) {
    std::vector<CoreConfigSlice> slices = co_await log.activeServerSlicesAfter(afterId, kLoadSlice, kSlicesPerRead);
    if (!alive) co_return;
    std::size_t rows = 0;
    for (const CoreConfigSlice& slice : slices) rows += slice.size();
    last = rows < static_cast<std::size_t>(kLoadSlice * kSlicesPerRead);
    if (rows > 0) afterId = slices.back().rows().back().id;
    for (CoreConfigSlice& slice : slices) {
      // The UI thread only hands the slice over: making records of a few thousand rows and their
      // documents would hold it up for longer than a frame.
      auto job = [slice = std::move(slice)]() mutable {
        Built built;
        try {
          // Released here, on the worker, with the documents it holds.
          const CoreConfigSlice read = std::move(slice);
          built.catalog = ServerCatalog::fromSlice(read);
        } catch (...) {
          built.error = std::current_exception();
        }
        return built;
      };
      parts.push_back(runInPool(std::move(job)));
    }
    slices.clear();
    while (parts.size() - decoded.size() > static_cast<std::size_t>(workers)) {
      Built built = co_await std::move(parts[decoded.size()]);
      if (!alive) co_return;
      collect(std::move(built));
    }
  }
  while (decoded.size() < parts.size()) {
    Built built = co_await std::move(parts[decoded.size()]);
    if (!alive) co_return;
    collect(std::move(built));
  }
  parts.clear();
  // Rows written while the slices were read come in through the log.
  ServerRowLog::Changes changes = co_await log.changesSince(start);
  if (!alive) co_return;
  position_ = changes.position;
  log.hold(this, position_);
  apply_(
      [decoded = std::move(decoded), changes = std::move(changes)](const ServerCatalog& c) {
        return c.withServersFrom(ServerCatalog::joined(decoded).withChangedRows(changes.rows, changes.removed));
      },
      Cause::serverRows);
}

QCoro::Task<void> ServerCatalogWatch::loadChanges_() {
  QPointer<ServerCatalogWatch> alive(this);
  ServerRowLog& log = ServerRowLog::of(db_);
  ServerRowLog::Changes changes = co_await log.changesSince(position_);
  if (!alive) co_return;
  if (changes.position == position_) co_return;
  position_ = changes.position;
  log.hold(this, position_);
  apply_([changes =
              std::move(changes)](const ServerCatalog& c) { return c.withChangedRows(changes.rows, changes.removed); },
         Cause::serverRows);
}

}  // namespace tovik
