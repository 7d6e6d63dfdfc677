#include "core/tools/heap_settings.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tovik {

void applyHeapSettings() {
#if defined(__GLIBC__)
  constexpr int kLargeBlock = 128 * 1024;
  mallopt(M_ARENA_MAX, 1);
  // Fixed, so the threshold no longer grows with every large block freed.
  mallopt(M_MMAP_THRESHOLD, kLargeBlock);
  mallopt(M_TRIM_THRESHOLD, kLargeBlock);
#endif
}

}  // namespace tovik
