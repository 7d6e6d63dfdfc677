#include "core/db/query_watch.h"

#include "core/db/app_database.h"

namespace tovik {

QueryWatchBase::QueryWatchBase(AppDatabase& db, QSet<QString> tables, QObject* parent)
    : QObject(parent), db_(&db), tables_(std::move(tables)) {
  listenTo(db);
  if (db.isProcessInstance()) {
    connect(&AppDatabase::slotEvents(), &AppDatabaseSlotEvents::instanceReset, this, [this] {
      listenTo(AppDatabase::instance());
      refresh();
    });
  }
}

void QueryWatchBase::listenTo(AppDatabase& db) {
  disconnect(writes_);
  db_ = &db;
  writes_ = connect(&db, &AppDatabase::tablesUpdated, this, [this](const QSet<QString>& changed) {
    if (changed.intersects(tables_)) refresh();
  });
}

QueryWatchBase::~QueryWatchBase() = default;

void QueryWatchBase::start() { refresh(); }

QCoro::Task<void> QueryWatchBase::refresh() {
  if (running_) {
    again_ = true;
    co_return;
  }
  running_ = true;
  QPointer<QueryWatchBase> alive(this);
  do {
    again_ = false;
    bool changed = false;
    std::exception_ptr error;
    try {
      changed = co_await runQuery();
    } catch (...) {
      error = std::current_exception();
    }
    if (!alive) co_return;
    if (error) {
      emit failed(error);
    } else if (changed) {
      emit updated();
    }
    if (!alive) co_return;
  } while (again_);
  running_ = false;
}

}  // namespace tovik
