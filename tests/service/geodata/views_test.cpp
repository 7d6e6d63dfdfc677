// Published-source views and the dependency check before a connection.

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "geodata_fixture.h"
#include "geodata_server_fixture.h"
#include "support/wait_until.h"
#include "service/advanced/xray/geodata/geo_data_streams.h"

namespace tovik::test {
namespace {

// Checks what a reader of the published routing data gets to see: the list of sources, the pending
// ones, a single file, and the check that needed files are installed. Tests write files and rows,
// open a stream, and run the event loop until its signal has put a result into a local vector. A
// missing file is reported on its own entry in the list, so the other entries still arrive, while
// the single-file stream reports a damaged index through its failed signal. Stream objects must
// stay alive while results are awaited.
class ViewsTest : public GeoDataFixture {
 public:
  void SetUp() override {
    GeoDataFixture::SetUp();
    writeSmallAssets();
    ensure();
  }

  // Writes the data and a matching index, but no row. Callers add the row themselves, which lets
  // one test put files beside a row that is still pending.
  void writeCustom(const QString& name) {
    writeFile(dat(name + ".dat"), geoListBytes({{"X", 2}}));
    writeFile(dat(name + ".json"), R"({"codes":[{"code":"x","ruleCount":2}],"categoryCount":1,"ruleCount":2})");
  }

  // Runs the event loop until `done` holds.
  template <typename Done>
  void waitFor(Done done) {
    ASSERT_TRUE(waitUntil(done));
  }
};

TEST_F(ViewsTest, PublishedListShowsSizesAndFailures) {
  writeCustom("mine");
  addRow("mine");
  addRow("gone");
  addRow("waiting", false);
  auto stream = service_->watchPublished();
  std::vector<std::vector<GeoDataFile>> deliveries;
  QObject::connect(stream.get(), &GeoDataPublishedStream::updated,
                   [&](const std::vector<GeoDataFile>& files) { deliveries.push_back(files); });
  waitFor([&] { return !deliveries.empty(); });
  // This reference and the pointers in byName point into deliveries. They are used up before the
  // event loop runs again, because another delivery may move the vector's contents.
  const auto& files = deliveries.back();
  // Four entries are the two defaults, "mine" and "gone". The pending row "waiting" is left out.
  ASSERT_EQ(files.size(), 4u);
  std::map<QString, const GeoDataFile*> byName;
  for (const auto& file : files) byName[file.row.name] = &file;
  EXPECT_EQ(byName.at("mine")->size, QFileInfo(dat("mine.dat")).size());
  EXPECT_FALSE(byName.at("mine")->error);
  EXPECT_EQ(byName.at("geoip")->size, QFileInfo(dat("geoip.dat")).size());
  EXPECT_FALSE(byName.at("gone")->size);
  ASSERT_TRUE(byName.at("gone")->error);
  EXPECT_EQ(failureOf<FormatError>([&] { std::rethrow_exception(byName.at("gone")->error); }),
            "Routing data file is unavailable");
  // A default is referred to by its bare name and the code, a custom source by "ext:", its full
  // file name and the code.
  EXPECT_EQ(byName.at("geoip")->reference("cn"), "geoip:cn");
  EXPECT_EQ(byName.at("mine")->reference("cn"), "ext:mine.dat:cn");
  EXPECT_EQ(byName.at("mine")->sourceHost(), "example.test");

  // A new row is delivered again.
  const std::size_t seen = deliveries.size();
  // The files come before the row, since a row without them would be listed with an error.
  writeCustom("later");
  addRow("later");
  // Waits for the final state rather than the next signal, so an extra delivery with the old count
  // does no harm.
  waitFor([&] { return deliveries.size() > seen && deliveries.back().size() == 5; });
}

TEST_F(ViewsTest, PendingAndSingleFile) {
  addRow("waiting", false);
  auto pending = service_->watchPending();
  waitFor([&] { return pending->current().has_value(); });
  ASSERT_EQ(pending->current()->size(), 1u);
  EXPECT_EQ(pending->current()->front().name, "waiting");

  std::vector<std::optional<PublishedGeoData>> files;
  std::vector<std::string> failures;
  // Empties both result vectors, waits for the first answer of either kind and hands the stream
  // back, so the caller decides how long it lives.
  auto watchOne = [&](std::int64_t id) {
    files.clear();
    failures.clear();
    auto stream = service_->watchFile(id);
    QObject::connect(stream.get(), &GeoDataFileStream::updated,
                     [&](const std::optional<PublishedGeoData>& file) { files.push_back(file); });
    QObject::connect(stream.get(), &GeoDataFileStream::failed, [&](std::exception_ptr error) {
      failures.push_back(failureOf<std::exception>([&] { std::rethrow_exception(error); }));
    });
    waitFor([&] { return files.size() + failures.size() > 0; });
    return stream;
  };
  auto geosite = watchOne(-2);
  ASSERT_EQ(files.size(), 1u);
  ASSERT_TRUE(files[0]);
  EXPECT_EQ(files[0]->index.ruleCount, 4);
  EXPECT_EQ(files[0]->size, QFileInfo(dat("geosite.dat")).size());

  // The first row added gets id 1, as the defaults use negative ids. A pending row is delivered as
  // an empty value, not as a failure.
  auto waiting = watchOne(1);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_FALSE(files[0]);

  // This text parses as JSON but breaks the index rules, with no codes and a categoryCount of 1.
  // The next test covers text that does not parse.
  writeFile(dat("geoip.json"), R"({"codes":[],"categoryCount":1,"ruleCount":1})");
  auto broken = watchOne(-1);
  EXPECT_EQ(failures, std::vector<std::string>{"Invalid Geodata index"});
}

// A damaged index reads with the store's own message wherever it is shown, never the decoder's.
TEST_F(ViewsTest, AnIndexThatDoesNotParseFailsWithTheStoresMessage) {
  writeCustom("mine");
  const std::int64_t id = addRow("mine");
  // One input breaks off in the middle of an object, the other starts with bytes that are not
  // valid UTF-8.
  for (const QByteArray& damaged : {QByteArray(R"({"codes":[{"code":"x",)"), QByteArray("\xff\xfe not json")}) {
    writeFile(dat("mine.json"), damaged);
    EXPECT_EQ(failureOf<FormatError>([&] { GeoDataService::readIndex(dat("mine.json")); }), "Invalid Geodata index");
    std::vector<std::string> failures;
    auto stream = service_->watchFile(id);
    QObject::connect(stream.get(), &GeoDataFileStream::failed, [&](std::exception_ptr error) {
      failures.push_back(failureOf<std::exception>([&] { std::rethrow_exception(error); }));
    });
    waitFor([&] { return !failures.empty(); });
    EXPECT_EQ(failures, std::vector<std::string>{"Invalid Geodata index"});
  }
}

TEST_F(ViewsTest, SystemSourcesAreThePublishedDefaults) {
  addRow("mine");
  std::vector<std::int64_t> ids;
  for (const auto& r : run(service_->systemSources())) ids.push_back(r.id);
  // The custom row is left out, and the defaults come in ascending id order, -2 before -1.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{-2, -1}));
}

TEST_F(ViewsTest, DataClearingRefusesTrackedOperations) {
  run(service_->pauseForDataClear());
  auto work = []() -> QCoro::Task<int> { co_return 1; };
  EXPECT_EQ(failureOf<StateError>([&] { run(service_->tracker().track(work)); }), "Data clearing is in progress");
  // The file queue itself is never paused: clearing runs its work there.
  auto body = [](const FilesTurn&) -> QCoro::Task<int> { co_return 2; };
  EXPECT_EQ(run(service_->withFiles(body)), 2);
  service_->resumeAfterDataClear();
  EXPECT_EQ(run(service_->tracker().track(work)), 1);
}

TEST_F(ViewsTest, DependencyCheck) {
  writeCustom("mine");
  addRow("mine");
  addRow("gone");
  addRow("waiting", false);
  // The files of "waiting" exist on disk, yet the check must still refuse it because its row is
  // not installed. Names that match no row, such as "unknown.dat", pass without a complaint.
  writeCustom("waiting");
  const struct {
    QString key;
    const char* failure;
  } cases[] = {
      {"mine.dat", nullptr},
      {"unknown.dat", nullptr},
      {"../mine.dat", nullptr},
      {"gone.dat", "Routing data is not downloaded. Download it in Advanced > Xray > Routing data."},
      {"waiting.dat", "Routing data is not downloaded. Download it in Advanced > Xray > Routing data."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    try {
      // "mine.dat" goes in with each key, so the check must not stop at a name that is in order.
      // The turn on the file queue, normally handed out by withFiles, is made here directly.
      run(service_->requireDependencies({QStringLiteral("mine.dat"), c.key}, FilesTurn{}));
      EXPECT_EQ(c.failure, nullptr);
    } catch (const FileSystemError& error) {
      ASSERT_NE(c.failure, nullptr);
      EXPECT_EQ(error.message(), c.failure);
      EXPECT_EQ(error.path(), c.key.toStdString());
    }
  }
}

}  // namespace
}  // namespace tovik::test

namespace tovik::test {
namespace {

// Uses the server fixture because adding and updating a source downloads its file.
class StoreStreamsTest : public GeoDataServerFixture {
 public:
  void SetUp() override {
    GeoDataServerFixture::SetUp();
    if (IsSkipped()) return;
    writeSmallAssets();
    ensure();
  }
};

// An add writes its row while it holds the store's file queue; the streams, which read files on
// that queue, still deliver it, and the next change after it too.
TEST_F(StoreStreamsTest, StreamsFollowTheStoresOwnPublications) {
  auto published = service_->watchPublished();
  std::vector<std::size_t> listed;
  int failures = 0;
  QObject::connect(published.get(), &GeoDataPublishedStream::updated,
                   [&](const std::vector<GeoDataFile>& files) { listed.push_back(files.size()); });
  QObject::connect(published.get(), &GeoDataPublishedStream::failed, [&](std::exception_ptr) { ++failures; });
  ASSERT_TRUE(waitUntil([&] { return !listed.empty(); }));
  // The two defaults are listed at first. Adding "mine" makes three, and deleting it brings the
  // list back to two.
  EXPECT_EQ(listed.back(), 2u);

  run(service_->add(
      GeoDataInput{"mine.dat", GeoDataType::domain, serve("mine.dat", geoListBytes({{"x", 1}})).toStdString()}));
  ASSERT_TRUE(waitUntil([&] { return listed.back() == 3u; }));
  std::int64_t id = 0;
  for (const GeoDataData& r : rows()) {
    if (r.name == "mine") id = r.id;
  }
  std::vector<bool> present;
  auto single = service_->watchFile(id);
  QObject::connect(single.get(), &GeoDataFileStream::updated,
                   [&](const std::optional<PublishedGeoData>& file) { present.push_back(file.has_value()); });
  QObject::connect(single.get(), &GeoDataFileStream::failed, [&](std::exception_ptr) { ++failures; });
  ASSERT_TRUE(waitUntil([&] { return !present.empty(); }));
  EXPECT_TRUE(present.back());

  // The row is read afresh for each call, because the update changes it and the copy from before
  // would be out of date.
  run(service_->updateCustom(*row(id)));
  run(service_->deleteGeoDat(*row(id)));
  // The two streams deliver independently, so the wait covers both: the list without the row, and
  // an empty value for the deleted file.
  ASSERT_TRUE(waitUntil([&] { return listed.back() == 2u && !present.back(); }));
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace tovik::test
