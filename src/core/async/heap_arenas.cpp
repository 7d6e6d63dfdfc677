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
  // arenas than the C library's default (eight a core) keep the idle heap as small as one shared
  // arena did, since what they free is handed back when the start and each add or refresh end;
  // while one runs, each arena holds its own thread's peak.
  mallopt(M_ARENA_MAX, QThread::idealThreadCount() + 2);
#endif
}

}  // namespace tovik
