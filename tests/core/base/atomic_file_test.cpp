/*
 * Checks on real temporary folders that a file write replaces its target whole or leaves it alone,
 * keeps the old file's mode, and clears away its working folders. The tests run a write to its
 * end, then list the folder, hidden entries included, so a leftover shows up as an extra name.
 * Stale folders are set up by hand with chosen ages and locks. The last test covers the mapping of
 * system error numbers separately.
 */
#include "core/tools/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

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
  // Different letters and lengths make a mixed or cut-off result equal to neither input.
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
  // On Unix Qt also reports the current user's rights, so ReadUser and WriteUser are masked out
  // before comparing with the owner bits set above.
  EXPECT_EQ(QFile::permissions(target) & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);
}

mode_t modeOf(const QString& path) {
  struct stat info {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  // Drops the file type and keeps the permission, setuid, setgid and sticky bits.
  return info.st_mode & 07777;
}

TEST(AtomicFile, TheReplacementKeepsTheExactModeReadOnlyIncluded) {
  // A read-only target such as 0444 can still be replaced, because renaming over a file needs
  // write access to the folder, not to the file.
  for (const mode_t mode : {mode_t(0444), mode_t(0400), mode_t(0600), mode_t(0755), mode_t(0640)}) {
    // Printed in decimal: mode 0444 shows as 292.
    SCOPED_TRACE(mode);
    test::TempDir dir;
    const QString target = dir.file("settings.json");
    test::runTask(writeBytesAtomically(target, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode), 0);
    test::runTask(writeBytesAtomically(target, "new"));
    EXPECT_EQ(modeOf(target), mode);
    EXPECT_EQ(contentOf(target), QByteArray("new"));
  }
}

TEST(AtomicFile, StaleTemporaryFoldersOfOurPrefixAreRemovedByTheNextWrite) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  const std::string prefix = kAtomicWriteFolderPrefix;
  const auto folder = [&](const std::string& name) { return fs::path(dir.stdPath()) / name; };
  const auto leave = [&](const std::string& name, std::chrono::minutes age) {
    fs::create_directory(folder(name));
    QFile payload(QString::fromStdString((folder(name) / "payload").string()));
    EXPECT_TRUE(payload.open(QIODevice::WriteOnly));
    payload.write("half");
    payload.close();
    // Set last, because creating the payload refreshes the folder's own modification time.
    fs::last_write_time(folder(name), fs::file_time_type::clock::now() - age);
  };
  leave(prefix + "crashed", std::chrono::minutes(5));
  leave(prefix + "recent", std::chrono::minutes(0));  // may belong to a write that just began
  leave(prefix + "running", std::chrono::minutes(5));
  leave("not-ours", std::chrono::minutes(5));
  fs::create_directory(folder("elsewhere"));
  fs::create_directory_symlink(folder("elsewhere"), folder(prefix + "link"));
  // Seen through the link this folder is as old as the stale ones, so the test shows that a link
  // with the prefix is left alone, along with what it points to.
  fs::last_write_time(folder("elsewhere"), fs::file_time_type::clock::now() - std::chrono::minutes(5));
  // A write in progress elsewhere holds its folder locked, however old it is.
  const int running = ::open(folder(prefix + "running").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(running, 0);
  // A flock lock belongs to the open file description, so it also conflicts with a separate open
  // of the same folder inside this process. Closing the descriptor releases it.
  ASSERT_EQ(::flock(running, LOCK_EX), 0);

  test::runTask(writeBytesAtomically(dir.file("target.json"), "x"));
  ::close(running);

  QStringList expected{QString::fromStdString(prefix + "link"),
                       QString::fromStdString(prefix + "recent"),
                       QString::fromStdString(prefix + "running"),
                       "elsewhere",
                       "not-ours",
                       "target.json"};
  // Both lists are sorted by the same rule, since the directory listing may order names
  // differently.
  expected.sort();
  QStringList found = entriesOf(dir.path());
  found.sort();
  EXPECT_EQ(found, expected);
  // The next write after the writer ended takes its folder too.
  test::runTask(writeBytesAtomically(dir.file("target.json"), "y"));
  EXPECT_FALSE(fs::exists(folder(prefix + "running")));
  EXPECT_TRUE(fs::exists(folder(prefix + "recent") / "payload"));
}

TEST(AtomicFile, HresultOfAFailedMove) {
  // The low 16 bits are combined with 0x80070000, the Win32 failure prefix, so 0x12345 loses its
  // leading 1 and gives 0x80072345. Zero stays zero. A negative value is already an HRESULT and
  // passes unchanged: -2147024891 is 0x80070005 as an unsigned 32-bit number.
  EXPECT_EQ(hresultFromLastError(5), 0x80070005u);
  EXPECT_EQ(hresultFromLastError(0x12345), 0x80072345u);
  EXPECT_EQ(hresultFromLastError(0), 0u);
  EXPECT_EQ(hresultFromLastError(-2147024891), 0x80070005u);
}

}  // namespace
}  // namespace tovik
