#pragma once

namespace tovik {

// Bounds the C library's heap arenas to one for the UI thread, one for each thread of the pool
// of short jobs and one more for the database worker and Qt's own threads (GNU C library only;
// elsewhere a no-op). Call before the first thread starts.
void limitHeapArenas();

}  // namespace tovik
