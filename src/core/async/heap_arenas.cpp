#include "core/async/heap_arenas.h"

#include <QThread>

#include "core/async/glibc_heap.h"

#if TOVIK_TUNES_GLIBC_HEAP
#include <malloc.h>
#endif

namespace tovik {

void limitHeapArenas() {
#if TOVIK_TUNES_GLIBC_HEAP
  // The pool's threads allocate at once while a subscription is read and converted: sharing one
  // arena, they waited on its lock for about a quarter of a refresh's processor time. Fewer
  // arenas than the C library's default (eight a core) still keeps the idle heap small, and
  // what the arenas free is handed back when the start and each refresh end.
  mallopt(M_ARENA_MAX, QThread::idealThreadCount() + 2);
#endif
}

}  // namespace tovik
