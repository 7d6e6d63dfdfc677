#include "main/heap_release.h"

#include <QCoroTask>

#include "core/async/heap_hold.h"
#include "core/async/glibc_heap.h"
#include "core/async/launch.h"
#include "core/async/run_in_pool.h"

#if TOVIK_TUNES_GLIBC_HEAP
#include <malloc.h>
#endif

namespace tovik {

namespace {

#if TOVIK_TUNES_GLIBC_HEAP
// The UI thread's main arena plus one shared by the database worker, the pools and Qt's own
// threads: they rarely allocate at once, and their free pages no longer pile up in a dozen
// arenas that are never handed back.
constexpr int kHeapArenas = 2;

QCoro::Task<void> trimInPool() {
  co_await runInPool([] { malloc_trim(0); });
}
#endif

}  // namespace

void limitHeapArenas() {
#if TOVIK_TUNES_GLIBC_HEAP
  mallopt(M_ARENA_MAX, kHeapArenas);
#endif
}

void releaseFreedHeap() {
#if TOVIK_TUNES_GLIBC_HEAP
  // A running add or refresh keeps its freed memory on purpose and hands it back when it ends.
  if (HeapHold::keeping()) return;
  launch(nullptr, QStringLiteral("Release the freed heap"), trimInPool());
#endif
}

}  // namespace tovik
