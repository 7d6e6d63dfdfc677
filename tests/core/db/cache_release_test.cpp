// The idle window gives the database's cached pages back once the start's reads are over: the
// cache shrinks, and every row reads as before from the file.
#include <gtest/gtest.h>

#include "core/db/sqlite_connection.h"
#include "db_test_support.h"

namespace tovik::test {
namespace {

class CacheReleaseTest : public DbTest {
 protected:
  std::int64_t releaseCache() {
    return run(db().readJob([](SqliteConnection& connection) { return connection.releaseCacheMemory(); }));
  }
};

TEST_F(CacheReleaseTest, ReleasedPagesAreReadAgainAndTheRowsStayTheSame) {
  // Rows enough for a few hundred pages of cache.
  const QString data = QString(600, QLatin1Char('x'));
  std::vector<CoreConfigCompanion> rows;
  for (int i = 0; i < 2000; ++i) {
    CoreConfigCompanion row = CoreConfigCompanion::insert(
        QStringLiteral("server %1").arg(i), QStringLiteral("outbound"), QStringLiteral("vless,tcp"), 9000, 0);
    row.data = std::optional<QString>(data + QString::number(i));
    rows.push_back(std::move(row));
  }
  run(db().transaction(
      [&rows](Transaction& tx) -> QCoro::Task<void> { co_await CoreConfigDao(tx).insertAssetRows(std::move(rows)); }));
  const QString everyRow = QStringLiteral("SELECT id, name, data FROM core_config ORDER BY id");
  const SqlResult before = run(db().select(everyRow));
  ASSERT_EQ(before.rows().size(), 2000u);

  EXPECT_GT(releaseCache(), 256 * 1024) << "the read's pages were cached and given back";
  EXPECT_EQ(releaseCache(), 0) << "nothing is left to give back until something is read again";

  const SqlResult after = run(db().select(everyRow));
  EXPECT_EQ(after.rows(), before.rows());
  const std::int64_t first = SqlCodec<std::int64_t>::read(before.rows().front().front());
  exec(QStringLiteral("UPDATE core_config SET name = 'renamed' WHERE id = ?"), sqlParams(first));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM core_config WHERE name = 'renamed'")), 1);
}

}  // namespace
}  // namespace tovik::test
