/*
 * Sizes the buffer for a process snapshot and walks the chained records in it to collect the ids
 * of processes with a given image name. Each record's fixed part is checked against the returned
 * length before its fields are read, and bad data throws instead of giving a partial list. Names
 * are reached through absolute addresses, so the walk needs the buffer the system wrote to, not a
 * copy.
 */
#include "platform/win/pure/process_snapshot_walk.h"

#include <cstring>
#include <string>

#include "core/errors/errors.h"
#include "platform/win/pure/core_task_definitions.h"

namespace tovik::win {

namespace {

template <typename T>
T readAt(const std::uint8_t* buffer, std::size_t offset) {
  // Copying the bytes avoids reading through a pointer that may be misaligned for T.
  T value;
  std::memcpy(&value, buffer + offset, sizeof value);
  return value;
}

}  // namespace

std::size_t nextSnapshotSize(std::size_t currentSize, std::uint32_t returnedLength) {
  // From 65536, a returned length of 100000 gives 165536, and one of 65536 or less gives 131072.
  const std::size_t next =
      returnedLength > currentSize ? static_cast<std::size_t>(returnedLength) + kInitialSnapshotSize : currentSize * 2;
  if (next > kMaximumSnapshotSize) throw StateError("Windows process snapshot exceeds the size limit");
  return next;
}

std::vector<std::uint64_t> walkProcessSnapshot(const std::uint8_t* buffer, std::size_t bufferSize,
                                               std::uint32_t returnedLength, std::u16string_view name) {
  using L = ProcessRecordLayout;
  const std::u16string wanted = asciiLower(name);
  const auto base = reinterpret_cast<std::uintptr_t>(buffer);
  std::vector<std::uint64_t> pids;
  std::size_t offset = 0;
  while (true) {
    if (offset + L::minimumRecord > returnedLength || returnedLength > bufferSize) {
      throw StateError("Invalid Windows process snapshot");
    }
    const auto nameLength = readAt<std::uint16_t>(buffer, offset + L::imageNameLength);
    if (nameLength != 0) {
      const auto namePointer = readAt<std::uint64_t>(buffer, offset + L::imageNameBuffer);
      const bool even = nameLength % 2 == 0;
      const bool inside = namePointer >= base && namePointer + nameLength <= base + returnedLength;
      if (!even || !inside) throw StateError("Invalid Windows process name");
      // A process without threads has ended, though its record may still be listed.
      if (readAt<std::uint32_t>(buffer, offset + L::numberOfThreads) != 0) {
        std::u16string image(nameLength / 2, u'\0');
        std::memcpy(image.data(), reinterpret_cast<const void*>(static_cast<std::uintptr_t>(namePointer)), nameLength);
        if (asciiLower(image) == wanted) pids.push_back(readAt<std::uint64_t>(buffer, offset + L::uniqueProcessId));
      }
    }
    const auto next = readAt<std::uint32_t>(buffer, offset + L::nextEntryOffset);
    if (next == 0) break;
    // A step of at least one record keeps offset growing, so the loop must end.
    if (next < L::minimumRecord) throw StateError("Invalid Windows process snapshot offset");
    offset += next;
  }
  return pids;
}

}  // namespace tovik::win
