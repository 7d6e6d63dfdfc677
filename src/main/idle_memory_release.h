#pragma once

// Once the start's last large read is over (the first latency test reads every server), and
// again once that test's results are written (each write brings pages back into the cache), the
// idle window gives back what only the start needed: the database's cached pages, then the
// heap's free pages.

namespace tovik {

class AppDatabase;

// From the UI thread; runs in the background. `database` must outlive the application's event
// loop.
void releaseStartMemory(AppDatabase& database);

}  // namespace tovik
