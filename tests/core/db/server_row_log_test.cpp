// The packed read of active server rows: slices of the asked size in id order, only active
// servers, each text as the exact bytes stored, and a read that fails leaves the connection
// ready for the next one.
#include <gtest/gtest.h>

#include "core/db/server_row_log.h"
#include "db_test_support.h"

namespace tovik::test {
namespace {

// Stores servers through CoreConfigDao and reads them back through ServerRowLog in its two forms,
// one returning a vector of slices and one handing each slice to a callback. A slice holds rows
// with plain numbers and flags, while their texts are looked up through text() on that same slice.
// Paging works by passing the last id read as the next starting point.
class ServerRowSliceTest : public DbTest {
 protected:
  // Stores one row and returns its id. Without data the column becomes NULL, which differs from an
  // empty text; a type of "raw" makes a row that the read must skip.
  std::int64_t server(const QString& name, const QString& type = QStringLiteral("outbound"),
                      std::optional<QString> data = QStringLiteral("e30=")) {
    auto row = CoreConfigCompanion::insert(name, type, QStringLiteral("tags"), 9000, 0);
    row.data = std::move(data);
    return run(CoreConfigDao(db()).insertRow(row));
  }
  // afterId itself is excluded. One read yields at most perSlice times count rows, so slices(0, 2,
  // 3) stops after six.
  std::vector<CoreConfigSlice> slices(std::int64_t afterId, std::int64_t perSlice, std::int64_t count) {
    return run(ServerRowLog::of(db()).activeServerSlicesAfter(afterId, perSlice, count));
  }
  static std::vector<std::size_t> sizes(const std::vector<CoreConfigSlice>& read) {
    std::vector<std::size_t> out;
    for (const CoreConfigSlice& slice : read) out.push_back(slice.size());
    return out;
  }
};

TEST_F(ServerRowSliceTest, SlicesInIdOrderOfActiveServersOnly) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 7; ++i) ids.push_back(server(QStringLiteral("s%1").arg(i)));
  server(QStringLiteral("raw"), QStringLiteral("raw"));  // no server
  ids.push_back(server(QStringLiteral("last")));

  // Ids start at 1, so 0 reads from the beginning. Eight servers are stored and this read takes
  // six, leaving s6 and last.
  const std::vector<CoreConfigSlice> first = slices(0, 2, 3);
  EXPECT_EQ(sizes(first), (std::vector<std::size_t>{2, 2, 2}));
  std::vector<std::int64_t> read;
  for (const CoreConfigSlice& slice : first) {
    for (const auto& row : slice.rows()) read.push_back(row.id);
  }
  EXPECT_EQ(read, std::vector<std::int64_t>(ids.begin(), ids.begin() + 6));

  // The raw row lies between the two remaining servers. A slice of two shows that perSlice counts
  // servers and not the rows passed over.
  const std::vector<CoreConfigSlice> rest = slices(read.back(), 2, 3);
  ASSERT_EQ(sizes(rest), (std::vector<std::size_t>{2}));
  EXPECT_EQ(rest[0].rows()[1].id, ids.back()) << "the row after one that is no server";
  // Past the last server there is no slice at all, rather than one empty slice.
  EXPECT_TRUE(slices(ids.back(), 2, 3).empty());
}

TEST_F(ServerRowSliceTest, TextsAreTheStoredBytes) {
  // Mixes characters outside the 16-bit range, a combining accent that must stay separate, and
  // 5000 letters of two UTF-8 bytes each, so byte length and character count differ widely.
  const QString name = QStringLiteral("\U0001F1E9\U0001F1EA \u4E2D\u6587 e\u0301") + QString(5000, QChar(0x05D0));
  const auto unicode = server(name);
  // A null QString inside a filled optional is stored as empty text; only std::nullopt gives NULL.
  const auto empty = server(QString(), QStringLiteral("outbound"), QString());
  const auto none = server(QStringLiteral("n"), QStringLiteral("outbound"), std::nullopt);
  const std::vector<CoreConfigSlice> read = slices(0, 10, 1);
  ASSERT_EQ(sizes(read), (std::vector<std::size_t>{3}));
  const CoreConfigSlice& slice = read[0];
  const auto& rows = slice.rows();
  EXPECT_EQ(rows[0].id, unicode);
  EXPECT_EQ(slice.text(rows[0].name), name.toStdString());
  EXPECT_EQ(slice.text(rows[0].type), "outbound");
  EXPECT_EQ(slice.text(rows[0].tags), "tags");
  EXPECT_TRUE(rows[0].hasData);
  EXPECT_EQ(slice.text(rows[0].data), "e30=");
  EXPECT_EQ(rows[1].id, empty);
  EXPECT_EQ(slice.text(rows[1].name), "");
  EXPECT_TRUE(rows[1].hasData) << "an empty document is not a missing one";
  EXPECT_EQ(slice.text(rows[1].data), "");
  EXPECT_EQ(rows[2].id, none);
  EXPECT_FALSE(rows[2].hasData);
  EXPECT_FALSE(rows[2].hasManualGroup);
}

TEST_F(ServerRowSliceTest, AFailedReadLeavesTheNextOneWorking) {
  const auto a = server(QStringLiteral("a"));
  const auto broken = server(QStringLiteral("b"));
  // SQLite does not convert a blob in an INTEGER column, so the wrong type is really stored. The
  // row comes second, so the read has already passed a good row when it fails.
  exec(QStringLiteral("UPDATE core_config SET delay = X'00' WHERE id = ?"), sqlParams(broken));
  EXPECT_THROW(slices(0, 10, 1), StateError);
  exec(QStringLiteral("UPDATE core_config SET delay = 5 WHERE id = ?"), sqlParams(broken));
  // Both rows come back from the start, with nothing left over from the broken read.
  const std::vector<CoreConfigSlice> read = slices(0, 10, 1);
  ASSERT_EQ(sizes(read), (std::vector<std::size_t>{2}));
  EXPECT_EQ(read[0].rows()[0].id, a);
  EXPECT_EQ(read[0].rows()[1].delay, 5);
}

// Slices handed over as they are stepped hold what the returned slices hold (documents whole),
// in the same order and sizes, and the read tells how many rows it took and the last id.
TEST_F(ServerRowSliceTest, HandedOverSlicesHoldTheReturnedRows) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 7; ++i) {
    ids.push_back(server(QStringLiteral("s%1 \u00E9").arg(i), QStringLiteral("outbound"),
                         i == 3 ? std::optional<QString>() : std::optional(QStringLiteral("doc%1").arg(i))));
  }
  server(QStringLiteral("raw"), QStringLiteral("raw"));  // no server
  ids.push_back(server(QStringLiteral("last")));
  // The cases end in different ways: the count cuts off full slices (2, 2, 2), the rows run out
  // (3, 3, 2), one slice takes all eight, a later start gives 2 and 1, a start at the last id
  // gives nothing, and single rows give 1 and 1.
  const struct Case {
    std::int64_t afterId;
    std::int64_t perSlice;
    std::int64_t count;
  } cases[] = {{0, 2, 3}, {0, 3, 10}, {0, 100, 1}, {ids[4], 2, 3}, {ids.back(), 2, 3}, {0, 1, 2}};
  for (const Case& c : cases) {
    const std::string where =
        std::to_string(c.afterId) + "/" + std::to_string(c.perSlice) + "/" + std::to_string(c.count);
    const std::vector<CoreConfigSlice> returned = slices(c.afterId, c.perSlice, c.count);
    std::vector<CoreConfigSlice> handed;
    const ServerRowLog::SlicesRead read = run(ServerRowLog::of(db()).activeServerSlicesAfter(
        c.afterId, c.perSlice, c.count, [&handed](CoreConfigSlice slice) { handed.push_back(std::move(slice)); }));
    // Equal sizes are required first, because the loops below index both results alike.
    ASSERT_EQ(sizes(handed), sizes(returned)) << where;
    std::size_t rows = 0;
    for (std::size_t k = 0; k < handed.size(); ++k) {
      for (std::size_t i = 0; i < handed[k].size(); ++i) {
        const auto& a = handed[k].rows()[i];
        const auto& b = returned[k].rows()[i];
        EXPECT_EQ(a.id, b.id) << where;
        // Each row's texts are looked up in the slice the row came from, never in the other
        // result's.
        EXPECT_EQ(handed[k].text(a.name), returned[k].text(b.name)) << where;
        EXPECT_EQ(a.hasData, b.hasData) << where;
        EXPECT_EQ(handed[k].text(a.data), returned[k].text(b.data)) << where;
        ++rows;
      }
    }
    EXPECT_EQ(read.rows, rows) << where;
    // An empty read reports 0 and not the afterId it was given, so a caller that pages must check
    // rows before going on from lastId, or it would start over. The condition also keeps back()
    // off an empty vector.
    EXPECT_EQ(read.lastId, rows == 0 ? 0 : returned.back().rows().back().id) << where;
  }
}

}  // namespace
}  // namespace tovik::test
