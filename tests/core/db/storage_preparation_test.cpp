// The start-up step that opens the process-wide database, and its reset after a failure.
#include "core/db/storage_preparation.h"

#include <gtest/gtest.h>

#include "db_test_support.h"

namespace tovik::test {
namespace {

class StoragePreparationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setSecretProtector(std::make_shared<FakeSecretProtector>());
    AppDatabase::setDirectoryOverride(dir_.path());
    StoragePreparation::forget();
  }
  void TearDown() override {
    run(AppDatabase::resetAfterOpenFailure());
    StoragePreparation::forget();
    AppDatabase::setDirectoryOverride(std::nullopt);
  }
  TempDir dir_;
};

TEST_F(StoragePreparationTest, TellsAFirstRunAndKeepsItsResult) {
  EXPECT_EQ(run(AppDatabase::databaseFile()), dir_.file(QStringLiteral("db.sqlite")));
  EXPECT_TRUE(run(StoragePreparation::ensureReady()));
  EXPECT_TRUE(QFile::exists(dir_.file(QStringLiteral("db.sqlite"))));
  EXPECT_TRUE(run(StoragePreparation::ensureReady()));  // kept, although the file exists now
  StoragePreparation::forget();
  EXPECT_FALSE(run(StoragePreparation::ensureReady()));
}

TEST_F(StoragePreparationTest, AFailedOpeningResetsTheInstanceForARetry) {
  runSqlite(dir_.file(QStringLiteral("db.sqlite")), "CREATE TABLE t (a); PRAGMA user_version = 17;");
  AppDatabase* failed = &AppDatabase::instance();
  EXPECT_THROW(run(StoragePreparation::ensureReady()), StateError);
  // The failed instance was closed and forgotten; the next request makes a new one.
  EXPECT_NE(&AppDatabase::instance(), failed);
  EXPECT_THROW(run(failed->select(QStringLiteral("SELECT 1"))), StateError);

  runSqlite(dir_.file(QStringLiteral("db.sqlite")), "DROP TABLE t; PRAGMA user_version = 0;");
  EXPECT_FALSE(run(StoragePreparation::ensureReady()));
}

TEST_F(StoragePreparationTest, ResettingWithoutAnInstanceDoesNothing) {
  run(AppDatabase::resetAfterOpenFailure());
  run(AppDatabase::resetAfterOpenFailure());
  EXPECT_NO_THROW(run(AppDatabase::instance().select(QStringLiteral("SELECT 1"))));
}

}  // namespace
}  // namespace tovik::test
