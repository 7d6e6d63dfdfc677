#pragma once

// Benchmarks of the application's own paths run on the heap as the application sets it up,
// before the program's first thread starts.

#include "core/tools/heap_settings.h"

namespace tovik::bench {

inline const bool kApplicationHeap = (applyHeapSettings(), true);

}  // namespace tovik::bench
