#include "core/tools/atomic_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/errors/errors.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray contentOf(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

TEST(AtomicFile, WritingTwiceLeavesExactlyTheTargetAndNoTemporaryFolder) {
  test::TempDir dir;
  const QString target = dir.file("start.json");
  test::runTask(writeBytesAtomically(target, "first"));
  test::runTask(writeBytesAtomically(target, QByteArray("second, longer \xc3\xa9")));
  EXPECT_EQ(entriesOf(dir.path()), QStringList{"start.json"});
  EXPECT_EQ(contentOf(target), QByteArray("second, longer \xc3\xa9"));
}

TEST(AtomicFile, TwoWritesAtOnceLeaveOneCompleteTarget) {
  test::TempDir dir;
  const QString target = dir.file("start.json");
  const QByteArray a(100000, 'a');
  const QByteArray b(50000, 'b');
  auto first = writeBytesAtomically(target, a);
  auto second = writeBytesAtomically(target, b);
  test::runTask(std::move(first));
  test::runTask(std::move(second));
  EXPECT_EQ(entriesOf(dir.path()), QStringList{"start.json"});
  const QByteArray written = contentOf(target);
  EXPECT_TRUE(written == a || written == b);
}

TEST(AtomicFile, AMissingParentFolderFailsAndCreatesNothing) {
  test::TempDir dir;
  EXPECT_THROW(test::runTask(writeBytesAtomically(dir.file("missing/start.json"), "x")), FileSystemError);
  EXPECT_TRUE(entriesOf(dir.path()).isEmpty());
}

TEST(AtomicFile, AFailedReplaceKeepsTheTargetAndRemovesTheTemporaryFolder) {
  test::TempDir dir;
  // A folder with content cannot be replaced by a file.
  ASSERT_TRUE(QDir(dir.path()).mkpath("start.json/inner"));
  EXPECT_THROW(test::runTask(writeBytesAtomically(dir.file("start.json"), "x")), FileSystemError);
  EXPECT_EQ(entriesOf(dir.path()), QStringList{"start.json"});
  EXPECT_EQ(entriesOf(dir.file("start.json")), QStringList{"inner"});
}

TEST(AtomicFile, TheReplacementKeepsTheAccessRightsOfTheReplacedFile) {
  test::TempDir dir;
  const QString target = dir.file("backup.json");
  test::runTask(writeBytesAtomically(target, "old"));
  const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
  ASSERT_TRUE(QFile::setPermissions(target, ownerOnly));
  test::runTask(writeBytesAtomically(target, "new"));
  EXPECT_EQ(QFile::permissions(target) & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);
}

TEST(AtomicFile, HresultOfAFailedMove) {
  EXPECT_EQ(hresultFromLastError(5), 0x80070005u);
  EXPECT_EQ(hresultFromLastError(0x12345), 0x80072345u);
  EXPECT_EQ(hresultFromLastError(0), 0u);
  EXPECT_EQ(hresultFromLastError(-2147024891), 0x80070005u);
}

}  // namespace
}  // namespace tovik
