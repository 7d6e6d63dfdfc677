#pragma once

// Shared pieces of the database tests: a fake secret protector, a fixture with a database on a
// temporary file, and running SQL scripts through the sqlite3 command.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoroTask>
#include <QFile>
#include <QProcess>
#include <QString>
#include <memory>
#include <optional>

#include "core/db/app_database.h"
#include "core/db/config_writer.h"
#include "core/db/connection_config_dao.h"
#include "core/db/core_config_dao.h"
#include "core/db/geo_data_dao.h"
#include "core/db/manual_server_group_dao.h"
#include "core/db/routing_profile_dao.h"
#include "core/db/subscription_dao.h"
#include "core/interfaces/secret_protector.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace tovik::test {

// Protects by reversing the bytes behind a tag, so a test can tell protected from clear text.
class FakeSecretProtector : public SecretProtector {
 public:
  QByteArray protect(const QByteArray& clear) override {
    if (failing) throw StateError("protection unavailable");
    QByteArray sealed = clear;
    std::reverse(sealed.begin(), sealed.end());
    return QByteArrayLiteral("sealed:") + sealed;
  }
  std::optional<QByteArray> unprotect(const QByteArray& protectedBytes) override {
    if (!protectedBytes.startsWith("sealed:")) return std::nullopt;
    QByteArray clear = protectedBytes.mid(7);
    std::reverse(clear.begin(), clear.end());
    return clear;
  }
  bool failing = false;
};

// Runs a script file (or text) through the sqlite3 command on the given database file.
inline void runSqlite(const QString& file, const QByteArray& script) {
  QProcess process;
  process.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), file});
  ASSERT_TRUE(process.waitForStarted());
  process.write(script);
  process.closeWriteChannel();
  ASSERT_TRUE(process.waitForFinished());
  ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

inline QByteArray fixtureScript(const QString& name) {
  QFile file(test::testDataFile(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  return file.readAll();
}

// The text dump of a file and its user version, as the sqlite3 command shows them.
inline QString dumpOf(const QString& file) {
  QProcess process;
  process.start(QStringLiteral("sqlite3"), {file, QStringLiteral(".dump"), QStringLiteral("PRAGMA user_version;")});
  process.waitForFinished();
  return QString::fromUtf8(process.readAllStandardOutput());
}

inline QByteArray bytesOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setSecretProtector(protector_);
    db_ = AppDatabase::createForFile(dir_.file(QStringLiteral("db.sqlite")));
  }
  void TearDown() override {
    if (db_) run(db_->close());
  }

  QString file() const { return dir_.file(QStringLiteral("db.sqlite")); }
  AppDatabase& db() { return *db_; }
  // Runs a statement outside the data-access objects (rows written by hand, as another program).
  void exec(const QString& sql, SqlParams params = {}) { run(db_->customStatement(sql, std::move(params))); }
  std::int64_t scalar(const QString& sql, SqlParams params = {}) {
    const SqlResult result = run(db_->select(sql, std::move(params)));
    return SqlCodec<std::int64_t>::read(result.rows().at(0).at(0));
  }

  TempDir dir_;
  std::shared_ptr<FakeSecretProtector> protector_ = std::make_shared<FakeSecretProtector>();
  std::unique_ptr<AppDatabase> db_;
};

}  // namespace tovik::test
