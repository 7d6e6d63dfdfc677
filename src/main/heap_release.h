#pragma once

// Gives the C library's freed heap memory back to the system after heavy work: loading and
// sorting a large server list, a subscription refresh or a latency test leave many megabytes of
// freed blocks that the allocator would otherwise keep for the life of the process. A release
// runs twice during the start and after a burst of committed writes (at most one per
// interval while writes go on), on a worker, so the window never waits for it.

#include <QObject>
#include <QTimer>
#include <chrono>

namespace tovik {

class AppDatabase;

class HeapRelease : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kInterval{5000};
  static constexpr std::chrono::milliseconds kLaterAtStart{20000};

  explicit HeapRelease(AppDatabase& database, QObject* parent = nullptr);

  // Arms one release for the end of the interval, unless one is armed already.
  void schedule();

 private:
  QTimer timer_;
};

// Returns the freed heap memory of every allocator arena to the system (where the C library
// can); blocks while it walks the arenas.
void releaseFreedHeap();

}  // namespace tovik
