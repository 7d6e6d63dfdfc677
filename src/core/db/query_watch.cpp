/*
 * Decides when a watch runs its query and announces the outcome. The first start, a matching write
 * and an instance reset all lead to refresh, which lets one run go at a time.
 */
#include "core/db/query_watch.h"

#include <utility>

#include "core/db/app_database.h"

namespace tovik {

QueryWatchBase::QueryWatchBase(AppDatabase& db, QSet<QString> tables, QObject* parent)
    : QObject(parent), db_(&db), tables_(std::move(tables)) {
  listenTo(db);
  if (db.isProcessInstance()) {
    connect(&AppDatabase::slotEvents(), &AppDatabaseSlotEvents::instanceReset, this, [this] {
      listenTo(AppDatabase::instance());
      refresh(false);
    });
  }
}

void QueryWatchBase::listenTo(AppDatabase& db) {
  // Otherwise a watch moved to the next instance would still react to the former one's writes.
  disconnect(writes_);
  db_ = &db;
  writes_ = connect(&db, &AppDatabase::tablesUpdated, this, [this](const QSet<QString>& changed) {
    if (changed.intersects(tables_)) refresh(true);
  });
}

QueryWatchBase::~QueryWatchBase() = default;

void QueryWatchBase::start() { refresh(false); }

QCoro::Task<void> QueryWatchBase::refresh(bool afterWrite) {
  if (running_) {
    again_ = true;
    // A full request outranks checks: a reset and a write during one run leave checkFirst false
    // for the next pass.
    againInFull_ = againInFull_ || !afterWrite;
    co_return;
  }
  running_ = true;
  QPointer<QueryWatchBase> alive(this);
  bool checkFirst = afterWrite;
  do {
    again_ = false;
    bool changed = false;
    std::exception_ptr error;
    try {
      changed = co_await runQuery(checkFirst);
    } catch (...) {
      error = std::current_exception();
    }
    // The watch can be destroyed during the await, or by a slot below; members are off limits
    // then.
    if (!alive) co_return;
    if (error) {
      emit failed(error);
    } else if (changed) {
      emit updated();
    }
    if (!alive) co_return;
    checkFirst = !std::exchange(againInFull_, false);
  } while (again_);
  running_ = false;
}

}  // namespace tovik
