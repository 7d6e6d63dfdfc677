#pragma once

// Freed memory kept in the heap while heavy work runs. A subscription's download, reading and
// row replacement take and free tens of megabytes, step after step; handed back to the system
// between the steps (as the C library does with a large block, or with a heap whose free top
// has grown), each step faults the same pages in again, fresh, and that costs more than the
// work done on them. While a HeapHold lives, freed memory stays in the heap for the next step.
// A short while after the last hold ends, everything the heap keeps free goes back to the
// system at once, so an idle window holds no more than before. Only the GNU C library keeps or
// hands back anything; elsewhere holds are only counted.
//
// Holds are taken and ended on the UI thread (a coroutine keeps one in its frame).

#include <chrono>

namespace tovik {

class HeapHold {
 public:
  HeapHold();
  ~HeapHold();
  HeapHold(const HeapHold&) = delete;
  HeapHold& operator=(const HeapHold&) = delete;

  // Whether freed memory is kept now: from the first hold to the hand-back after the last.
  static bool keeping();
  // How long after the last hold ends the kept memory goes back.
  static std::chrono::milliseconds handBackDelay();
  static void setHandBackDelayForTesting(std::chrono::milliseconds delay);
};

}  // namespace tovik
