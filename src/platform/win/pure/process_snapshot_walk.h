#pragma once

// Reading the system's process snapshot: the 64-bit layout of its process records, walked with
// every offset and name checked against the returned data, and the growth rule of its buffer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tovik::win {

// Offsets of the members used from each process record.
struct ProcessRecordLayout {
  static constexpr std::size_t nextEntryOffset = 0;
  static constexpr std::size_t numberOfThreads = 4;
  static constexpr std::size_t imageNameLength = 56;
  static constexpr std::size_t imageNameBuffer = 64;
  static constexpr std::size_t uniqueProcessId = 80;
  // Every record is at least this long; offsets below it are corrupt.
  static constexpr std::size_t minimumRecord = 256;
};

inline constexpr std::size_t kInitialSnapshotSize = 65536;
inline constexpr std::size_t kMaximumSnapshotSize = 67108864;

// The next buffer size after a length mismatch: the returned length plus 64 KiB when it
// exceeds the current size, else twice the current size. Fails with the state error
// "Windows process snapshot exceeds the size limit" beyond 64 MiB.
std::size_t nextSnapshotSize(std::size_t currentSize, std::uint32_t returnedLength);

// The process ids whose image name equals `name` (ignoring letter case), in snapshot order.
// `buffer` is where the system wrote the records; name pointers must lie inside the data.
std::vector<std::uint64_t> walkProcessSnapshot(const std::uint8_t* buffer, std::size_t bufferSize,
                                               std::uint32_t returnedLength, std::u16string_view name);

}  // namespace tovik::win
