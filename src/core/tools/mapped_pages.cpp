#include "core/tools/mapped_pages.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tovik::mapped_pages {

namespace {

// Kept blocks beyond this many bytes go back to the system at once.
constexpr std::size_t kKeptBytes = 64u << 20;

struct Blocks {
  std::mutex lock;
  std::unordered_map<void*, std::size_t> sizes;  // every block not yet unmapped, by its size
  std::multimap<std::size_t, void*> kept;        // given back, waiting for a taker
  std::size_t keptBytes = 0;
  std::size_t out = 0;  // taken and not given back, and each KeepGivenBlocks alive
};

// Never destroyed: blocks may still be given back while the program ends.
Blocks& blocks() {
  static Blocks* all = new Blocks;
  return *all;
}

std::size_t pageRounded(std::size_t bytes) {
#if defined(__unix__)
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#else
  constexpr std::size_t page = 4096;
#endif
  if (bytes == 0) bytes = 1;
  if (bytes > static_cast<std::size_t>(-1) - page) throw std::bad_alloc();
  return (bytes + page - 1) / page * page;
}

void* mapBlock(std::size_t size) {
#if defined(__unix__)
  // Every block is filled right after it is taken: its pages are mapped in one call here, which
  // costs far less than a fault for each page on first touch.
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
#else
  return std::malloc(size);
#endif
}

void unmapBlock(void* block, std::size_t size) {
#if defined(__unix__)
  munmap(block, size);
#else
  (void)size;
  std::free(block);
#endif
}

}  // namespace

void* take(std::size_t bytes) {
  const std::size_t size = pageRounded(bytes);
  Blocks& all = blocks();
  {
    const std::lock_guard<std::mutex> guard(all.lock);
    // A kept block of this size or up to twice it; a larger one would hold pages no one uses.
    const auto fit = all.kept.lower_bound(size);
    if (fit != all.kept.end() && fit->first / 2 <= size) {
      void* block = fit->second;
      all.keptBytes -= fit->first;
      all.kept.erase(fit);
      ++all.out;
      return block;
    }
  }
  void* block = mapBlock(size);
  if (!block) throw std::bad_alloc();
  const std::lock_guard<std::mutex> guard(all.lock);
  all.sizes.emplace(block, size);
  ++all.out;
  return block;
}

namespace {

// The last block back takes every kept one with it; too many kept bytes, the largest first.
// Called with the lock held; the blocks to unmap are added to `unmapped`.
void dropKept(Blocks& all, std::vector<std::pair<void*, std::size_t>>& unmapped) {
  while (!all.kept.empty() && (all.out == 0 || all.keptBytes > kKeptBytes)) {
    const auto largest = std::prev(all.kept.end());
    unmapped.emplace_back(largest->second, largest->first);
    all.keptBytes -= largest->first;
    all.sizes.erase(largest->second);
    all.kept.erase(largest);
  }
}

}  // namespace

void give(void* block) noexcept {
  if (!block) return;
  std::vector<std::pair<void*, std::size_t>> unmapped;
  Blocks& all = blocks();
  {
    const std::lock_guard<std::mutex> guard(all.lock);
    const auto known = all.sizes.find(block);
    if (known == all.sizes.end()) return;
    --all.out;
    all.kept.emplace(known->second, block);
    all.keptBytes += known->second;
    dropKept(all, unmapped);
  }
  for (const auto& [at, size] : unmapped) unmapBlock(at, size);
}

KeepGivenBlocks::KeepGivenBlocks() {
  Blocks& all = blocks();
  const std::lock_guard<std::mutex> guard(all.lock);
  ++all.out;
}

KeepGivenBlocks::~KeepGivenBlocks() {
  std::vector<std::pair<void*, std::size_t>> unmapped;
  Blocks& all = blocks();
  {
    const std::lock_guard<std::mutex> guard(all.lock);
    --all.out;
    dropKept(all, unmapped);
  }
  for (const auto& [at, size] : unmapped) unmapBlock(at, size);
}

}  // namespace tovik::mapped_pages
