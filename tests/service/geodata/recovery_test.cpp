// Asset time, interrupted restores, orphaned import stages and the failures of installation.

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "geodata_fixture.h"

namespace tovik::test {
namespace {

// Checks how the installation check treats what an interrupted run leaves behind, and what it does
// with bad times, occupied identities and unreadable assets. Most tests install the defaults,
// plant stage folders or change rows, restart the service and call ensure() again, since recovery
// runs on a service's first check or on a reset. Restore stages are settled by their journal and
// the stored rows, import stages by the rows and the set of active stages. Where recovery refuses
// a stage, the tests expect the stage to remain on disk.
class RecoveryTest : public GeoDataFixture {
 public:
  void SetUp() override {
    GeoDataFixture::SetUp();
    writeSmallAssets();
  }

  QString stage(const QString& kind, const QString& suffix = "t1") {
    // stage("import-", "b") makes a folder whose name ends in "import-b". The suffix lets several
    // stages of one kind exist side by side.
    const QString path = QDir(stagesParent()).filePath(".velmora-geodata-" + kind + suffix);
    QDir().mkpath(path);
    return path;
  }

  void writeCustom(const QString& directory, const QString& name) {
    // The directory is a parameter because the same pair of files serves as a published source in
    // the data folder and as a staged copy.
    writeFile(QDir(directory).filePath(name + ".dat"), geoListBytes({{"X", 1}}));
    writeFile(QDir(directory).filePath(name + ".json"),
              R"({"codes":[{"code":"x","ruleCount":1}],"categoryCount":1,"ruleCount":1})");
  }
};

TEST_F(RecoveryTest, AssetTime) {
  const QDateTime modified = QDateTime::fromSecsSinceEpoch(1600000000);
  const struct {
    // Null and empty differ here: QByteArray() leaves the file out, while "" writes a file of zero
    // bytes, which is refused.
    QByteArray text;                // null: no file
    // Zero, negative and non-integer texts fall back to the modification time. "17e8" does so too,
    // although it reads as a number in floating-point notation.
    std::optional<qint64> seconds;  // none: the modification time of geoip.dat
    const char* failure;
  } cases[] = {
      {"1700000000", 1700000000, nullptr},
      {"  1700000001 \n", 1700000001, nullptr},
      {"0", std::nullopt, nullptr},
      {"-5", std::nullopt, nullptr},
      {"soon", std::nullopt, nullptr},
      {"17e8", std::nullopt, nullptr},
      {QByteArray(), std::nullopt, nullptr},
      {"", std::nullopt, "Invalid routing data file size"},
      {QByteArray(65, '1'), std::nullopt, "Invalid routing data file size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    close();
    open();
    // The sizes 0 and 65 are tried on a fresh installation, where the failure must leave no file,
    // row or stage behind.
    if (c.failure) {
      // Read from the assets, a bad time stops the installation.
      writeSmallAssets(c.text);
      EXPECT_EQ(failureOf<FormatError>([&] { ensure(); }), c.failure);
      EXPECT_TRUE(datNames().isEmpty());
      EXPECT_TRUE(rows().empty());
      EXPECT_TRUE(stages().isEmpty());
      continue;
    }
    // The others are read on a republication from the folder, where geoip.dat's modification
    // time can be fixed.
    writeSmallAssets();
    ensure();
    // Deleting one default row while the files stay valid forces a republication, which reads the
    // time from the folder instead of from the assets.
    run(dao().deleteRow(-1));
    QFile::remove(dat("timestamp.txt"));
    // Tests for null, not for empty, so that the case without a file really has none.
    if (!c.text.isNull()) writeFile(dat("timestamp.txt"), c.text);
    QFile geoip(dat("geoip.dat"));
    ASSERT_TRUE(geoip.open(QIODevice::ReadWrite));
    // Set after the installation has written geoip.dat, since a later write would move the time
    // again. For "soon" the row must then show 1600000000.
    ASSERT_TRUE(geoip.setFileTime(modified, QFileDevice::FileModificationTime));
    geoip.close();
    restartService();
    ensure();
    EXPECT_EQ(row(-1)->timestamp.toSecsSinceEpoch(), c.seconds.value_or(modified.toSecsSinceEpoch()));
    EXPECT_EQ(readFile(dat("timestamp.txt")), c.text);  // republished, not reinstalled
  }
}

TEST_F(RecoveryTest, RepublishingKeepsTheStoredAddress) {
  ensure();
  auto geoip = *row(-1);
  geoip.url = "https://mirror.example.test/geoip.dat";
  // A default row marked as not installed counts as unpublished. The zero category count shows
  // whether the counts are taken from the index again: it must become 2.
  geoip.installed = false;
  geoip.categoryCount = 0;
  ASSERT_TRUE(run(dao().updateRow(geoip)));
  restartService();
  ensure();
  const auto republished = *row(-1);
  EXPECT_EQ(republished.url, "https://mirror.example.test/geoip.dat");
  EXPECT_TRUE(republished.installed);
  EXPECT_EQ(republished.categoryCount, 2);
}

TEST_F(RecoveryTest, ReservedIdentities) {
  // The reserved pairs are -1 with geoip of type ip, and -2 with geosite of type domain. "GeoSite"
  // clashes although its case differs, and id 0 belongs neither to the defaults nor to custom
  // rows, which start at 1.
  const struct {
    const char* what;
    std::function<void(RecoveryTest&)> arrange;
  } cases[] = {
      {"custom row named like a default", [](RecoveryTest& t) { t.addRow("GeoSite"); }},
      {"unknown id below 1", [](RecoveryTest& t) { t.addRow("zero", true, 0); }},
      {"default id with another name", [](RecoveryTest& t) { t.addRow("other", true, -1, "ip"); }},
      {"default id with another type", [](RecoveryTest& t) { t.addRow("geoip", true, -1, "domain"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    close();
    open();
    writeSmallAssets();
    c.arrange(*this);
    EXPECT_EQ(failureOf<StateError>([&] { ensure(); }), "Reserved routing data identity is occupied");
    EXPECT_TRUE(QFileInfo(datDir()).isDir());
    // The rows are checked before any default file is put in place, so a clash leaves the folder
    // empty.
    EXPECT_TRUE(datNames().isEmpty());
    EXPECT_FALSE(service_->ensured());
  }
}

TEST_F(RecoveryTest, InterruptedRestores) {
  // A planted restore stage, the row it refers to and the expected outcome. movedBack matters just
  // for cases without a failure, because the others leave the loop early.
  struct Case {
    const char* what;
    bool rowInstalled;
    QString rowName;
    bool removeFolder;  // the folder is missing: journalled files are dropped
    bool occupied;      // the folder already holds a file of that name
    QString journal;
    const char* failure;
    bool movedBack;
  };
  // Id 1 is what addRow() gives the first custom row after the defaults. Files go back only if
  // that row is installed and still has exactly this name, so "Mine" does not match "mine".
  const QString good = R"([{"id":1,"name":"mine"}])";
  // Two kinds of refusal are told apart: a journal of the wrong shape, such as an object or the id
  // 1.5, and a well-formed entry whose id 0 is out of range.
  const Case cases[] = {
      {"row still installed under that name: files move back", true, "mine", false, false, good, nullptr, true},
      {"row pending: dropped", false, "mine", false, false, good, nullptr, false},
      {"row renamed: dropped", true, "Mine", false, false, good, nullptr, false},
      {"folder missing: dropped", true, "mine", true, false, good, nullptr, false},
      {"file in the way", true, "mine", false, true, good, "Conflicting Geodata restore files", false},
      {"not an array", true, "mine", false, false, R"({"id":1,"name":"mine"})", "Invalid Geodata restore journal",
       false},
      {"id not an integer", true, "mine", false, false, R"([{"id":1.5,"name":"mine"}])",
       "Invalid Geodata restore journal", false},
      {"not JSON", true, "mine", false, false, "[", "Invalid Geodata restore journal", false},
      {"id below 1", true, "mine", false, false, R"([{"id":0,"name":"mine"}])", "Invalid Geodata restore identity",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    close();
    open();
    writeSmallAssets();
    ensure();
    addRow(c.rowName, c.rowInstalled);
    // The stage is planted after the first check, which would otherwise have settled it already.
    const QString restore = stage("restore-");
    writeCustom(restore, "mine");
    writeFile(QDir(restore).filePath("restore.json"), c.journal.toUtf8());
    if (c.occupied) writeFile(dat("mine.dat"), "in the way");
    if (c.removeFolder) QDir(datDir()).removeRecursively();
    restartService();
    if (c.failure) {
      EXPECT_EQ(failureOf<StateError>([&] { ensure(); }), c.failure);
      // A refused journal must not cost the staged files, so the stage stays where it is.
      EXPECT_TRUE(QFileInfo::exists(restore));
      continue;
    }
    ensure();
    EXPECT_FALSE(QFileInfo::exists(restore));
    // Data and index share one fate: both return or neither does.
    EXPECT_EQ(QFileInfo::exists(dat("mine.dat")), c.movedBack);
    EXPECT_EQ(QFileInfo::exists(dat("mine.json")), c.movedBack);
  }
}

TEST_F(RecoveryTest, StagesWithoutJournals) {
  ensure();
  const QString emptyRestore = stage("restore-", "a");
  // Without a journal nothing says where the files belong, so a restore or backup stage is removed
  // only when empty.
  const QString keptRestore = stage("restore-", "b");
  writeFile(QDir(keptRestore).filePath("x.dat"), "x");
  const QString emptyBackup = stage("backup-", "a");
  const QString keptBackup = stage("backup-", "b");
  writeFile(QDir(keptBackup).filePath("y.dat"), "y");
  // Download and install stages a crash left: nothing of them can be used again, and each can
  // hold up to the download cap.
  const QString download = stage("download-", "a");
  writeFile(QDir(download).filePath("geoip.dat"), QByteArray(256 * 1024, 'd'));
  const QString install = stage("install-", "a");
  writeFile(QDir(install).filePath("geosite.dat"), "i");
  restartService();
  ensure();
  EXPECT_FALSE(QFileInfo::exists(emptyRestore));
  EXPECT_TRUE(QFileInfo::exists(keptRestore));
  EXPECT_FALSE(QFileInfo::exists(emptyBackup));
  EXPECT_TRUE(QFileInfo::exists(keptBackup));
  EXPECT_FALSE(QFileInfo::exists(download));
  EXPECT_FALSE(QFileInfo::exists(install));

  // A second check in the same process, with nothing missing and no reset, skips recovery.
  QDir().mkpath(emptyRestore);
  ensure();
  EXPECT_TRUE(QFileInfo::exists(emptyRestore));
  // A reset runs recovery even though this service has already made its check.
  ensure(true);
  EXPECT_FALSE(QFileInfo::exists(emptyRestore));
}

TEST_F(RecoveryTest, OrphanedImportStages) {
  ensure();
  addRow("kept");     // published, its file missing in the folder: copied back
  addRow("present");  // published and present: both left
  writeCustom(datDir(), "present");
  // The text differs from the staged copy, so an overwrite by recovery would show.
  writeFile(dat("present.dat"), "published copy");
  writeCustom(datDir(), "dropped");  // not published: the folder's copy is removed
  const QString orphan = stage("import-", "a");
  writeCustom(orphan, "kept");
  writeCustom(orphan, "present");
  writeCustom(orphan, "dropped");
  // Holds a copy of "dropped" like the orphan, but is registered as active below, so recovery has
  // to leave it alone.
  const QString live = stage("import-", "b");
  writeCustom(live, "dropped");
  const QString bad = stage("import-", "c");
  restartService();
  // Registered after the restart and before the check, so the new service finds the stage in use.
  // The path is cleaned first, giving it one normal spelling.
  service_->activeImportStages().insert(QDir::cleanPath(live));
  ensure();
  EXPECT_FALSE(QFileInfo::exists(orphan));
  EXPECT_TRUE(QFileInfo::exists(dat("kept.dat")));
  EXPECT_TRUE(QFileInfo::exists(dat("kept.json")));
  EXPECT_EQ(readFile(dat("present.dat")), "published copy");
  EXPECT_FALSE(QFileInfo::exists(dat("dropped.dat")));
  EXPECT_FALSE(QFileInfo::exists(dat("dropped.json")));
  EXPECT_TRUE(QFileInfo::exists(live));
  EXPECT_FALSE(QFileInfo::exists(bad));

  // A file that is no part of a source pair makes the import stage unreadable as a journal: the
  // check fails and the stage is kept.
  const QString strange = stage("import-", "d");
  writeFile(QDir(strange).filePath("notes.txt"), "x");
  restartService();
  EXPECT_EQ(failureOf<StateError>([&] { ensure(); }), "Invalid routing data import journal");
  EXPECT_TRUE(QFileInfo::exists(strange));
}

TEST_F(RecoveryTest, ResetFromInsideDataClearingsOwnTurn) {
  ensure();
  addRow("mine");
  writeCustom(datDir(), "mine");
  AppDatabase* db = database_.get();
  GeoDataService* service = service_.get();
  // The closure holds the captured pointers that the coroutine uses after it suspends. It is a
  // named local, and run() returns after the work has finished, so it lives long enough.
  auto clearing = [db, service](const FilesTurn& turn) -> QCoro::Task<void> {
    GeoDataDao rows(*db);
    // The rows go first, so the reset sees an empty database and treats the files of "mine" as
    // leftovers to remove.
    co_await rows.clear();
    // Nested on the held queue: runs at once instead of waiting behind this body.
    co_await service->resetAfterDataClear(turn);
  };
  run(service_->withFiles(clearing));
  EXPECT_EQ(datNames(), (QStringList{"geoip.dat", "geoip.json", "geosite.dat", "geosite.json", "timestamp.txt"}));
  // The two defaults are published again although clear() removed their rows too.
  EXPECT_EQ(rows().size(), 2u);
  EXPECT_TRUE(stages().isEmpty());
}

TEST_F(RecoveryTest, AssetsThatFailIndexingLeaveNothing) {
  // The geoip asset stays valid. One asset that cannot be indexed must still stop both, with no
  // half-installed pair.
  writeFile(asset("geosite.dat"), "\xff\xff");
  EXPECT_EQ(failureOf<FormatError>([&] { ensure(); }), "Geodata parsing failed");
  EXPECT_TRUE(datNames().isEmpty());
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(stages().isEmpty());
}

}  // namespace
}  // namespace tovik::test
