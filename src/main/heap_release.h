#pragma once

// The C library's heap, kept close to what the program really holds. Freed memory mostly stays in
// the heap's arenas: the start's peak (the first server lists, the first latency test) is held for
// the whole session unless it is handed back. Only the GNU C library does; elsewhere a no-op.

namespace tovik {

// Hands the heap's free pages back to the system on a pool thread (it walks every arena and can
// take a few milliseconds). From the UI thread; for the few moments the start's peaks end.
void releaseFreedHeap();

}  // namespace tovik
