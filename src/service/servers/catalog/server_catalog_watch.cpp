/*
 * Keeps one catalogue snapshot current by folding in changes to the shared server rows, the manual
 * groups, the subscriptions and the bus's sort order. Each source queues a step through apply_,
 * and build_, a coroutine that runs one at a time, applies the queued steps to current_ on a pool
 * thread. Once a job is back, build_ decides by cause whether emit_ runs now or is left to the
 * window timer.
 */
#include "service/servers/catalog/server_catalog_watch.h"

#include <QThreadPool>
#include <algorithm>

#include "core/async/run_in_pool.h"
#include "core/db/app_database.h"
#include "core/db/subscription_dao.h"
#include "core/db/manual_server_group_dao.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

namespace {

// A job's result or its failure, carried back as a value.
struct Built {
  // The job sets exactly one of the two: catalog when every step ran, error when something threw.
  std::optional<ServerCatalog> catalog;
  std::exception_ptr error;
};

}  // namespace

ServerCatalogWatch::ServerCatalogWatch(AppDatabase& db, AppEventBus* bus, QObject* parent,
                                       std::chrono::milliseconds window)
    : QObject(parent), feed_(ServerRowsFeed::of(db)) {
  window_.setSingleShot(true);
  window_.setInterval(window);
  connect(&window_, &QTimer::timeout, this, [this] { emit_(); });
  const ServerSortOrder order = bus ? bus->state().serverSort : ServerSortOrder::defaultOrder;
  current_ = ServerCatalog({}, {}, {}, order);
  lastEmitted_ = current_;
  lastSort_ = order;

  const auto takeRows = [this](const ServerCatalog& rows) {
    apply_([rows](const ServerCatalog& c) { return c.withServersFrom(rows); }, Cause::serverRows);
  };
  connect(feed_.get(), &ServerRowsFeed::rowsChanged, this, takeRows);
  connect(feed_.get(), &ServerRowsFeed::failed, this, &ServerCatalogWatch::failed);
  // A feed that another watch started may have its rows already.
  if (feed_->rows()) takeRows(*feed_->rows());

  auto groups = ManualServerGroupDao(db).allRowsStream();
  auto* groupsWatch = groups.get();
  connect(groupsWatch, &QueryWatchBase::updated, this, [this, groupsWatch] {
    // Copied here because the step runs later on a pool thread, when the watch may already hold
    // newer rows.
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

// A job still on the pool is not waited for: it holds its own copies of the base and the steps,
// and build_ stops at its alive check.
ServerCatalogWatch::~ServerCatalogWatch() {
  window_.stop();
  groups_.reset();
  sources_.reset();
}

void ServerCatalogWatch::apply_(Step step, Cause cause) {
  // A step works on the catalogue left by the step before it, so a sort change queued behind a
  // groups change keeps both.
  pending_.emplace_back(std::move(step), cause);
  if (!building_) build_();
}

QCoro::Task<void> ServerCatalogWatch::build_() {
  building_ = true;
  QPointer<ServerCatalogWatch> alive(this);
  while (!pending_.empty()) {
    // Steps that arrive during a job go together as the next batch: three of them make one job and
    // at most one snapshot.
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
    Built built = co_await runInPool(std::move(job), PoolKind::serverLists);
    if (!alive) co_return;
    if (built.error) {
      emit failed(built.error);
      continue;
    }
    current_ = std::move(*built.catalog);
    rowsKnown_ = rowsKnown_ || rows;
    // With a 250 ms window, row batches finished at 0, 100 and 200 ms emit at 0 and, by the timer,
    // at 250. A batch with another cause emits at once even inside the window, and carries any row
    // changes held back so far.
    if (rows && !window_.isActive()) {
      window_.start();
      emit_();
    } else if (other) {
      emit_();
    }
    // A slot on the signal may have destroyed the watch, so this comes before the loop reads
    // pending_ again.
    if (!alive) co_return;
  }
  building_ = false;
}

void ServerCatalogWatch::emit_() {
  // Groups or sources read before the server rows would make a catalogue with servers look empty.
  if (!rowsKnown_ || current_.sameSnapshot(lastEmitted_)) return;
  lastEmitted_ = current_;
  latest_ = current_;
  emit snapshot(current_);
}

}  // namespace tovik
