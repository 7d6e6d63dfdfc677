/*
 * Checks the import path from pasted text or a picked file to stored rows. Text goes through
 * detection, which splits off subscription links, then through a preview that parses and validates
 * without storing, and then through a commit that writes the rows and schedules pings. The fixture
 * uses a real database and replaces the link parser, the core test and the ping scheduler with
 * recording stubs, so tests can see what was called and with what. The routing-data service
 * instance and the data-clearing pause are shared across the process, so they are reset before a
 * test ends.
 */
#include "service/servers/import/server_import_service.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/db/subscription_dao.h"
#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/servers/outbound/outbound_rows.h"
#include "../../shared/share_service/qr_fixtures.h"
#include "support/clear_secret_protector.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik::test {
namespace {

// The smallest outbound these tests need. Its tag comes back as the name of the stored row.
Json outbound(const std::string& tag) {
  return Json{{"protocol", "vless"}, {"tag", tag}, {"settings", Json::object()}};
}

// The name is pasted in without escaping, so it must not hold quotes or backslashes. The line
// breaks and indents let a test prove that the document is stored exactly as written.
std::string rawDocument(const std::string& name) {
  return "{\n  \"name\": \"" + name + "\",\n  \"inbounds\": [],\n  \"outbounds\": [{\"protocol\": \"freedom\"}]\n}";
}

class ServerImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setSecretProtector(std::make_shared<ClearSecretProtector>());
    db_ = AppDatabase::createForFile(dir_.file(QStringLiteral("db.sqlite")));
    // A real routing-data store: raw documents are tested by the core on its file queue.
    GeoDataService::Dependencies geo;
    const QString dat = dir_.file(QStringLiteral("dat"));
    geo.datDir = [dat] { return dat; };
    // The routing-data service receives the database through a callback that returns a reference,
    // so the database must stay open for as long as that service is in use.
    AppDatabase* database = db_.get();
    geo.database = [database]() -> AppDatabase& { return *database; };
    routingData_ = std::make_shared<GeoDataService>(geo);
    GeoDataService::setInstance(routingData_);
  }
  // Undoes SetUp in reverse: the shared instance is cleared and the fixture's reference dropped
  // before the database they use is closed. The null check covers a SetUp that stopped before
  // creating it.
  void TearDown() override {
    GeoDataService::setInstance(nullptr);
    routingData_.reset();
    if (db_) runTask(db_->close());
  }
  std::shared_ptr<GeoDataService> routingData_;

  // Builds an importer whose stubs write into this fixture, so it must not outlive the test. The
  // row writer is left at its default, so commits reach the real database.
  ServerImportService service() {
    ServerImportService::Dependencies deps;
    deps.database = db_.get();
    deps.parseShareText = [this](std::string text) -> QCoro::Task<std::vector<CoreConfigCompanion>> {
      parsed_.push_back(text);
      std::vector<CoreConfigCompanion> rows;
      for (const QString& line : QString::fromStdString(text).split(QLatin1Char('\n'))) {
        // A stand-in converter: "vless://<tag>" gives one server, every other line is skipped.
        if (line.startsWith(QStringLiteral("vless://")))
          rows.push_back(outboundCompanion(outbound(line.mid(8).toStdString())));
      }
      co_return rows;
    };
    deps.testXray = [this](std::string text) -> QCoro::Task<std::string> {
      tested_.push_back(text);
      // An empty answer means that the core accepts the text; anything else is its reason for
      // refusing. A test can change the answer between calls, since it is read on each run.
      std::string answer = coreAnswer_;
      co_return answer;
    };
    deps.prepareAssets = [](std::vector<GeoDataInput>) -> QCoro::Task<std::shared_ptr<GeoDataImport>> {
      // A null import stands for no staged routing data.
      std::shared_ptr<GeoDataImport> none;
      co_return none;
    };
    // Runs the body at once instead of queueing it. The function object is a coroutine parameter,
    // so it stays alive until the awaited body has finished.
    deps.withFiles = [](std::function<QCoro::Task<void>()> body) -> QCoro::Task<void> { co_await body(); };
    deps.schedulePings = [this](std::vector<std::int64_t> ids) { pinged_.push_back(std::move(ids)); };
    return ServerImportService(std::move(deps));
  }

  // Subscription id 0 selects the rows that belong to no subscription, which is where commits put
  // imported servers.
  std::vector<CoreConfigData> storedRows() {
    CoreConfigDao dao(*db_);
    return runTask(dao.allRowsBySubId(0));
  }

  TempDir dir_;
  std::unique_ptr<AppDatabase> db_;
  // Each entry in these three lists is one call, so their sizes show how often a stub ran as well
  // as what it was given.
  std::vector<std::string> parsed_;
  std::vector<std::string> tested_;
  std::vector<std::vector<std::int64_t>> pinged_;
  std::string coreAnswer_;
};

TEST(ServerImportDetect, SeparatesSubscriptionLinksFromOtherLines) {
  // Only the first and last https links count as subscriptions. Plain http and an address with a
  // user part stay among the local lines, which keep their input order. The carriage return must
  // not end up in the name, and a link without a fragment gets an empty name.
  const ServerImportDetection detection = ServerImportService::detect(
      QStringLiteral("vless://a\nhttps://sub.example.com/path#My%20Sub\r\nvmess://b\n"
                     "http://plain.example.com/s\nhttps://user@host.example.com/s\nhttps://bare.example.com/x"));
  ASSERT_EQ(detection.subscriptions.size(), 2u);
  EXPECT_EQ(detection.subscriptions[0].name, QStringLiteral("My Sub"));
  EXPECT_EQ(detection.subscriptions[0].url, QStringLiteral("https://sub.example.com/path"));
  EXPECT_EQ(detection.subscriptions[1].name, QString());
  EXPECT_EQ(detection.localText(),
            QStringLiteral("vless://a\nvmess://b\nhttp://plain.example.com/s\nhttps://user@host.example.com/s"));
}

TEST(ServerImportDetect, SubscriptionNamesAreReadDecodedAndMayHoldBlanks) {
  struct Case {
    QString line;
    QString name;
    QString url;
  };
  // The same eight bytes that the first case spells in percent form, so the decoded name can be
  // compared directly.
  const QString germany = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
  // The name is everything after the first #, so "Frankfurt #2" keeps its second one. Valid
  // percent codes in the name are decoded, while broken ones such as "%zz", "%4" or a final "%"
  // stay as typed. The address keeps its own codes, so "a%2Fb" is unchanged. Blanks around the
  // line are dropped, and an empty fragment gives an empty name.
  const std::vector<Case> cases = {
      {QStringLiteral("https://sub.example.com/s#%F0%9F%87%A9%F0%9F%87%AA%20Berlin"),
       germany + QStringLiteral(" Berlin"), QStringLiteral("https://sub.example.com/s")},
      {QStringLiteral("https://sub.example.com/s?token=a%2Fb#My Sub"), QStringLiteral("My Sub"),
       QStringLiteral("https://sub.example.com/s?token=a%2Fb")},
      {QStringLiteral("https://sub.example.com/s#") + germany + QStringLiteral(" Frankfurt #2"),
       germany + QStringLiteral(" Frankfurt #2"), QStringLiteral("https://sub.example.com/s")},
      {QStringLiteral("  https://sub.example.com:8443/s#100%  "), QStringLiteral("100%"),
       QStringLiteral("https://sub.example.com:8443/s")},
      {QStringLiteral("https://sub.example.com/s#50%off %zz %4"), QStringLiteral("50%off %zz %4"),
       QStringLiteral("https://sub.example.com/s")},
      {QStringLiteral("https://sub.example.com/s#"), QString(), QStringLiteral("https://sub.example.com/s")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    const ServerImportDetection detection = ServerImportService::detect(c.line);
    ASSERT_EQ(detection.subscriptions.size(), 1u);
    EXPECT_TRUE(detection.lines.empty());
    EXPECT_EQ(detection.subscriptions[0].name, c.name);
    EXPECT_EQ(detection.subscriptions[0].url, c.url);
  }
  // A blank in the address itself still makes no subscription link.
  const ServerImportDetection spaced = ServerImportService::detect(QStringLiteral("https://sub.example.com/a b#Name"));
  EXPECT_TRUE(spaced.subscriptions.empty());
  EXPECT_EQ(spaced.lines.size(), 1u);
}

TEST(ServerImportDetect, JsonTextStaysOneLineAndSizeRuleHolds) {
  // The link at the end makes this invalid JSON as a whole, yet the text must stay in one piece
  // with its leading blanks, and the link inside must not be taken for a subscription.
  const QString json = QStringLiteral("  {\n\"outbounds\": [\n]\n}\nhttps://sub.example.com/s");
  const ServerImportDetection detection = ServerImportService::detect(json);
  EXPECT_TRUE(detection.subscriptions.empty());
  ASSERT_EQ(detection.lines.size(), 1u);
  EXPECT_EQ(detection.lines[0].text, json);

  // Empty text, blanks alone and one byte over 16 MiB (16,777,217) share one message. Exactly
  // 16,777,216 bytes is still accepted below.
  for (const QString& bad : {QString(), QStringLiteral(" \n\t "), QString(16 * 1024 * 1024 + 1, QLatin1Char('a'))}) {
    try {
      ServerImportService::detect(bad);
      ADD_FAILURE() << "accepted " << bad.size() << " characters";
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), "Invalid import size");
    }
  }
  EXPECT_NO_THROW(ServerImportService::detect(QString(16 * 1024 * 1024, QLatin1Char('a'))));
  // Two bytes of UTF-8 per character: the limit counts bytes.
  EXPECT_THROW(ServerImportService::detect(QString(8 * 1024 * 1024 + 1, QChar(0x00E9))), FormatError);
}

TEST_F(ServerImportTest, ShareTextPreviewSkipsBadLinesAndCommitPingsServersOnly) {
  ServerImportService importer = service();
  const ServerImportDetection detection =
      ServerImportService::detect(QStringLiteral("vless://one\nnot a link\nvless://two\nvless://three"));
  const ServerImportPreview preview = runTask(importer.previewDetection(detection));
  ASSERT_EQ(preview.servers.size(), 3u);
  // The local lines go to the parser together in one call, and the parser drops the bad one.
  EXPECT_EQ(parsed_.size(), 1u);
  EXPECT_TRUE(storedRows().empty()) << "a preview stores nothing";

  // The preview is a plain value, so a raw configuration can be added to a copy to commit both
  // kinds at once.
  ServerImportPreview withRaw = preview;
  withRaw.raw.push_back(ImportedRawConfiguration{"Raw one", rawDocument("Raw one")});
  const ServerImportResult result = runTask(importer.commit(withRaw));
  EXPECT_EQ(result.serverCount, 3);
  EXPECT_EQ(result.rawCount, 1);
  EXPECT_FALSE(result.subscriptionId.has_value());

  const std::vector<CoreConfigData> rows = storedRows();
  // Servers come first and the raw configuration last, so index 3 is the raw row in the checks
  // below.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].name, QStringLiteral("one"));
  EXPECT_EQ(rows[3].type, QStringLiteral("raw"));
  EXPECT_EQ(rows[3].delay, 9000);
  // The column holds the document in Base64. Decoding it must give back the same text, line breaks
  // and spacing included, not a reformatted version.
  EXPECT_EQ(QByteArray::fromBase64(rows[3].data->toLatin1()).toStdString(), rawDocument("Raw one"));
  ASSERT_EQ(pinged_.size(), 1u);
  // One call covers the whole commit. The raw row's id is left out, as raw configurations are not
  // pinged.
  EXPECT_EQ(pinged_[0], (std::vector<std::int64_t>{rows[0].id, rows[1].id, rows[2].id}));
}

TEST_F(ServerImportTest, ManualOutboundsPreviewChecksShapeAndCore) {
  ServerImportService importer = service();
  // A root that is no object, a missing key, an empty array and a value of the wrong type all end
  // in the same message, and its path names the outbounds key even where that key is absent.
  for (const char* bad : {"[]", "{}", "{\"outbounds\": []}", "{\"outbounds\": {}}"}) {
    try {
      runTask(importer.preview(QString::fromUtf8(bad)));
      ADD_FAILURE() << bad;
    } catch (const JsonDiagnostic& e) {
      EXPECT_EQ(e.message(), "A non-empty outbounds array is required") << bad;
      ASSERT_TRUE(e.path().has_value());
      EXPECT_EQ(*e.path(), (JsonPath{std::string("outbounds")}));
    }
  }
  // Text that can't be parsed fails as a format error, as it has no structure to check yet.
  EXPECT_THROW(runTask(importer.preview(QStringLiteral("{\"outbounds\": ["))), FormatError);

  const QString text =
      QStringLiteral("{\"outbounds\": [{\"protocol\": \"vless\", \"name\": \"Alpha\"}, {\"protocol\": \"trojan\"}]}");
  // The same text is previewed twice, first refused and then accepted by the core, so the answer
  // alone decides the outcome.
  coreAnswer_ = "bad outbound";
  try {
    runTask(importer.preview(text));
    ADD_FAILURE() << "core refusal passed";
  } catch (const AppFailure& e) {
    EXPECT_EQ(e.category(), FailureCategory::configuration);
    EXPECT_EQ(e.code(), "xrayValidation");
  }
  coreAnswer_.clear();
  const ServerImportPreview preview = runTask(importer.preview(text));
  ASSERT_EQ(preview.servers.size(), 2u);
  EXPECT_EQ(preview.servers[0].name.value(), QStringLiteral("Alpha"));
  // This entry has no name of its own, so its protocol is used.
  EXPECT_EQ(preview.servers[1].name.value(), QStringLiteral("trojan"));
  EXPECT_TRUE(parsed_.empty()) << "typed JSON never reaches the share-link reader";
}

TEST_F(ServerImportTest, RawConfigurationDocumentNameLimit) {
  ServerImportService importer = service();
  // The longest accepted name. One more character is refused below with code "name", which pins
  // the limit at exactly 32.
  const std::string name32(32, 'n');
  const ServerImportPreview ok =
      runTask(importer.previewDetection(ServerImportService::detect(QString::fromStdString(rawDocument(name32)))));
  ASSERT_EQ(ok.raw.size(), 1u);
  EXPECT_EQ(ok.raw[0].name, name32);
  EXPECT_TRUE(ok.servers.empty());
  EXPECT_EQ(tested_.size(), 1u) << "validated by the core at preview";

  try {
    runTask(importer.previewDetection(ServerImportService::detect(QString::fromStdString(rawDocument(name32 + "x")))));
    ADD_FAILURE() << "33 characters accepted";
  } catch (const AppFailure& e) {
    EXPECT_EQ(e.category(), FailureCategory::input);
    EXPECT_EQ(e.code(), "name");
  }
  // A name of one blank is refused as a format error, unlike the overlong name, which is an
  // AppFailure with its own code.
  EXPECT_THROW(
      runTask(importer.previewDetection(ServerImportService::detect(QString::fromStdString(rawDocument(" "))))),
      FormatError);

  // The name is fine here, so the refusal comes from the core test during the preview.
  coreAnswer_ = "no";
  EXPECT_THROW(
      runTask(importer.previewDetection(ServerImportService::detect(QString::fromStdString(rawDocument("r"))))),
      AppFailure);
  EXPECT_TRUE(storedRows().empty());
}

TEST_F(ServerImportTest, CommitFailures) {
  ServerImportService importer = service();
  try {
    runTask(importer.commit(ServerImportPreview{}));
    ADD_FAILURE() << "empty preview committed";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.message(), "No usable servers");
  }

  ServerImportService::Dependencies deps;
  deps.database = db_.get();
  // Stores nothing and returns a single id whatever it was given. For two rows it reports a count
  // of 2 with one id, and the importer must notice the mismatch instead of reporting success.
  deps.writeRows = [](SqlExecutor&, std::vector<CoreConfigCompanion> rows) -> QCoro::Task<ConfigWriteResult> {
    ConfigWriteResult short_{static_cast<std::int64_t>(rows.size()), {1}};
    co_return short_;
  };
  deps.schedulePings = [this](std::vector<std::int64_t> ids) { pinged_.push_back(std::move(ids)); };
  ServerImportService lossy(std::move(deps));
  ServerImportPreview two;
  two.servers = {outboundCompanion(outbound("a")), outboundCompanion(outbound("b"))};
  try {
    runTask(lossy.commit(two));
    ADD_FAILURE() << "short write reported as success";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Incomplete asset write");
  }
  // Pings are scheduled only after a successful commit, so neither failure above may leave an
  // entry.
  EXPECT_TRUE(pinged_.empty());

  // Four raw configurations break the storage rule: nothing of the commit stays.
  ServerImportPreview tooMany;
  // A server that would be fine by itself. It must vanish with the refused raw configurations,
  // which shows that both kinds share one transaction.
  tooMany.servers = {outboundCompanion(outbound("kept?"))};
  for (int i = 0; i < 4; ++i)
    tooMany.raw.push_back(ImportedRawConfiguration{"r" + std::to_string(i), rawDocument("r")});
  EXPECT_ANY_THROW(runTask(importer.commit(tooMany)));
  EXPECT_TRUE(storedRows().empty());
  // Reuses the preview that the lossy importer failed on, now with the real writer: a failed
  // commit neither spoils the preview nor blocks the importer.
  EXPECT_EQ(runTask(importer.commit(two)).serverCount, 2) << "the next commit works";
}

TEST_F(ServerImportTest, DataClearingRefusesAndResumes) {
  ServerImportService importer = service();
  ServerImportPreview one;
  one.servers = {outboundCompanion(outbound("a"))};
  // The pause is static, so it also stops an importer created before it. It must be lifted within
  // the test, because rebuilding the fixture doesn't reset it.
  runTask(ServerImportService::pauseForDataClear());
  try {
    runTask(importer.commit(one));
    ADD_FAILURE() << "commit ran during data clearing";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "Data clearing is in progress");
  }
  ServerImportService::resumeAfterDataClear();
  EXPECT_EQ(runTask(importer.commit(one)).serverCount, 1);
}

TEST_F(ServerImportTest, SubscriptionLinksAreAddedOrRefreshedAndFailuresRecorded) {
  SubscriptionService::Dependencies subDeps;
  subDeps.database = db_.get();
  std::vector<QString> loaded;
  // Gives two servers for any address, except those containing "broken", where it throws. The
  // exception surfaces when the task is awaited and must not stop the links after it.
  subDeps.load = [&loaded](SubscriptionInput input) -> QCoro::Task<SubscriptionLoadResult> {
    loaded.push_back(input.url);
    if (input.url.contains(QStringLiteral("broken"))) throw std::runtime_error("loader crashed");
    SubscriptionLoadResult result;
    result.rows = {outboundCompanion(outbound("s1")), outboundCompanion(outbound("s2"))};
    co_return result;
  };
  subDeps.schedulePing = [](std::int64_t) {};
  subDeps.now = [] { return QDateTime::currentDateTime(); };
  SubscriptionService subscriptions(subDeps);

  SubscriptionDao dao(*db_);
  // Stored beforehand with another name than the link will carry, so only the address can match
  // it.
  const std::int64_t known = runTask(dao.insertRow(SubscriptionCompanion::insert(
      QStringLiteral("Known"), QStringLiteral("https://known.example.com/s"), QDateTime::currentDateTime())));
  ServerImportService::Dependencies deps;
  deps.database = db_.get();
  // The importer holds a plain pointer, so the subscription service has to outlive it.
  deps.subscriptions = &subscriptions;
  ServerImportService importer(std::move(deps));

  const ServerImportDetection detection = ServerImportService::detect(QStringLiteral(
      "https://new.example.com/s\nhttps://broken.example.com/s#Broken\nhttps://known.example.com/s#Again"));
  const std::vector<ServerSubscriptionImport> results = runTask(importer.importSubscriptions(detection.subscriptions));
  ASSERT_EQ(results.size(), 3u);
  // This link carries no name, so the host is used.
  EXPECT_EQ(results[0].name, QStringLiteral("new.example.com"));
  EXPECT_EQ(results[0].result.result, SubscriptionUpdateResult::success);
  EXPECT_EQ(results[0].result.count, 2);
  EXPECT_EQ(results[1].name, QStringLiteral("Broken"));
  EXPECT_NE(results[1].result.result, SubscriptionUpdateResult::success);
  // No subscription was kept for the failed link, so there is no id to report. It still has a
  // result in its own position, and the next link is processed.
  EXPECT_EQ(results[1].result.subscriptionId, 0);
  EXPECT_EQ(results[2].result.subscriptionId, known) << "a known address is refreshed, not added again";
  EXPECT_EQ(results[2].result.result, SubscriptionUpdateResult::success);

  const std::vector<SubscriptionData> stored = runTask(dao.allRows());
  // Known and the new one. The broken link left no row, and the known address was not stored a
  // second time.
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].name, QStringLiteral("new.example.com"));
  EXPECT_EQ(stored[1].url, QStringLiteral("https://new.example.com/s"));

  // A name with a flag and a blank is stored as the user reads it.
  const QString flagged = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Berlin");
  // The flag is percent-encoded here while the blank is typed as it is, so decoding has to cope
  // with both in one name.
  const std::vector<ServerSubscriptionImport> named = runTask(importer.importSubscriptions(
      ServerImportService::detect(QStringLiteral("https://flag.example.com/s#%F0%9F%87%A9%F0%9F%87%AA Berlin"))
          .subscriptions));
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].name, flagged);
  // Must hold before the lookup below: a failed import reports id 0, and reading the name of a row
  // that isn't there would be invalid.
  ASSERT_EQ(named[0].result.result, SubscriptionUpdateResult::success);
  EXPECT_EQ(runTask(dao.searchRow(named[0].result.subscriptionId))->name, flagged);
}

TEST(ServerImportFiles, PickedFilesGiveTextOrClearFailures) {
  TempDir dir;
  const QString link = QStringLiteral("vless://id@127.0.0.1:443#Home");
  // The capital extension checks that image files are recognized whatever the case of their
  // suffix.
  const QString png = dir.file(QStringLiteral("code.PNG"));
  ASSERT_TRUE(writeQrPng(link, png));
  EXPECT_EQ(runTask(ServerImportService::readPickedFile(png)), link);
  const QString jpeg = dir.file(QStringLiteral("code.jpeg"));
  // JPEG compression alters the pixels, and the code must still be readable.
  ASSERT_TRUE(convertImage(png, jpeg, "JPEG"));
  EXPECT_EQ(runTask(ServerImportService::readPickedFile(jpeg)), link);

  // A valid image without a code, which separates "nothing found" from "cannot be read".
  QImage blank(120, 120, QImage::Format_RGB32);
  blank.fill(Qt::white);
  ASSERT_TRUE(blank.save(dir.file(QStringLiteral("blank.webp")), "WEBP"));
  QFile text(dir.file(QStringLiteral("servers.txt")));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("vless://a\nvless://b");
  // Closing flushes the buffered text to disk before the service opens the same path.
  text.close();
  EXPECT_EQ(runTask(ServerImportService::readPickedFile(text.fileName())), QStringLiteral("vless://a\nvless://b"));
  QFile broken(dir.file(QStringLiteral("broken.conf")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // The bytes FF and FE never occur in UTF-8, so the text must be refused rather than read with
  // replacement characters.
  broken.write("vless://\xff\xfe");
  broken.close();
  QFile large(dir.file(QStringLiteral("large.json")));
  ASSERT_TRUE(large.open(QIODevice::WriteOnly));
  large.close();
  // One byte over 16 MiB, the same limit that detection applies to pasted text.
  ASSERT_TRUE(padFile(large.fileName(), 16 * 1024 * 1024 + 1));

  // An empty path and a missing file give the same message; the other three each name their own
  // cause.
  const std::vector<std::pair<QString, std::string>> failures = {
      {QString(), "Cannot read selected file"},
      {dir.file(QStringLiteral("blank.webp")), "No QR code recognized"},
      {large.fileName(), "Invalid import size"},
      {broken.fileName(), "Invalid UTF-8 text"},
      {dir.file(QStringLiteral("missing.txt")), "Cannot read selected file"},
  };
  for (const auto& [path, message] : failures) {
    try {
      runTask(ServerImportService::readPickedFile(path));
      ADD_FAILURE() << path.toStdString();
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), message) << path.toStdString();
    }
  }
}

// A named pipe picked as a file must not be opened: opening one waits for a writer, and reading
// it waits for the writer to finish, either of which would hold the UI thread.
TEST(ServerImportFiles, PickedPipeIsRefusedWithoutOpeningIt) {
  TempDir dir;
  const QString pipe = dir.file(QStringLiteral("servers.json"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  // A writer that delivers a valid text once the pipe is opened for reading, so that a reader
  // that does open it gets an answer instead of waiting forever.
  std::thread writer([path = QFile::encodeName(pipe)] {
    const int fd = ::open(path.constData(), O_WRONLY);
    if (fd < 0) return;
    const char text[] = "vless://a";
    // Leaves out the terminating zero, so a reader would get just the nine characters.
    [[maybe_unused]] const auto written = ::write(fd, text, sizeof text - 1);
    ::close(fd);
  });
  std::string message;
  try {
    const QString text = runTask(ServerImportService::readPickedFile(pipe));
    // The prefix keeps text that was read from ever matching the expected error.
    message = "read: " + text.toStdString();
  } catch (const FormatError& e) {
    message = e.message();
  }
  // Release the writer if the pipe was never opened for reading.
  const int release = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
  // A non-blocking open for reading succeeds without a writer and lets the waiting writer go on.
  // The descriptor is closed only after the join, because writing to a pipe with no reader raises
  // SIGPIPE, which ends the process by default.
  writer.join();
  if (release >= 0) ::close(release);
  EXPECT_EQ(message, "Cannot read selected file");
}

}  // namespace
}  // namespace tovik::test
