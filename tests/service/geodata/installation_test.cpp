// Installation of the default routing data and recovery of interrupted work.

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "geodata_fixture.h"

namespace tovik::test {
namespace {

// Runs the installation check against a folder and database arranged by the test, then compares
// the files, the stored rows and the index files with each other. Small source assets are written
// first, ensure() performs the check, and readIndex() shows which assets an index was built from.
// The table test swaps in different assets between arranging a case and checking it, so a category
// count tells whether files were copied again. The default rows have the fixed ids -1 and -2,
// while custom rows are numbered from 1.
const QStringList kDefaultFiles{"geoip.dat", "geoip.json", "geosite.dat", "geosite.json", "timestamp.txt"};

class InstallationTest : public GeoDataFixture {
 public:
  void SetUp() override {
    GeoDataFixture::SetUp();
    // Assets are the source of an installation. ensure() is left to the tests, so they can arrange
    // files and rows before or after a first check.
    writeSmallAssets();
  }

  // The rows of the defaults agree with the index files in the folder.
  void expectDefaultsAgreeWithIndexes() {
    // The expected counts are read from the index on disk, not written here, so the helper holds
    // for the old assets as well as the new ones.
    for (const auto& [id, name] : {std::pair<std::int64_t, QString>{-1, "geoip"}, {-2, "geosite"}}) {
      const auto stored = row(id);
      // A missing row ends this helper, not the calling test, and keeps the dereferences below
      // from touching an empty optional.
      ASSERT_TRUE(stored) << name.toStdString();
      EXPECT_TRUE(stored->installed);
      const XrayGeoList index = GeoDataService::readIndex(dat(name + ".json"));
      EXPECT_EQ(stored->categoryCount, index.categoryCount);
      EXPECT_EQ(stored->ruleCount, index.ruleCount);
    }
  }

  // Files of a custom source in the folder.
  void writeCustomFiles(const QString& name) {
    // The hand-written index agrees with the data: one list with one rule, its code in lower case.
    writeFile(dat(name + ".dat"), geoListBytes({{"X", 1}}));
    writeFile(dat(name + ".json"), R"({"codes":[{"code":"x","ruleCount":1}],"categoryCount":1,"ruleCount":1})");
  }
};

TEST_F(InstallationTest, FreshFolderGetsTheDefaults) {
  ensure();
  EXPECT_EQ(datNames(), kDefaultFiles);
  const auto all = rows();
  ASSERT_EQ(all.size(), 2u);
  const auto geoip = row(-1);
  const auto geosite = row(-2);
  // Both optionals are dereferenced below, so the test has to stop here if a row is missing.
  ASSERT_TRUE(geoip && geosite);
  EXPECT_EQ(geoip->name, "geoip");
  EXPECT_EQ(geoip->type, "ip");
  EXPECT_EQ(geoip->url, "https://github.com/v2fly/geoip/releases/latest/download/geoip.dat");
  EXPECT_EQ(geosite->name, "geosite");
  EXPECT_EQ(geosite->type, "domain");
  EXPECT_EQ(geoip->timestamp.toSecsSinceEpoch(), 1700000000);
  EXPECT_EQ(geoip->categoryCount, 2);
  EXPECT_EQ(geoip->ruleCount, 5);
  EXPECT_EQ(geosite->ruleCount, 4);
  // Checks the counts of both defaults against their files, including geosite's category count,
  // which is not compared above.
  expectDefaultsAgreeWithIndexes();
  // The index was rewritten in its compact form.
  EXPECT_EQ(readFile(dat("geosite.json")),
            R"({"codes":[{"code":"cn","ruleCount":4}],"categoryCount":1,"ruleCount":4})");
  EXPECT_TRUE(stages().isEmpty());
  EXPECT_TRUE(service_->ensured());
}

TEST_F(InstallationTest, DecisionTable) {
  // One starting state and its expected outcome. arrange runs on a freshly opened fixture with the
  // old assets; reset is handed to the check that follows.
  struct Case {
    const char* what;
    std::function<void(InstallationTest&)> arrange;
    bool reset;
    QStringList expectedFiles;
    std::vector<std::int64_t> expectedRowIds;
    // Seen through geoip's category count: 3 after a copy of the new assets, 2 if the old files
    // stayed.
    bool assetsCopied;
  };
  const Case cases[] = {
      {"defaults present and published: nothing happens",
       [](InstallationTest& t) {
         // The first custom row gets id 1, beside -1 and -2.
         t.ensure();
         t.writeCustomFiles("mine");
         t.addRow("mine");
       },
       false,
       kDefaultFiles + QStringList{"mine.dat", "mine.json"},
       {-1, -2, 1},
       false},
      {"defaults present, rows missing: republished from the present files",
       [](InstallationTest& t) {
         t.ensure();
         t.writeCustomFiles("mine");
         // No row is added for "mine", yet its files are expected to stay: without a reset, a
         // missing row does not condemn custom files.
         run(t.dao().deleteRow(-1));
         run(t.dao().deleteRow(-2));
       },
       false,
       kDefaultFiles + QStringList{"mine.dat", "mine.json"},
       {-1, -2},
       false},
      {"defaults present, rows missing, an index invalid: assets over the defaults, custom kept",
       [](InstallationTest& t) {
         t.ensure();
         t.writeCustomFiles("mine");
         // Valid JSON, but without the two counts. Only geosite is damaged, yet geoip is also
         // expected to count 3, so the defaults are replaced together.
         writeFile(t.dat("geosite.json"), R"({"codes":[]})");
         run(t.dao().deleteRow(-2));
       },
       false,
       kDefaultFiles + QStringList{"mine.dat", "mine.json"},
       {-1, -2},
       true},
      {"defaults present and published, an index that does not parse: assets over the defaults, custom kept",
       [](InstallationTest& t) {
         t.ensure();
         t.writeCustomFiles("mine");
         t.addRow("mine");
         // The JSON stops in the middle and no row is missing, so the unreadable file alone has to
         // trigger the copy.
         writeFile(t.dat("geoip.json"), R"({"codes":[{"code":"cn",)");
       },
       false,
       kDefaultFiles + QStringList{"mine.dat", "mine.json"},
       {-1, -2, 1},
       true},
      {"defaults present and published, an index that does not validate: assets over the defaults",
       [](InstallationTest& t) {
         t.ensure();
         // Parses and has its fields, but claims one category where the list is empty.
         writeFile(t.dat("geosite.json"), R"({"codes":[],"categoryCount":1,"ruleCount":1})");
       },
       false,
       kDefaultFiles,
       {-1, -2},
       true},
      {"a default file missing: assets installed without replacing",
       [](InstallationTest& t) {
         t.ensure();
         t.writeCustomFiles("mine");
         QFile::remove(t.dat("geoip.json"));
       },
       false,
       kDefaultFiles + QStringList{"mine.dat", "mine.json"},
       {-1, -2},
       true},
      {"folder deleted while rows are published: every published row cleared",
       [](InstallationTest& t) {
         t.ensure();
         t.writeCustomFiles("mine");
         t.addRow("mine");
         // "mine" gets id 1 and "pending" id 2. Clearing the published rows drops 1 and keeps 2,
         // because a pending row promises no files.
         t.addRow("pending", false);
         QDir(t.datDir()).removeRecursively();
       },
       false,
       kDefaultFiles,
       {-1, -2, 2},
       true},
      {"folder empty while rows say installed: everything replaced",
       [](InstallationTest& t) {
         t.ensure();
         t.addRow("mine");
         // The folder itself stays. The row of "mine" says installed with no files behind it, so
         // id 1 is expected to go.
         for (const QString& name : t.datNames()) QFile::remove(t.dat(name));
       },
       false,
       kDefaultFiles,
       {-1, -2},
       true},
      {"new database with leftover custom files: leftovers removed",
       [](InstallationTest& t) {
         t.ensure();
         t.writeCustomFiles("leftover");
         // Empty rows together with reset make the custom files leftovers; compare the case above
         // that deletes just the default rows and keeps them.
         run(t.dao().clear());
       },
       true,
       kDefaultFiles,
       {-1, -2},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reopening keeps cases apart: custom ids start at 1 again and no earlier files remain.
    close();
    open();
    writeSmallAssets();
    c.arrange(*this);
    // New assets, so that a copy of them shows: three categories where the old ones had two.
    writeFile(asset("geoip.dat"), geoListBytes({{"CN", 3}, {"PRIVATE", 2}, {"US", 1}}));
    // The new service has made no check yet, so the call below goes through the full decision
    // instead of relying on the one made in arrange.
    restartService();
    ensure(c.reset);
    QStringList expected = c.expectedFiles;
    // Appending put "mine.dat" after "timestamp.txt"; sorting restores the order in which
    // datNames() lists them.
    expected.sort();
    EXPECT_EQ(datNames(), expected);
    std::vector<std::int64_t> ids;
    for (const auto& r : rows()) ids.push_back(r.id);
    std::sort(ids.begin(), ids.end());
    auto expectedIds = c.expectedRowIds;
    std::sort(expectedIds.begin(), expectedIds.end());
    EXPECT_EQ(ids, expectedIds);
    // The row and the index are checked separately, so a copy that updates one without the other
    // fails.
    EXPECT_EQ(row(-1)->categoryCount, c.assetsCopied ? 3 : 2);
    EXPECT_EQ(GeoDataService::readIndex(dat("geoip.json")).categoryCount, c.assetsCopied ? 3 : 2);
    expectDefaultsAgreeWithIndexes();
    EXPECT_TRUE(stages().isEmpty()) << stages().join(',').toStdString();
  }
}

}  // namespace
}  // namespace tovik::test
