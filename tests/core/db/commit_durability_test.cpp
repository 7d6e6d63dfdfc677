// A committed transaction survives the end of the process at any moment: a child program (this
// test program, started again on one test) commits rows through the application's database and
// reports each one once its commit has returned; the parent ends it with SIGKILL while it writes,
// opens the file again and finds every reported row, with the file intact.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <cstdio>
#include <vector>

#include "db_test_support.h"

namespace tovik::test {
namespace {

constexpr char kChildDatabase[] = "TOVIK_COMMIT_DURABILITY_DATABASE";
constexpr char kChildTest[] = "CommitDurabilityChild.CommitsUntilKilled";

CoreConfigCompanion server(const QString& name) {
  return CoreConfigCompanion::insert(name, QStringLiteral("outbound"), QStringLiteral("vless,tcp"), 9000, 0);
}

// The child's side: single commits, with a batch of rows now and then so that the kill may land
// in the middle of a large write as well.
TEST(CommitDurabilityChild, CommitsUntilKilled) {
  const QString file = qEnvironmentVariable(kChildDatabase);
  if (file.isEmpty()) GTEST_SKIP() << "runs only as the child of the durability test";
  auto db = AppDatabase::createForFile(file);
  for (int round = 0;; ++round) {
    if (round % 5 == 4) {
      std::vector<CoreConfigCompanion> batch;
      for (int i = 0; i < 500; ++i) batch.push_back(server(QStringLiteral("batch %1 row %2").arg(round).arg(i)));
      run(db->transaction([&batch](Transaction& tx) -> QCoro::Task<void> {
        co_await CoreConfigDao(tx).insertAssetRows(std::move(batch));
      }));
      continue;
    }
    const std::int64_t id = run(CoreConfigDao(*db).insertRow(server(QStringLiteral("single %1").arg(round))));
    std::printf("committed %lld %d\n", static_cast<long long>(id), round);
    std::fflush(stdout);
  }
}

TEST(CommitDurabilityTest, CommittedRowsSurviveAKilledProcessAndTheFileStaysIntact) {
  TempDir dir;
  const QString file = dir.file(QStringLiteral("db.sqlite"));
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kChildDatabase), file);
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1").arg(QLatin1String(kChildTest))});
  ASSERT_TRUE(child.waitForStarted());

  // (id, round) of every commit the child reported as returned.
  std::vector<std::pair<std::int64_t, int>> committed;
  QByteArray pending;
  while (committed.size() < 40) {
    if (!child.waitForReadyRead(60000)) break;
    pending += child.readAllStandardOutput();
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
      const QByteArray line = pending.left(end);
      pending.remove(0, end + 1);
      const QList<QByteArray> parts = line.split(' ');
      if (parts.size() == 3 && parts[0] == "committed") committed.emplace_back(parts[1].toLongLong(), parts[2].toInt());
    }
  }
  ASSERT_GE(committed.size(), 40u) << child.readAllStandardError().toStdString();
  ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGKILL), 0);
  ASSERT_TRUE(child.waitForFinished());
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
  // The child never closed the file, so its last commits live in the log beside it.
  EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral("-wal")));

  auto db = AppDatabase::createForFile(file);
  for (const auto& [id, round] : committed) {
    const SqlResult rows =
        run(db->select(QStringLiteral("SELECT name FROM core_config WHERE id = ?"), sqlParams(id)));
    ASSERT_EQ(rows.rows().size(), 1u) << "row " << id << " was reported committed";
    EXPECT_EQ(SqlCodec<QString>::read(rows.rows().front().front()), QStringLiteral("single %1").arg(round));
  }
  const SqlResult check = run(db->select(QStringLiteral("PRAGMA integrity_check")));
  ASSERT_EQ(check.rows().size(), 1u);
  EXPECT_EQ(SqlCodec<QString>::read(check.rows().front().front()), QStringLiteral("ok"));
  const SqlResult mode = run(db->select(QStringLiteral("PRAGMA journal_mode")));
  EXPECT_EQ(SqlCodec<QString>::read(mode.rows().front().front()), QStringLiteral("wal"));
  run(db->close());
}

}  // namespace
}  // namespace tovik::test
