#include "core/tools/mapped_pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace tovik {
namespace {

// Whether the page at `at` is still mapped in this process.
bool mapped(const void* at) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  void* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(at) / page * page);
  return msync(start, page, MS_ASYNC) == 0 || errno != ENOMEM;
}

// A block given back while another is out waits for a taker of about its size; when the last
// block comes back, every kept one goes back to the system.
TEST(MappedPagesTest, KeepsBlocksWhileOthersAreOutAndReturnsThemAfterTheLast) {
  void* held = mapped_pages::take(10000);
  void* first = mapped_pages::take(1 << 20);
  std::memset(first, 1, 1 << 20);
  mapped_pages::give(first);
  EXPECT_TRUE(mapped(first));

  void* smallerStill = mapped_pages::take(400 << 10);  // less than half: a block of its own
  EXPECT_NE(smallerStill, first);
  void* similar = mapped_pages::take((1 << 20) - 100);  // fits the kept block
  EXPECT_EQ(similar, first);
  void* larger = mapped_pages::take((1 << 20) + 1);
  EXPECT_NE(larger, first);

  for (void* block : {smallerStill, similar, larger}) mapped_pages::give(block);
  EXPECT_TRUE(mapped(first));
  mapped_pages::give(held);
  for (void* block : {held, smallerStill, first, larger}) EXPECT_FALSE(mapped(block));
  mapped_pages::give(nullptr);
}

// A reader that takes and gives back one block at a time reuses it while it keeps given blocks;
// when it stops keeping them, with none out, they go back to the system.
TEST(MappedPagesTest, KeptWhileAReaderKeepsThemEvenWithNoneOut) {
  void* first = nullptr;
  {
    const mapped_pages::KeepGivenBlocks keep;
    first = mapped_pages::take(1 << 20);
    std::memset(first, 1, 1 << 20);
    mapped_pages::give(first);
    EXPECT_TRUE(mapped(first));
    void* next = mapped_pages::take(1 << 20);
    EXPECT_EQ(next, first);
    mapped_pages::give(next);
    EXPECT_TRUE(mapped(first));
  }
  EXPECT_FALSE(mapped(first));

  // A block still out when the keeper ends keeps the rule of the last block back.
  void* out = nullptr;
  void* given = nullptr;
  {
    const mapped_pages::KeepGivenBlocks keep;
    out = mapped_pages::take(10000);
    given = mapped_pages::take(1 << 20);
    mapped_pages::give(given);
  }
  EXPECT_TRUE(mapped(given));
  mapped_pages::give(out);
  EXPECT_FALSE(mapped(given));
  EXPECT_FALSE(mapped(out));
}

// Slices are filled on one thread and freed on others, at the same time as new ones are made.
TEST(MappedPagesTest, BuffersMadeAndFreedOnManyThreadsKeepTheirBytes) {
  std::atomic<int> wrong = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int round = 0; round < 200; ++round) {
        std::basic_string<char, std::char_traits<char>, MappedAllocator<char>> text;
        const std::size_t length = 1000 + static_cast<std::size_t>((t * 7919 + round * 104729) % 300000);
        for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + (i + t) % 26));
        for (std::size_t i = 0; i < length; ++i) {
          if (text[i] != static_cast<char>('a' + (i + t) % 26)) ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace tovik
