// Import drafts, adding and deleting custom sources, with downloads from a real HTTPS server.

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "geodata_server_fixture.h"
#include "service/advanced/xray/geodata/geo_data_import_draft.h"

namespace tovik::test {
namespace {

// Starts each test from an installed store of five files and the two default rows, then drives
// drafts through prepare, save and dispose. Preparing downloads into an import stage. Saving
// publishes the files and hands the caller's commit a writer for the rows, so that files and rows
// succeed or fail together. A failed save leaves the draft usable, while a saved or disposed one
// refuses further saves.
class ImportTest : public GeoDataServerFixture {
 public:
  void SetUp() override {
    GeoDataServerFixture::SetUp();
    // A skip in the parent's SetUp returns from that function only, so without this check the
    // set-up would go on with no server.
    if (IsSkipped()) return;
    // The assets must exist first, since ensure installs from them.
    writeSmallAssets();
    ensure();
  }

  GeoDataInput input(const std::string& file, const std::map<std::string, int>& lists) {
    // Drops the four characters of the ending, so "fine.dat" is served as "fine" plus ".dat"; the
    // name passed in must carry such an ending.
    const QString stem = QString::fromStdString(file).chopped(4);
    return GeoDataInput{file, GeoDataType::domain, serve(stem + ".dat", geoListBytes(lists)).toStdString()};
  }

  std::shared_ptr<GeoDataImport> prepare(std::vector<GeoDataInput> inputs) {
    return run(service_->prepareImports(std::move(inputs)));
  }

  // A commit that writes the rows in a transaction of its own, with `then` run after the writer.
  GeoDataImportCommit commitWith(std::function<void()> then = {}) {
    // The writer and `then` share one transaction: if `then` throws, the rows just written are
    // rolled back with it.
    AppDatabase* db = database_.get();
    return [db, then](GeoDataRowWriter writer, const FilesTurn&) -> QCoro::Task<void> {
      auto body = [writer, then](Transaction& tx) -> QCoro::Task<void> {
        co_await writer(tx);
        if (then) then();
      };
      QCoro::Task<void> transaction = db->transaction(std::move(body));
      co_await std::move(transaction);
    };
  }

  // The files of the first import stage found, or an empty list when there is none; backup and
  // download stages are passed over.
  QStringList importStageFiles() {
    for (const QString& stage : stages()) {
      if (stage.contains("import-")) return GeoDataFolder::flatNames(QDir(stagesParent()).filePath(stage));
    }
    return {};
  }
};

TEST_F(ImportTest, RefusedBeforeAnythingIsDownloaded) {
  // Only the index file exists, yet it is enough to make taken.dat count as in use.
  writeFile(dat("taken.json"), "x");
  const GeoDataInput good = input("fine.dat", {{"X", 1}});
  // Taken before the cases, so that the empty log expected at the end speaks of the prepare calls
  // alone.
  server_.takeLog();
  // "Fine.dat" clashes with "fine.dat" although case and type both differ. Names must already end
  // in a lower-case ".dat" and the address may not start with a space: prepare refuses such input,
  // whereas add tidies it.
  const struct {
    std::vector<GeoDataInput> inputs;
    std::string expected;
  } cases[] = {
      {{good, GeoDataInput{"Fine.dat", GeoDataType::ip, good.url}}, "Duplicate Geodata filename"},
      {{GeoDataInput{"fine", GeoDataType::ip, good.url}}, "Geodata filename is not canonical"},
      {{GeoDataInput{"fine.DAT", GeoDataType::ip, good.url}}, "Geodata filename is not canonical"},
      {{GeoDataInput{"fine.dat", GeoDataType::ip, " " + good.url}}, "An HTTPS Geodata URL is required"},
      {{GeoDataInput{"taken.dat", GeoDataType::ip, good.url}}, "Geodata filename already exists"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf<FormatError>([&] { prepare(c.inputs); }), c.expected);
  }
  try {
    prepare({});
    ADD_FAILURE() << "an empty list was accepted";
  } catch (const ArgumentError& error) {
    EXPECT_EQ(error.name().value_or(""), "inputs");
    EXPECT_EQ(error.message().value_or(""), "No Geodata dependencies");
  }
  // This row has no file on disk, so the refusal comes from the rows, which are matched without
  // regard to case.
  addRow("Used");
  EXPECT_EQ(failureOf<FormatError>([&] {
              prepare({input("used.dat", {{"X", 1}})});
            }),
            "Geodata filename already exists");
  EXPECT_EQ(server_.takeLog().size(), 0u);
  EXPECT_TRUE(stages().isEmpty());
}

TEST_F(ImportTest, FailedDownloadDropsTheStage) {
  // A sound source comes first in the list, so its download has to be discarded along with the
  // failed one.
  GeoDataInput broken{"broken.dat", GeoDataType::domain, server_.url("/empty").toStdString()};
  EXPECT_EQ(failureOf<FormatError>([&] { prepare({input("a.dat", {{"X", 1}}), broken}); }), "Geodata file is empty");
  EXPECT_TRUE(stages().isEmpty());
  EXPECT_TRUE(service_->activeImportStages().isEmpty());
}

TEST_F(ImportTest, CommitWithoutRowsLeavesEverythingAndCanBeSavedAgain) {
  const auto before = datContents();
  auto draft = prepare({input("mine.dat", {{"X", 2}})});
  // The index is made while preparing, so the stage already holds the complete pair before any
  // save.
  EXPECT_EQ(importStageFiles(), (QStringList{"mine.dat", "mine.json"}));

  // Returning normally is not enough: a commit that never ran the writer makes save fail and moves
  // the files back to the stage.
  GeoDataImportCommit skipsWriter = [](GeoDataRowWriter, const FilesTurn&) -> QCoro::Task<void> { co_return; };
  EXPECT_EQ(failureOf<StateError>([&] { run(draft->save(skipsWriter)); }), "Routing data metadata was not committed");
  EXPECT_EQ(datContents(), before);
  EXPECT_EQ(rows().size(), 2u);
  EXPECT_EQ(importStageFiles(), (QStringList{"mine.dat", "mine.json"}));

  // The transaction fails after the writer ran: its rows are gone with it.
  const auto failing = commitWith([] { throw StateError("caller's own write failed"); });
  EXPECT_EQ(failureOf<StateError>([&] { run(draft->save(failing)); }), "caller's own write failed");
  EXPECT_EQ(datContents(), before);
  EXPECT_EQ(rows().size(), 2u);
  EXPECT_EQ(importStageFiles(), (QStringList{"mine.dat", "mine.json"}));

  // The third save of the same draft succeeds because both failures returned its files to the
  // stage. The rule count of 2 comes from the single list X with two entries.
  run(draft->save(commitWith()));
  const auto saved = run(dao().searchRowByName("mine"));
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->installed);
  EXPECT_EQ(saved->ruleCount, 2);
  EXPECT_EQ(GeoDataService::readIndex(dat("mine.json")).ruleCount, 2);
  EXPECT_TRUE(stages().isEmpty());
  EXPECT_TRUE(service_->activeImportStages().isEmpty());

  run(draft->dispose());  // a saved draft needs nothing more
  EXPECT_TRUE(QFileInfo(dat("mine.dat")).isFile());
  EXPECT_EQ(failureOf<StateError>([&] { run(draft->save(commitWith())); }), "Routing data draft is unavailable");
}

TEST_F(ImportTest, WriterOutsideAPublishedDraftIsRefused) {
  auto draft = prepare({input("mine.dat", {{"X", 2}})});
  GeoDataRowWriter kept;
  // Keeps the writer beyond its save without calling it, which also makes that save fail.
  GeoDataImportCommit keepWriter = [&kept](GeoDataRowWriter writer, const FilesTurn&) -> QCoro::Task<void> {
    kept = writer;
    co_return;
  };
  EXPECT_THROW(run(draft->save(keepWriter)), StateError);
  // The transaction itself is valid here; the writer refuses because its draft is not published at
  // that moment.
  auto late = [&](Transaction& tx) -> QCoro::Task<void> { co_await kept(tx); };
  EXPECT_EQ(failureOf<StateError>([&] { run(database_->transaction(late)); }), "Routing data draft is not published");
  run(draft->dispose());
}

TEST_F(ImportTest, DisposeOfAPreparedDraft) {
  auto draft = prepare({input("mine.dat", {{"X", 2}})});
  ASSERT_EQ(stages().size(), 1);
  EXPECT_EQ(service_->activeImportStages().size(), 1);
  // Recovery leaves a live draft's stage alone.
  ensure(true);
  EXPECT_EQ(stages().size(), 1);
  run(draft->dispose());
  EXPECT_TRUE(stages().isEmpty());
  EXPECT_TRUE(service_->activeImportStages().isEmpty());
  // Disposing twice is allowed; only saving afterwards is an error.
  run(draft->dispose());
  EXPECT_EQ(failureOf<StateError>([&] { run(draft->save(commitWith())); }), "Routing data draft is unavailable");
  EXPECT_FALSE(QFileInfo::exists(dat("mine.dat")));
}

TEST_F(ImportTest, AddTrimsAndCanonicalises) {
  const QString url = serve("list.dat", geoListBytes({{"X", 3}}));
  // The name gains its ".dat" ending for the file, while the row keeps the bare "my list"; the
  // spaces around the address are dropped.
  run(service_->add(GeoDataInput{"my list", GeoDataType::ip, ("  " + url + " ").toStdString()}));
  const auto added = run(dao().searchRowByName("my list"));
  ASSERT_TRUE(added);
  EXPECT_EQ(added->url, url);
  EXPECT_EQ(added->type, "ip");
  EXPECT_EQ(added->ruleCount, 3);
  EXPECT_TRUE(QFileInfo(dat("my list.dat")).isFile());
  EXPECT_TRUE(stages().isEmpty());

  EXPECT_EQ(failureOf<FormatError>([&] {
              // Canonicalised, this is the same name as "my list", so it is refused despite its
              // different case and ending.
              run(service_->add(GeoDataInput{"My List.DAT", GeoDataType::ip, url.toStdString()}));
            }),
            "Geodata filename already exists");
  EXPECT_EQ(failureOf<FormatError>([&] {
              // "con" is a reserved device name on Windows.
              run(service_->add(GeoDataInput{"con.dat", GeoDataType::ip, url.toStdString()}));
            }),
            "Invalid custom Geodata filename");
  EXPECT_TRUE(stages().isEmpty());
}

TEST_F(ImportTest, DeleteCustomSource) {
  // addRow writes a row and no files, so the data and index files are written by hand.
  const std::int64_t id = addRow("mine");
  writeFile(dat("mine.dat"), "data");
  writeFile(dat("mine.json"), "index");
  const GeoDataData seen = *row(id);

  // The stored row moves on while the caller still holds `seen`. Deleting with that outdated copy
  // is refused and leaves both files alone; the copy that matches the stored row goes through.
  GeoDataData changed = seen;
  changed.url = QStringLiteral("https://example.test/other");
  run(dao().updateRow(changed));
  EXPECT_EQ(failureOf<StateError>([&] { run(service_->deleteGeoDat(seen)); }),
            "Routing data source changed before deletion");
  EXPECT_EQ(readFile(dat("mine.dat")), "data");
  EXPECT_EQ(readFile(dat("mine.json")), "index");

  run(service_->deleteGeoDat(changed));
  EXPECT_FALSE(row(id));
  EXPECT_FALSE(QFileInfo::exists(dat("mine.dat")));
  EXPECT_FALSE(QFileInfo::exists(dat("mine.json")));
  EXPECT_TRUE(stages().isEmpty());

  // Files already gone: just the row.
  const std::int64_t bare = addRow("bare");
  run(service_->deleteGeoDat(*row(bare)));
  EXPECT_FALSE(row(bare));

  // Row -1 is the geoip default, so its data file must still be there after the refusal.
  EXPECT_EQ(failureOf<StateError>([&] { run(service_->deleteGeoDat(*row(-1))); }),
            "Default routing data cannot be deleted");
  EXPECT_TRUE(QFileInfo(dat("geoip.dat")).isFile());
}

}  // namespace
}  // namespace tovik::test
