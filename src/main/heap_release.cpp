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
QCoro::Task<void> trimInPool() {
  co_await runInPool([] { malloc_trim(0); });
}
#endif

}  // namespace

void releaseFreedHeap() {
#if TOVIK_TUNES_GLIBC_HEAP
  // A running add or refresh keeps its freed memory on purpose and hands it back when it ends.
  if (HeapHold::keeping()) return;
  launch(nullptr, QStringLiteral("Release the freed heap"), trimInPool());
#endif
}

}  // namespace tovik
