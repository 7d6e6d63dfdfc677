// Deleted rows leave nothing readable in the database file: subscription addresses and sealed
// keys that the user cleared must not survive in free pages or freed cells.
#include <gtest/gtest.h>

#include "db_test_support.h"

namespace tovik::test {
namespace {

class SecureDeleteTest : public DbTest {};

TEST_F(SecureDeleteTest, ClearedSubscriptionsLeaveNoTraceInTheDatabaseFile) {
  // The application's connection overwrites what it deletes, whatever the library's own default.
  EXPECT_EQ(scalar(QStringLiteral("PRAGMA secure_delete")), 1);

  const QString address = QStringLiteral("https://provider.example/sub/MARKER-ADDRESS-7f3c");
  const QString key = QStringLiteral("AGE-SECRET-KEY-1MARKERKEY9Q8W");
  std::vector<std::int64_t> ids;
  // Enough rows to fill pages that the deletion frees as a whole, and one that stays.
  for (int i = 0; i < 40; ++i) {
    auto row = SubscriptionCompanion::insert(QStringLiteral("s%1").arg(i), address + QString::number(i),
                                             QDateTime::fromSecsSinceEpoch(1));
    row.ageSecretKey = std::optional<QString>(key);
    ids.push_back(run(SubscriptionDao(db()).insertRow(row)));
  }
  run(SubscriptionDao(db()).insertRow(SubscriptionCompanion::insert(
      QStringLiteral("kept"), QStringLiteral("https://kept.example/s"), QDateTime::fromSecsSinceEpoch(1))));
  const QByteArray before = bytesOf(file());
  ASSERT_TRUE(before.contains("MARKER-ADDRESS")) << "the rows reached the file";
  const SqlResult stored =
      run(db().select(QStringLiteral("SELECT age_secret_key FROM subscription WHERE id = ?"), sqlParams(ids.front())));
  const QByteArray sealed = SqlCodec<QString>::read(stored.rows().at(0).at(0)).toUtf8();
  ASSERT_FALSE(sealed.isEmpty());
  ASSERT_TRUE(before.contains(sealed)) << "the sealed keys reached the file";

  for (const std::int64_t id : ids) exec(QStringLiteral("DELETE FROM subscription WHERE id = ?"), sqlParams(id));
  run(db_->close());
  db_.reset();

  const QByteArray after = bytesOf(file());
  EXPECT_FALSE(after.contains("MARKER-ADDRESS"));
  EXPECT_FALSE(after.contains(sealed));
  EXPECT_TRUE(after.contains("kept.example")) << "the remaining row is untouched";
}

}  // namespace
}  // namespace tovik::test
