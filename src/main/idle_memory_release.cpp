#include "main/idle_memory_release.h"

#include <QCoroTask>

#include "core/async/launch.h"
#include "core/db/app_database.h"
#include "core/db/sqlite_connection.h"
#include "core/errors/handled_failure_log.h"
#include "main/heap_release.h"

namespace tovik {

namespace {

QCoro::Task<void> releaseCacheThenHeap(AppDatabase& database) {
  try {
    co_await database.readJob([](SqliteConnection& connection) { return connection.releaseCacheMemory(); });
  } catch (...) {
    // The cache stays as it is; the heap's free pages still go back.
    logHandledFailure("Release the database cache");
  }
  // After the cache's pages were freed, so that they go back with the rest.
  releaseFreedHeap();
}

}  // namespace

void releaseStartMemory(AppDatabase& database) {
  launch(nullptr, QStringLiteral("Release the start's memory"), releaseCacheThenHeap(database));
}

}  // namespace tovik
