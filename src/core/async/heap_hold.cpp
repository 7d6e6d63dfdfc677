#include "core/async/heap_hold.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>
#include <cstdint>

#include "core/async/glibc_heap.h"
#include "core/async/launch.h"
#include "core/async/run_in_pool.h"

#if TOVIK_TUNES_GLIBC_HEAP
#include <malloc.h>
#endif

namespace tovik {

namespace {

constexpr std::chrono::milliseconds kHandBackDelay{5000};

struct HoldState {
  int holds = 0;
  bool keeping = false;
  std::uint64_t generation = 0;  // moves on with every hold, so a hand-back planned before it lapses
  std::chrono::milliseconds delay = kHandBackDelay;
};

HoldState& holdState() {
  static HoldState state;
  return state;
}

#if TOVIK_TUNES_GLIBC_HEAP
// While kept: blocks up to the largest size the C library takes from its heap instead of mapping
// them on their own, and a free top that is never trimmed.
constexpr int kKeptMmapThreshold = 32 << 20;
constexpr int kKeptTrimThreshold = 512 << 20;
// Afterwards: where the C library's own adjustment of both ends up once it has freed a block of
// that size, as every subscription's body does (setting either turns that adjustment off).
constexpr int kMmapThreshold = 32 << 20;
constexpr int kTrimThreshold = 64 << 20;

QCoro::Task<void> trimInPool() {
  co_await runInPool([] { malloc_trim(0); });
}
#endif

void keepFreedMemory() {
#if TOVIK_TUNES_GLIBC_HEAP
  mallopt(M_MMAP_THRESHOLD, kKeptMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, kKeptTrimThreshold);
#endif
}

void handBack(std::uint64_t generation) {
  HoldState& state = holdState();
  if (state.holds > 0 || state.generation != generation || !state.keeping) return;
  state.keeping = false;
#if TOVIK_TUNES_GLIBC_HEAP
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  // Walks every arena: a few milliseconds that the window need not wait for.
  launch(nullptr, QStringLiteral("Hand back the kept heap"), trimInPool());
#endif
}

}  // namespace

HeapHold::HeapHold() {
  HoldState& state = holdState();
  ++state.holds;
  ++state.generation;
  if (!state.keeping) {
    state.keeping = true;
    keepFreedMemory();
  }
}

HeapHold::~HeapHold() {
  HoldState& state = holdState();
  if (--state.holds > 0) return;
  const std::uint64_t generation = state.generation;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    handBack(generation);
    return;
  }
  QTimer::singleShot(state.delay, app, [generation] { handBack(generation); });
}

bool HeapHold::keeping() { return holdState().keeping; }

std::chrono::milliseconds HeapHold::handBackDelay() { return holdState().delay; }

void HeapHold::setHandBackDelayForTesting(std::chrono::milliseconds delay) { holdState().delay = delay; }

}  // namespace tovik
