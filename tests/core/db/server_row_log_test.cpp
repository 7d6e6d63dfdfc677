// The packed read of active server rows: slices of the asked size in id order, only active
// servers, each text as the exact bytes stored, and a read that fails leaves the connection
// ready for the next one.
#include <gtest/gtest.h>

#include "core/db/server_row_log.h"
#include "db_test_support.h"

namespace tovik::test {
namespace {

class ServerRowSliceTest : public DbTest {
 protected:
  std::int64_t server(const QString& name, const QString& type = QStringLiteral("outbound"),
                      std::optional<QString> data = QStringLiteral("e30=")) {
    auto row = CoreConfigCompanion::insert(name, type, QStringLiteral("tags"), 9000, 0);
    row.data = std::move(data);
    return run(CoreConfigDao(db()).insertRow(row));
  }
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

  const std::vector<CoreConfigSlice> first = slices(0, 2, 3);
  EXPECT_EQ(sizes(first), (std::vector<std::size_t>{2, 2, 2}));
  std::vector<std::int64_t> read;
  for (const CoreConfigSlice& slice : first) {
    for (const auto& row : slice.rows()) read.push_back(row.id);
  }
  EXPECT_EQ(read, std::vector<std::int64_t>(ids.begin(), ids.begin() + 6));

  const std::vector<CoreConfigSlice> rest = slices(read.back(), 2, 3);
  ASSERT_EQ(sizes(rest), (std::vector<std::size_t>{2}));
  EXPECT_EQ(rest[0].rows()[1].id, ids.back()) << "the row after one that is no server";
  EXPECT_TRUE(slices(ids.back(), 2, 3).empty());
}

TEST_F(ServerRowSliceTest, TextsAreTheStoredBytes) {
  const QString name = QStringLiteral("\U0001F1E9\U0001F1EA \u4E2D\u6587 e\u0301") + QString(5000, QChar(0x05D0));
  const auto unicode = server(name);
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
  exec(QStringLiteral("UPDATE core_config SET delay = X'00' WHERE id = ?"), sqlParams(broken));
  EXPECT_THROW(slices(0, 10, 1), StateError);
  exec(QStringLiteral("UPDATE core_config SET delay = 5 WHERE id = ?"), sqlParams(broken));
  const std::vector<CoreConfigSlice> read = slices(0, 10, 1);
  ASSERT_EQ(sizes(read), (std::vector<std::size_t>{2}));
  EXPECT_EQ(read[0].rows()[0].id, a);
  EXPECT_EQ(read[0].rows()[1].delay, 5);
}

}  // namespace
}  // namespace tovik::test
