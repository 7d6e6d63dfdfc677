// Each move, copy and database step of an installation made to fail in turn: afterwards the
// files and the rows still agree, no stage is left, and the next check succeeds.

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "geodata_fixture.h"

namespace tovik::test {
namespace {

class FaultInjectionTest : public GeoDataFixture {
 public:
  // A folder with an earlier installation plus a custom source, and a database that was just
  // created: the check replaces every file, so it moves, copies and writes as much as it can.
  void arrange() {
    close();
    open();
    writeSmallAssets();
    ensure();
    writeFile(dat("mine.dat"), geoListBytes({{"X", 1}}));
    writeFile(dat("mine.json"), R"({"codes":[{"code":"x","ruleCount":1}],"categoryCount":1,"ruleCount":1})");
    run(dao().clear());
    writeFile(asset("geoip.dat"), geoListBytes({{"CN", 3}, {"PRIVATE", 2}, {"US", 1}}));
    restartService();
  }

  void expectUnchanged(const std::map<QString, QByteArray>& before) {
    EXPECT_EQ(datContents(), before);
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(stages().isEmpty()) << stages().join(',').toStdString();
  }

  void expectRecovers() {
    files_->failAt = 0;
    ensure(true);
    EXPECT_EQ(datNames(), (QStringList{"geoip.dat", "geoip.json", "geosite.dat", "geosite.json", "timestamp.txt"}));
    ASSERT_TRUE(row(-1));
    EXPECT_EQ(row(-1)->categoryCount, 3);
    EXPECT_EQ(GeoDataService::readIndex(dat("geoip.json")).categoryCount, 3);
    EXPECT_TRUE(stages().isEmpty());
  }
};

TEST_F(FaultInjectionTest, EveryMoveAndCopy) {
  arrange();
  ensure(true);
  const int steps = files_->count;
  ASSERT_GE(steps, 5 + 7 + 5);  // asset copies, files displaced, files moved in
  for (int failAt = 1; failAt <= steps; ++failAt) {
    SCOPED_TRACE("failing step " + std::to_string(failAt));
    arrange();
    const auto before = datContents();
    files_->failAt = failAt;
    try {
      ensure(true);
      ADD_FAILURE() << "the check succeeded";
    } catch (const FileSystemError& error) {
      EXPECT_EQ(error.message(), "Injected failure");
    }
    expectUnchanged(before);
    expectRecovers();
  }
}

TEST_F(FaultInjectionTest, EveryDatabaseStep) {
  // A trigger makes the chosen statement of the publication fail inside its transaction.
  const struct {
    const char* what;
    const char* trigger;
  } cases[] = {
      {"clearing the published rows",
       "CREATE TRIGGER fault BEFORE DELETE ON geo_data BEGIN SELECT RAISE(ABORT, 'injected'); END"},
      {"inserting the first default",
       "CREATE TRIGGER fault BEFORE INSERT ON geo_data WHEN NEW.id = -1 "
       "BEGIN SELECT RAISE(ABORT, 'injected'); END"},
      {"inserting the second default",
       "CREATE TRIGGER fault BEFORE INSERT ON geo_data WHEN NEW.id = -2 "
       "BEGIN SELECT RAISE(ABORT, 'injected'); END"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder emptied while rows say installed: every published row is cleared and the
    // defaults are inserted anew.
    close();
    open();
    writeSmallAssets();
    ensure();
    addRow("mine");
    for (const QString& name : datNames()) QFile::remove(dat(name));
    run(database_->customStatement(QString::fromLatin1(c.trigger)));
    restartService();
    const auto rowsBefore = rows();
    EXPECT_THROW(ensure(), SqliteError);
    EXPECT_TRUE(datNames().isEmpty());
    EXPECT_EQ(rows(), rowsBefore);
    EXPECT_TRUE(stages().isEmpty()) << stages().join(',').toStdString();

    run(database_->customStatement(QStringLiteral("DROP TRIGGER fault")));
    ensure();
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(datNames().size(), 5);
    EXPECT_TRUE(stages().isEmpty());
  }
}

}  // namespace
}  // namespace tovik::test
