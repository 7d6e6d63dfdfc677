/*
 * Tests saving data or a copy of a file to a place picked in a dialog, along with the folder
 * helpers behind it. A fake dialog supplies the choice, and the files on disk are then compared
 * with what was asked for. Work happens below a temporary folder, so the cache can be listed after
 * a save to show that success, cancel and failure alike leave no working copy there.
 */
#include "core/tools/file_tool.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/errors/errors.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

// Answers the save dialog with a fixed choice and remembers what it was asked.
class FakeSaveDialog : public SaveDialog {
 public:
  explicit FakeSaveDialog(std::optional<QString> answer) : answer_(std::move(answer)) {}
  QCoro::Task<std::optional<QString>> chooseSavePath(QString suggestedName, std::optional<QString> extension) override {
    askedName = suggestedName;
    askedExtension = extension;
    co_return answer_;
  }
  QString askedName;
  std::optional<QString> askedExtension;

 private:
  std::optional<QString> answer_;
};

// ASSERT_TRUE returns from the enclosing function, so this has to return void; a failed open marks
// the test as failed but does not stop the caller. The file is flushed and closed when it goes out
// of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The marker text tells a file that cannot be opened from an empty one.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Hidden entries are included, so a leftover whose name starts with a dot counts too. A folder
// that does not exist also lists as empty.
QStringList folderEntries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

class FileToolTest : public ::testing::Test {
 protected:
  // Must stay the first member: the two paths below are built from it, and members are initialized
  // in order of declaration.
  test::TempDir dir;
  QString cache = dir.file("cache");
  QString chosen = dir.file("chosen.txt");
};

TEST_F(FileToolTest, SaveDataReplacesTheChosenFileOrReportsACancel) {
  // The old content is longer than the new, so writing without truncating would leave its tail
  // behind.
  writeFile(chosen, "a much longer old content");
  auto dialog = std::make_shared<FakeSaveDialog>(chosen);
  EXPECT_TRUE(test::runTask(FileTool(dialog, cache).saveData("new", "xray.json")));
  EXPECT_EQ(readFile(chosen), "new");
  EXPECT_EQ(dialog->askedName, "xray.json");
  EXPECT_FALSE(dialog->askedExtension);

  EXPECT_FALSE(test::runTask(FileTool(std::make_shared<FakeSaveDialog>(std::nullopt), cache).saveData("x", "y")));
  EXPECT_EQ(readFile(chosen), "new");
}

TEST_F(FileToolTest, SaveFileCopiesTheSourceAndLeavesNothingInTheCache) {
  const QString log = dir.file("error.log");
  writeFile(log, "line 1\nline 2\n");
  auto dialog = std::make_shared<FakeSaveDialog>(chosen);
  // The suggested name holds a folder, yet the dialog is offered just the last part, error.log.
  EXPECT_TRUE(test::runTask(FileTool(dialog, cache).saveFile(log, "logs/error.log", "log")));
  EXPECT_EQ(readFile(chosen), "line 1\nline 2\n");
  EXPECT_EQ(dialog->askedName, "error.log");
  EXPECT_EQ(dialog->askedExtension, QString("log"));
  EXPECT_TRUE(folderEntries(cache).isEmpty());
}

TEST_F(FileToolTest, ACancelledOrFailedExportLeavesNothingInTheCache) {
  const QString log = dir.file("error.log");
  writeFile(log, "x");
  EXPECT_FALSE(
      test::runTask(FileTool(std::make_shared<FakeSaveDialog>(std::nullopt), cache).saveFile(log, "e", "log")));
  EXPECT_TRUE(folderEntries(cache).isEmpty());

  EXPECT_THROW(
      test::runTask(
          FileTool(std::make_shared<FakeSaveDialog>(chosen), cache).saveFile(dir.file("missing.log"), "e", "log")),
      FileSystemError);
  EXPECT_TRUE(folderEntries(cache).isEmpty());
  EXPECT_FALSE(QFile::exists(chosen));
}

TEST_F(FileToolTest, TheExportCopyTakesTheLengthReadFirst) {
  const QString source = dir.file("growing.log");
  // Ten bytes: a limit of 4 copies "0123", and a limit of 20 stops at the end and reports 10.
  writeFile(source, "0123456789");
  // A file that grew after its length was read is copied up to that length...
  EXPECT_EQ(FileTool::copyFilePrefix(source, dir.file("grown"), 4), 4);
  EXPECT_EQ(readFile(dir.file("grown")), "0123");
  // ...and one that shrank yields a shorter copy, which the export refuses.
  EXPECT_EQ(FileTool::copyFilePrefix(source, dir.file("shrunk"), 20), 10);
}

TEST_F(FileToolTest, CheckDirCreatesOnlyTheLastFolder) {
  test::runTask(FileTool::checkDir(dir.file("one")));
  test::runTask(FileTool::checkDir(dir.file("one")));  // already there
  EXPECT_TRUE(QFileInfo(dir.file("one")).isDir());
  // The parent "two" is missing, so the call fails and must not create it on the way.
  EXPECT_THROW(test::runTask(FileTool::checkDir(dir.file("two/three"))), FileSystemError);
  EXPECT_FALSE(QFileInfo::exists(dir.file("two")));

  const QString made = test::runTask(FileTool(std::make_shared<FakeSaveDialog>(std::nullopt), cache).makeCacheDir());
  EXPECT_EQ(QFileInfo(made).absolutePath(), QFileInfo(cache).absoluteFilePath());
  EXPECT_TRUE(folderEntries(made).isEmpty());
}

}  // namespace
}  // namespace tovik
