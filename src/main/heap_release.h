#pragma once

// The C library's heap, kept close to what the program really holds. Worker threads each get a
// heap arena of their own by default, and freed memory mostly stays in them; the start's peak
// (the first server lists, the first latency test) is held for the whole session unless it is
// handed back. Only the GNU C library does either; elsewhere both are no-ops.

namespace tovik {

// Bounds the number of heap arenas our few worker threads share. Call before the first thread
// starts.
void limitHeapArenas();

// Hands the heap's free pages back to the system on a pool thread (it walks every arena and can
// take a few milliseconds). From the UI thread; for the few moments the start's peaks end.
void releaseFreedHeap();

}  // namespace tovik
