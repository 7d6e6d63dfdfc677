// Restore of custom routing-data sources from a backup's list, with its journal.

#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "geodata_fixture.h"

namespace tovik::test {
namespace {

// Takes custom sources through a restore in two steps: previewRestore() sorts the listed sources
// into ready, conflicting and pending ones, and restoreSources() carries out that plan. The
// caller's commit callback writes the rows through the writer it is given, inside the transaction,
// while displaced files wait in a stage with a journal. The tests compare file contents and rows
// before and after, both for success and for failures at different points. One test kills a child
// process in mid-transaction and lets the next installation check undo the moves.
constexpr const char* kValidIndex = R"({"codes":[{"code":"x","ruleCount":1}],"categoryCount":1,"ruleCount":1})";

// Runs the writer and then, optionally, something of the caller's that may fail.
GeoDataRestoreCommit commitWith(std::function<void()> then = {}) {
  // The coroutine reads "then" from its closure, so the returned callback must outlive the
  // restore. A temporary passed within the run() expression does, and so does a named local.
  return [then](Transaction& tx, GeoDataRowWriter writer, const FilesTurn&) -> QCoro::Task<void> {
    // The rows are written before "then" runs, so an exception from it arrives when there is
    // already database work to roll back.
    co_await writer(tx);
    if (then) then();
  };
}

class RestoreTest : public GeoDataFixture {
 public:
  void SetUp() override {
    GeoDataFixture::SetUp();
    writeSmallAssets();
    // The defaults are in place before any custom source, so these tests see just the changes made
    // by a restore.
    ensure();
  }

  // An installed custom source with valid files.
  std::int64_t addInstalled(const QString& name, const QString& type = "domain") {
    writeFile(dat(name + ".dat"), geoListBytes({{"X", 1}}));
    writeFile(dat(name + ".json"), kValidIndex);
    // The time 1234 is a marker: a source kept by a restore must still show it, while a pending
    // one shows 0.
    GeoDataCompanion c =
        GeoDataCompanion::insert(name, type, "https://example.test/" + name, QDateTime::fromSecsSinceEpoch(1234), 1, 1);
    return run(dao().insertRow(c));
  }
  static GeoDataInput inputFor(const QString& name, const QString& url = {}) {
    // A list entry carries the file name with ".dat", the stored row the bare name. The default
    // URL equals that of addInstalled(), so an unchanged entry matches its row.
    return GeoDataInput{(name + ".dat").toStdString(), GeoDataType::domain,
                        (url.isEmpty() ? "https://example.test/" + name : url).toStdString()};
  }
  GeoDataRestorePlan preview(std::vector<GeoDataInput> inputs) {
    return run(service_->previewRestore(std::move(inputs)));
  }
  // allRows() leaves the defaults out: after an empty restore this list is empty while rows -1 and
  // -2 still exist.
  std::vector<GeoDataData> customRows() { return run(dao().allRows()); }
};

TEST_F(RestoreTest, IdenticalListKeepsFilesTimesAndCounts) {
  const std::int64_t a = addInstalled("a");
  const std::int64_t b = addInstalled("b");
  const auto files = datContents();
  const auto plan = preview({inputFor("a"), inputFor("b")});
  EXPECT_EQ(plan.ready.size(), 2u);
  EXPECT_TRUE(plan.conflicts.empty());
  EXPECT_EQ(plan.pendingCount, 0);

  run(service_->restoreSources(plan, commitWith()));
  const auto after = customRows();
  ASSERT_EQ(after.size(), 2u);
  for (const auto& restored : after) {
    EXPECT_TRUE(restored.installed);
    EXPECT_EQ(restored.timestamp.toSecsSinceEpoch(), 1234);
    EXPECT_EQ(restored.ruleCount, 1);
    // Kept sources are written as new rows: time and counts carry over, but the ids do not, so an
    // id held from before the restore no longer finds its source.
    EXPECT_NE(restored.id, a);
    EXPECT_NE(restored.id, b);
  }
  EXPECT_EQ(datContents(), files);
  EXPECT_TRUE(stages().isEmpty());
}

TEST_F(RestoreTest, ConflictsDamagedAndNewSourcesBecomePending) {
  const std::int64_t a = addInstalled("a");
  addInstalled("B");
  addInstalled("c");
  writeFile(dat("c.json"), "{broken");
  // Four ways to become pending: "a" has another URL, "b" differs from the stored "B" in case, "c"
  // has a broken index and "d" is new.
  const auto plan = preview({inputFor("a", "https://example.test/moved"), inputFor("b"), inputFor("c"), inputFor("d")});
  // Conflicts are also counted as pending: two conflicts, one damaged and one new source give the
  // 4 below. The damaged one is no conflict, as its name and URL still match.
  ASSERT_EQ(plan.conflicts.size(), 2u);
  EXPECT_EQ(plan.conflicts[0].id, a);
  EXPECT_EQ(plan.conflicts[1].name, "B");
  EXPECT_TRUE(plan.ready.empty());
  EXPECT_EQ(plan.pendingCount, 4);

  run(service_->restoreSources(plan, commitWith()));
  QStringList names;
  for (const auto& restored : customRows()) {
    names << restored.name;
    EXPECT_FALSE(restored.installed);
    EXPECT_EQ(restored.timestamp.toSecsSinceEpoch(), 0);
    EXPECT_EQ(restored.categoryCount, 0);
  }
  // The spelling comes from the list, so "B" is replaced by "b".
  EXPECT_EQ(names, (QStringList{"a", "b", "c", "d"}));
  // Pending sources own no files, so the old files of "a", "B" and "c" have left the folder.
  EXPECT_EQ(datNames(), (QStringList{"geoip.dat", "geoip.json", "geosite.dat", "geosite.json", "timestamp.txt"}));
  EXPECT_TRUE(stages().isEmpty());
}

TEST_F(RestoreTest, NewConflictAfterPreviewIsRefused) {
  const std::int64_t a = addInstalled("a");
  const auto plan = preview({inputFor("a")});
  ASSERT_EQ(plan.ready.size(), 1u);
  GeoDataData changed = *row(a);
  // The plan still calls "a" ready, but its stored URL no longer matches. restoreSources() has to
  // compare again instead of relying on the preview.
  changed.url = QStringLiteral("https://example.test/changed");
  run(dao().updateRow(changed));
  const auto files = datContents();
  try {
    run(service_->restoreSources(plan, commitWith()));
    ADD_FAILURE() << "the restore went ahead";
  } catch (const AppFailure& failure) {
    // Category and code are both checked, which is why the exception is caught here instead of
    // through failureOf().
    EXPECT_EQ(failure.category(), FailureCategory::conflict);
    EXPECT_EQ(failure.code(), "changed");
  }
  EXPECT_EQ(*row(a), changed);
  EXPECT_EQ(datContents(), files);
}

TEST_F(RestoreTest, EmptyListFromInsideAFilesBodyRemovesEveryCustomSource) {
  addInstalled("a");
  addRow("pending", false);
  auto body = [this](const FilesTurn& turn) -> QCoro::Task<void> {
    std::vector<GeoDataInput> none;
    // The held turn is passed on, so the nested call runs within this body. Queued as separate
    // work, it would wait for the body that is waiting for it.
    GeoDataRestorePlan plan = co_await service_->previewRestore(std::move(none), turn);
    GeoDataRestoreCommit commit = commitWith();
    co_await service_->restoreSources(plan, commit, turn);
  };
  run(service_->withFiles(body));
  // The pending row goes too, though it had no files to move.
  EXPECT_TRUE(customRows().empty());
  EXPECT_TRUE(row(-1) && row(-2));
  EXPECT_EQ(datNames(), (QStringList{"geoip.dat", "geoip.json", "geosite.dat", "geosite.json", "timestamp.txt"}));
  EXPECT_TRUE(stages().isEmpty());
}

TEST_F(RestoreTest, FailuresPutEveryFileBack) {
  addInstalled("a");
  addInstalled("b");
  const auto files = datContents();
  const auto rowsBefore = rows();
  // An empty list plans the removal of both sources, so their files have to be moved and can then
  // be checked for their return.
  const auto plan = preview({});

  // The exception comes after the rows were written and the files moved, so both the transaction
  // and the moves have to be undone.
  EXPECT_EQ(
      failureOf<StateError>([&] { run(service_->restoreSources(plan, commitWith([] { throw StateError("late"); }))); }),
      "late");
  EXPECT_EQ(datContents(), files);
  EXPECT_EQ(rows(), rowsBefore);
  EXPECT_TRUE(stages().isEmpty());

  // b's index is a folder: a's files, moved already, come back.
  QFile::remove(dat("b.json"));
  QDir().mkpath(dat("b.json"));
  // Taken again, because replacing the index with a folder has changed what the failed restore
  // must bring back.
  const auto withFolder = datContents();
  try {
    run(service_->restoreSources(plan, commitWith()));
    ADD_FAILURE() << "a folder was moved as a file";
  } catch (const FileSystemError& error) {
    EXPECT_EQ(error.message(), "Routing data must be a regular file");
    // The error names the offending path, which shows that the restore got past "a" before it
    // stopped.
    EXPECT_EQ(QString::fromStdString(error.path()), dat("b.json"));
  }
  EXPECT_EQ(datContents(), withFolder);
  EXPECT_EQ(rows(), rowsBefore);
  EXPECT_TRUE(stages().isEmpty());
}

// A restore killed after its journal and moves, before its transaction commits: the next
// installation check of a new process puts every file back.
TEST_F(RestoreTest, KilledBeforeCommitIsUndoneAtTheNextStart) {
  addInstalled("a");
  addInstalled("b");
  const auto files = datContents();
  const auto rowsBefore = rows();
  // The database is closed and both objects are released before the child opens the same file.
  run(database_->close());
  database_.reset();
  service_.reset();

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The variable tells the child which folder to use; without it the child test skips itself.
  env.insert(QStringLiteral("TOVIK_GEODATA_CRASH_ROOT"), temp_->path());
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  // The child is this same test program, limited to one test. Its DISABLED_ prefix keeps it out of
  // normal runs, so the second flag is needed.
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RestoreCrash.DISABLED_Child"),
                                                        QStringLiteral("--gtest_also_run_disabled_tests")});
  ASSERT_TRUE(child.waitForFinished(120000));
  // Death by signal counts as a crash exit. A skipped or failed child test would end normally and
  // be caught here.
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

  // The journal and the moved files wait in the stage.
  ASSERT_EQ(stages().size(), 1);
  EXPECT_TRUE(stages()[0].contains("restore-"));
  const QDir stage(QDir(stagesParent()).filePath(stages()[0]));
  EXPECT_TRUE(QFileInfo(stage.filePath("restore.json")).isFile());
  EXPECT_TRUE(QFileInfo(stage.filePath("a.dat")).isFile());
  EXPECT_FALSE(QFileInfo::exists(dat("a.dat")));

  database_ = AppDatabase::createForFile(temp_->file(QStringLiteral("db.sqlite")));
  makeService(assets_);
  // The transaction never committed, so the old rows are still installed under the journalled
  // names and recovery moves their files back.
  ensure();
  EXPECT_EQ(datContents(), files);
  EXPECT_EQ(rows(), rowsBefore);
  EXPECT_TRUE(stages().isEmpty());
}

// The process that the test above kills; it does nothing in a normal run.
TEST(RestoreCrash, DISABLED_Child) {
  const QString root = qEnvironmentVariable("TOVIK_GEODATA_CRASH_ROOT");
  if (root.isEmpty()) GTEST_SKIP();
  auto database = AppDatabase::createForFile(QDir(root).filePath(QStringLiteral("db.sqlite")));
  GeoDataService::Dependencies d;
  // The database, data and assets paths have to match those of the parent's fixture, or the child
  // would work on a different installation.
  d.datDir = [root] { return QDir(root).filePath(QStringLiteral("vpn/dat")); };
  AppDatabase* db = database.get();
  d.database = [db]() -> AppDatabase& { return *db; };
  d.assetsDir = [root] { return QDir(root).filePath(QStringLiteral("assets")); };
  GeoDataService service(d);
  const GeoDataRestorePlan plan = run(service.previewRestore({}));
  GeoDataRestoreCommit commit = [](Transaction& tx, GeoDataRowWriter writer, const FilesTurn&) -> QCoro::Task<void> {
    co_await writer(tx);
    // SIGKILL cannot be caught, so no destructor or rollback code runs. It strikes after the rows
    // are written but before the transaction commits, when the files are already in the stage.
    std::raise(SIGKILL);
  };
  run(service.restoreSources(plan, commit));
  // Reached only if the callback did not end the process.
  ADD_FAILURE() << "the restore was not killed";
}

}  // namespace
}  // namespace tovik::test
