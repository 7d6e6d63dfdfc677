#include "main/heap_release.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/async/launch.h"
#include "core/async/run_in_pool.h"
#include "core/db/app_database.h"

namespace tovik {

void releaseFreedHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

HeapRelease::HeapRelease(AppDatabase& database, QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setInterval(kInterval);
  connect(&timer_, &QTimer::timeout, this, [this] {
    launch(this, QStringLiteral("Release freed memory"),
           [this]() -> QCoro::Task<void> { co_await runInPool(this, [] { releaseFreedHeap(); }); });
  });
  connect(&database, &AppDatabase::tablesUpdated, this, &HeapRelease::schedule);
  // The start's own loads end at a time that depends on the number of servers: one release
  // soon, one later.
  schedule();
  QTimer::singleShot(kLaterAtStart, this, &HeapRelease::schedule);
}

void HeapRelease::schedule() {
  if (!timer_.isActive()) timer_.start();
}

}  // namespace tovik
