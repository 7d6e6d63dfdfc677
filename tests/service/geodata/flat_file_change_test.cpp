// Stages and flat-file changes of the routing-data folder, with publication.

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "geodata_fixture.h"

namespace tovik::test {
namespace {

// Works on the service's own folder object. A test gathers files in a stage, applyFiles puts them
// into the routing-data folder at once and keeps the displaced ones in a backup stage, and the
// returned change is then ended by complete, by rollback or by a publication that picks between
// them. The fixture's stages() shows whether a stage was left behind.
class FlatFileChangeTest : public GeoDataFixture {
 public:
  GeoDataFolder& folder() { return service_->folder(); }

  // A source stage holding the given files.
  QString sourceStage(const std::map<QString, QByteArray>& files) {
    const QString stage = folder().newStage(QStringLiteral("download-"));
    for (const auto& [name, bytes] : files) writeFile(QDir(stage).filePath(name), bytes);
    return stage;
  }
};

TEST_F(FlatFileChangeTest, ReplacesAndAddsThenCompletes) {
  writeFile(dat("a.dat"), "old data");
  const QString stage = sourceStage({{"a.dat", "new data"}, {"a.json", "new index"}});
  // The new files are in place as soon as this returns, before complete; until then the old a.dat
  // survives in the backup stage.
  auto change =
      folder().applyFiles({{"a.dat", QDir(stage).filePath("a.dat")}, {"a.json", QDir(stage).filePath("a.json")}});
  // a.json had no earlier file, so it counts as installed but not as replaced.
  EXPECT_EQ(change->replacedNames(), QStringList{"a.dat"});
  EXPECT_EQ(change->installedNames(), (QStringList{"a.dat", "a.json"}));
  EXPECT_TRUE(QFileInfo(change->backupStage()).fileName().startsWith(".velmora-geodata-backup-"));
  EXPECT_EQ(readFile(QDir(change->backupStage()).filePath("a.dat")), "old data");
  EXPECT_EQ(readFile(dat("a.dat")), "new data");

  // Completing drops two stages here: the backup and the source stage that the new files came
  // from.
  change->complete();
  EXPECT_TRUE(stages().isEmpty()) << stages().join(',').toStdString();
  EXPECT_EQ(readFile(dat("a.json")), "new index");
  // Finished once: later calls do nothing.
  change->rollback();
  change->complete();
  EXPECT_EQ(readFile(dat("a.dat")), "new data");
}

TEST_F(FlatFileChangeTest, RemovalRollsBackAndCompletes) {
  // Both passes write a.dat afresh, so the second does not depend on how the first one ended.
  for (const bool rollBack : {true, false}) {
    writeFile(dat("a.dat"), "kept");
    // A name with no source means removal. The old file goes to the backup, which is why it is
    // still reported as replaced.
    auto change = folder().applyFiles({{"a.dat", std::nullopt}});
    EXPECT_FALSE(QFileInfo::exists(dat("a.dat")));
    EXPECT_EQ(change->replacedNames(), QStringList{"a.dat"});
    if (rollBack) {
      change->rollback();
      EXPECT_EQ(readFile(dat("a.dat")), "kept");
    } else {
      change->complete();
      EXPECT_FALSE(QFileInfo::exists(dat("a.dat")));
    }
    EXPECT_TRUE(stages().isEmpty());
    change->rollback();
    // The extra rollback must change nothing: the file is present after the first pass (rolled
    // back) and absent after the second (completed).
    EXPECT_EQ(QFileInfo::exists(dat("a.dat")), rollBack);
  }
}

TEST_F(FlatFileChangeTest, RollbackCanReturnMovedFilesToTheirStage) {
  const QString stage = sourceStage({{"b.dat", "draft"}});
  auto change = folder().applyFiles({{"b.dat", QDir(stage).filePath("b.dat")}});
  // With true, the moved file goes back to its source stage, which therefore has to survive, so
  // the same draft can be applied again.
  change->rollback(true);
  EXPECT_FALSE(QFileInfo::exists(dat("b.dat")));
  EXPECT_EQ(readFile(QDir(stage).filePath("b.dat")), "draft");
  EXPECT_EQ(stages().size(), 1);  // the source stage only
}

TEST_F(FlatFileChangeTest, FailedStepsLeaveTheFolderAsItWas) {
  // Each case builds its sources in a fresh stage and names the message expected. In several cases
  // a valid entry stands beside the bad one, to show that one bad entry refuses the whole set.
  const struct {
    const char* what;
    std::function<FlatFileSources(const QString& stage)> files;
    const char* expected;
  } cases[] = {
      {"second new file empty",
       [](const QString& stage) {
         writeFile(QDir(stage).filePath("a.dat"), "new");
         writeFile(QDir(stage).filePath("a.json"), "");
         return FlatFileSources{{"a.dat", QDir(stage).filePath("a.dat")}, {"a.json", QDir(stage).filePath("a.json")}};
       },
       "Invalid routing data file size"},
      {"new file missing",
       [](const QString& stage) {
         return FlatFileSources{{"a.dat", QDir(stage).filePath("missing.dat")}};
       },
       "Routing data file is unavailable"},
      {"name with a path",
       [](const QString& stage) {
         writeFile(QDir(stage).filePath("x.dat"), "new");
         // a.dat is listed for removal next to the bad name, so the comparison afterwards shows
         // that it was kept or put back.
         return FlatFileSources{{"a.dat", std::nullopt}, {"../x.dat", QDir(stage).filePath("x.dat")}};
       },
       "Invalid routing data filename"},
      {"folder in the way",
       [this](const QString& stage) {
         // The folder is made after the contents were recorded, but it does not disturb the
         // comparison, because datContents lists regular files only.
         QDir().mkpath(dat("x.dat"));
         writeFile(QDir(stage).filePath("x.dat"), "new");
         return FlatFileSources{{"a.dat", std::nullopt}, {"x.dat", QDir(stage).filePath("x.dat")}};
       },
       "Invalid routing data file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(dat("a.dat"), "old");
    const auto before = datContents();
    const QString stage = folder().newStage(QStringLiteral("download-"));
    const FlatFileSources files = c.files(stage);
    // Catches by the common base class, so the message is checked and not the kind of error.
    EXPECT_EQ(failureOf<std::exception>([&] { folder().applyFiles(files); }), c.expected);
    EXPECT_EQ(datContents(), before);
    // A failed apply drops the source stage too, not just its backup.
    EXPECT_TRUE(stages().isEmpty()) << stages().join(',').toStdString();
    QDir(dat("x.dat")).removeRecursively();
  }
}

TEST_F(FlatFileChangeTest, StagesAreDeletedOnlyBesideTheFolder) {
  const QString stage = folder().newStage(QStringLiteral("import-"));
  writeFile(QDir(stage).filePath("a.dat"), "x");
  folder().deleteStage(stage);
  EXPECT_FALSE(QFileInfo::exists(stage));
  folder().deleteStage(stage);  // gone already: nothing to do

  const QString elsewhere = temp_->file(".velmora-geodata-import-x");
  const QString unprefixed = QDir(stagesParent()).filePath("other");
  QDir().mkpath(elsewhere);
  QDir().mkpath(unprefixed);
  // The first path has the right prefix but the wrong parent, the second the right parent but no
  // prefix. The third climbs out of dat and resolves to vpn/vpn/other, so it fails on both counts.
  for (const QString& directory : {elsewhere, unprefixed, datDir() + "/../vpn/other"}) {
    EXPECT_EQ(failureOf<StateError>([&] { folder().deleteStage(directory); }), "Invalid Geodata staging directory");
  }
  EXPECT_TRUE(QFileInfo::exists(elsewhere));
  EXPECT_TRUE(QFileInfo::exists(unprefixed));
}

TEST_F(FlatFileChangeTest, FlatNamesListOnlyRegularFiles) {
  EXPECT_TRUE(GeoDataFolder::flatNames(dat("missing")).isEmpty());
  writeFile(dat("a.dat"), "x");
  // Writing this file also creates the folder sub; neither the folder nor the file inside it may
  // be listed.
  writeFile(dat("sub/b.dat"), "y");
  EXPECT_EQ(datNames(), QStringList{"a.dat"});
}

TEST_F(FlatFileChangeTest, FailedPublicationPutsTheFilesBack) {
  writeFile(dat("a.dat"), "old");
  const QString stage = sourceStage({{"a.dat", "new"}, {"a.json", "index"}});
  auto change = folder().applyFiles(GeoDataFolder::stageFiles(stage));
  addRow("a");
  // The rows are cleared before the throw, so finding the row afterwards proves a database
  // rollback and not merely that nothing was deleted.
  auto failing = [](Transaction& tx) -> QCoro::Task<void> {
    GeoDataDao rows(tx);
    co_await rows.clearCustom();
    throw StateError("rows refused");
  };
  // The body's own error reaches the caller unchanged, after the files were put back and both
  // stages dropped.
  EXPECT_EQ(failureOf<StateError>([&] { run(service_->commitPublication(*change, failing)); }), "rows refused");
  EXPECT_EQ(datContents(), (std::map<QString, QByteArray>{{"a.dat", "old"}}));
  EXPECT_EQ(rows().size(), 1u);  // the database rolled its own writes back
  EXPECT_TRUE(stages().isEmpty());

  const QString again = sourceStage({{"a.dat", "new"}});
  auto second = folder().applyFiles(GeoDataFolder::stageFiles(again));
  auto clearing = [](Transaction& tx) -> QCoro::Task<void> {
    GeoDataDao rows(tx);
    co_await rows.clearCustom();
  };
  run(service_->commitPublication(*second, clearing));
  // Only a.dat is there: the a.json of the refused publication did not linger.
  EXPECT_EQ(datContents(), (std::map<QString, QByteArray>{{"a.dat", "new"}}));
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(stages().isEmpty());
}

}  // namespace
}  // namespace tovik::test
