/*
 * Builds process snapshots in memory and walks them, checking which process ids a name finds,
 * which malformed records fail and how the buffer size grows. The builder lays out fixed-size
 * records first and the names behind them, linked by offsets and absolute pointers as in a real
 * snapshot. A test can then damage one offset or the returned length before it calls walk.
 */
#include "platform/win/pure/process_snapshot_walk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/errors/errors.h"

namespace tovik::win {
namespace {

using L = ProcessRecordLayout;

// A synthetic snapshot: records of 256 bytes, names stored after the records.
class SnapshotBuilder {
 public:
  // The defaults describe a sound record with one thread, so a test sets just the field it wants
  // to break.
  struct Entry {
    std::u16string name;
    std::uint64_t pid;
    std::uint32_t threads = 1;
    // Zero means the true byte length of the name, so a zero length can't be forced through this
    // field.
    std::uint16_t nameLengthOverride = 0;
    bool nameOutside = false;
  };

  // Sizes the buffer once before any name address is taken. The records hold absolute addresses
  // into it, so a later reallocation would leave them dangling, and a copied builder would point
  // into the original's buffer.
  explicit SnapshotBuilder(std::vector<Entry> entries) : entries_(std::move(entries)) {
    std::size_t namesAt = entries_.size() * L::minimumRecord;
    std::size_t size = namesAt;
    for (const auto& e : entries_) size += e.name.size() * 2;
    // The 64 spare bytes are not counted in returned_, so the buffer is larger than the data it
    // claims to hold.
    buffer_.assign(size + 64, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const auto& e = entries_[i];
      const std::size_t at = i * L::minimumRecord;
      // An offset of zero marks the last record.
      put<std::uint32_t>(at + L::nextEntryOffset, i + 1 < entries_.size() ? L::minimumRecord : 0);
      put<std::uint32_t>(at + L::numberOfThreads, e.threads);
      // The length is in bytes, two for each UTF-16 unit: a.exe gives 10.
      const auto length = static_cast<std::uint16_t>(e.nameLengthOverride ? e.nameLengthOverride : e.name.size() * 2);
      put<std::uint16_t>(at + L::imageNameLength, length);
      std::memcpy(buffer_.data() + namesAt, e.name.data(), e.name.size() * 2);
      // Address 16 lies outside the buffer, so a walk that followed it unchecked would read
      // foreign memory.
      const std::uint64_t pointer = e.nameOutside ? 16 : reinterpret_cast<std::uintptr_t>(buffer_.data() + namesAt);
      put<std::uint64_t>(at + L::imageNameBuffer, pointer);
      put<std::uint64_t>(at + L::uniqueProcessId, e.pid);
      namesAt += e.name.size() * 2;
    }
    returned_ = static_cast<std::uint32_t>(size);
  }

  std::vector<std::uint64_t> walk(std::u16string_view name) {
    return walkProcessSnapshot(buffer_.data(), buffer_.size(), returned_, name);
  }
  // The next-entry offset is the first field of a record, so the record's start is the place to
  // write.
  void setNextOffset(std::size_t entry, std::uint32_t value) { put<std::uint32_t>(entry * L::minimumRecord, value); }
  // Public so that a test can claim less data than was built.
  std::uint32_t returned_ = 0;

 private:
  template <typename T>
  void put(std::size_t offset, T value) {
    std::memcpy(buffer_.data() + offset, &value, sizeof value);
  }
  std::vector<Entry> entries_;
  std::vector<std::uint8_t> buffer_;
};

TEST(ProcessSnapshotWalk, FindsImageNamesIgnoringCase) {
  // Row 43 shows that the whole name must match and not just its start. The nameless first row
  // must be passed over without failing.
  SnapshotBuilder snapshot({{u"", 0},
                            {u"TOVIKCORE.EXE", 40},
                            {u"explorer.exe", 41},
                            {u"tovikcore.exe", 42},
                            {u"TovikCore.exe.old", 43},
                            {u"TovikCore.exe", 44, 0}});  // no threads: not counted
  EXPECT_EQ(snapshot.walk(u"TovikCore.exe"), (std::vector<std::uint64_t>{40, 42}));
}

TEST(ProcessSnapshotWalk, CorruptSnapshotsFail) {
  // No snapshot below holds x.exe, so a walk that missed the damage would return an empty list and
  // show up here as "no failure".
  auto message = [](SnapshotBuilder& s) {
    try {
      s.walk(u"x.exe");
    } catch (const StateError& e) {
      return std::string(e.what());
    }
    return std::string("no failure");
  };
  // Five bytes can't hold whole UTF-16 units.
  SnapshotBuilder odd({{u"a.exe", 1, 1, 5}});
  EXPECT_EQ(message(odd), "Invalid Windows process name");
  SnapshotBuilder outside({{u"a.exe", 1, 1, 0, true}});
  EXPECT_EQ(message(outside), "Invalid Windows process name");
  SnapshotBuilder shortOffset({{u"a.exe", 1}, {u"b.exe", 2}});
  // An offset of 100 would start the second record inside the first, which takes 256 bytes.
  shortOffset.setNextOffset(0, 100);
  EXPECT_EQ(message(shortOffset), "Invalid Windows process snapshot offset");
  SnapshotBuilder truncated({{u"", 1}, {u"", 2}});
  // Two records take 512 bytes, and the second spans bytes 256 to 512.
  truncated.returned_ = 300;  // the second record would end beyond the returned data
  EXPECT_EQ(message(truncated), "Invalid Windows process snapshot");
}

TEST(ProcessSnapshotWalk, BufferGrowth) {
  // The required 100000 plus 65536 of room gives 165536, more than the doubled 131072. With 1000
  // required the doubling wins, and at 67108864 growth ends with an error.
  EXPECT_EQ(nextSnapshotSize(65536, 100000), 165536u);
  EXPECT_EQ(nextSnapshotSize(65536, 1000), 131072u);
  EXPECT_EQ(nextSnapshotSize(33554432, 0), 67108864u);
  EXPECT_THROW(nextSnapshotSize(67108864, 0), StateError);
}

}  // namespace
}  // namespace tovik::win
