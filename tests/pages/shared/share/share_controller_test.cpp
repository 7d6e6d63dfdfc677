// The share page's state holder over a real database file, with the recording window port; the
// QR and outbound encoders stand in, so that a test orders their answers.

#include "pages/shared/share/share_controller.h"

#include <gtest/gtest.h>

#include <QCoroTimer>

#include "core/async/completion.h"
#include "l10n/app_locale.h"
#include "core/db/app_database.h"
#include "core/errors/errors.h"
#include "l10n/lookup_app_localizations.h"
#include "core/interfaces/secret_protector.h"
#include "support/recording_page_ui.h"
#include "support/run_task.h"
#include "support/settle.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

using test::runTask;
using test::settle;

// Encodes to UTF-8 first so that names outside Latin-1 survive; the base64 result itself is plain
// ASCII.
QString base64(const QString& text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

// A stored vless outbound named `tag`.
QString vlessRow(const QString& tag) {
  // The tag goes into the JSON without escaping, so it must not contain quotes or backslashes.
  return QStringLiteral(R"({"outbounds":[{"protocol":"vless","tag":"%1"}]})").arg(tag);
}

// Opens controllers over real rows while the test decides when each QR image is ready. Request
// number i adds the i-th entry to both encoded and gates, and waits until the test sets that gate.
class ShareControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { db = AppDatabase::createForFile(dir.file(QStringLiteral("db.sqlite"))); }
  void TearDown() override { runTask(db->close()); }

  std::int64_t insertConfig(const QString& name, const QString& type, const QString& data) {
    runTask(db->customStatement(
        QStringLiteral("INSERT INTO core_config (name, type, tags, data, delay, sub_id) VALUES (?, ?, '', ?, 0, 0)"),
        {name, type, data}));
    return lastId();
  }
  std::int64_t insertSubscription(const QString& name, const QString& url) {
    runTask(db->customStatement(QStringLiteral("INSERT INTO subscription (name, url, timestamp) VALUES (?, ?, 0)"),
                                {name, url}));
    return lastId();
  }
  // Returns the id of the latest insert on this connection, whichever table it went to, so it must
  // be called directly after the insert.
  std::int64_t lastId() {
    const SqlResult result = runTask(db->select(QStringLiteral("SELECT last_insert_rowid()"), {}));
    return SqlCodec<std::int64_t>::read(result.rows().at(0).at(0));
  }

  // Returns a controller whose row has finished loading. It uses the fixture's database, recording
  // port and gates, so it must not outlive the test body.
  std::unique_ptr<ShareController> open(SharePageParams params) {
    ShareController::Dependencies deps;
    deps.encodeQr = [this](QString text) -> QCoro::Task<QByteArray> {
      encoded.push_back(text);
      // This copies the shared pointer. A later request may make the vector move its entries,
      // which would leave a reference dangling across the wait.
      auto gate = gates.emplace_back(Completion::create());
      co_await gate->wait();
      // Counted just before the image is returned, so the controller may not have received it yet
      // when a test sees the new count.
      ++answered;
      QByteArray png = "png of " + text.toUtf8();
      co_return png;
    };
    deps.encodeOutbound = [](Json outbound) -> QCoro::Task<std::string> {
      // Mirrors the two kinds of answer an outbound can have: indented JSON for wireguard, and a
      // link ending in the tag for the rest.
      std::string text = outbound.value("protocol", "") == "wireguard" ? writeJsonIndented(outbound)
                                                                       : "vless://link#" + outbound.value("tag", "");
      co_return text;
    };
    auto controller = std::make_unique<ShareController>(*db, params, ui, std::move(deps));
    waitLoaded(*controller);
    return controller;
  }

  static void waitLoaded(ShareController& controller) {
    // Named rather than passed as a temporary because the coroutine reads its captures through
    // this object after each sleep. The sleep returns to the event loop, where the load makes its
    // progress.
    auto loaded = [&]() -> QCoro::Task<void> {
      while (controller.state().loading) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    };
    runTask(loaded());
  }

  test::TempDir dir;
  std::unique_ptr<AppDatabase> db;
  std::vector<QString> encoded;
  std::vector<std::shared_ptr<Completion>> gates;
  int answered = 0;  // encoder answers given, opened gates' requests resumed
  test::RecordingPageUi ui;
};

// Checks text, title and supportsOriginal for each kind of row. The title of an outbound is its
// tag, not the row's name: "Row name" is shown as "Home".
TEST_F(ShareControllerTest, MakesTheTextForEachKindOfRow) {
  const auto outbound = insertConfig("Row name", "outbound", base64(vlessRow("Home")));
  const auto wireguard =
      insertConfig("WG", "outbound", base64(R"({"outbounds":[{"protocol":"wireguard","tag":"wg"}]})"));
  const auto raw = insertConfig("Raw", "raw", base64(R"({"name":"Raw","outbounds":[]})"));
  const auto withFragment = insertSubscription("My sub", "https://sub.example/a#kept");
  const auto withoutFragment = insertSubscription("My sub (2)", "https://sub.example/b");
  struct Case {
    const char* name;
    SharePageParams params;
    QString link;
    QString title;
    bool supportsOriginal;
  };
  // A subscription address that already has a fragment is kept as it is. Without one, the
  // percent-encoded name is added, so "My sub (2)" becomes "#My%20sub%20(2)" with its parentheses
  // unchanged.
  const std::vector<Case> cases = {
      {"outbound", {ShareType::config, outbound}, "vless://link#Home", "Home", true},
      {"wireguard",
       {ShareType::config, wireguard},
       "{\n  \"protocol\": \"wireguard\",\n  \"tag\": \"wg\"\n}",
       "wg",
       false},
      {"raw", {ShareType::config, raw}, R"({"name":"Raw","outbounds":[]})", "Raw", false},
      {"subscription with fragment",
       {ShareType::subscription, withFragment},
       "https://sub.example/a#kept",
       "My sub",
       true},
      {"subscription without fragment",
       {ShareType::subscription, withoutFragment},
       "https://sub.example/b#My%20sub%20(2)",
       "My sub (2)",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto controller = open(c.params);
    EXPECT_FALSE(controller->state().loading);
    EXPECT_EQ(controller->state().link, c.link);
    EXPECT_EQ(controller->state().name, c.title);
    EXPECT_EQ(controller->state().supportsOriginal, c.supportsOriginal);
    EXPECT_TRUE(controller->state().linkError.isEmpty()) << controller->state().linkError.toStdString();
  }
}

// Covers ids without a row, a row of an unknown type and a raw row without data; all end in the
// same state, with an empty link and an error.
TEST_F(ShareControllerTest, AMissingRowLeavesNoTextAndALinkError) {
  const auto unknownType = insertConfig("X", "mystery", base64("{}"));
  const auto emptyRaw = insertConfig("Empty", "raw", "");
  for (const SharePageParams params :
       {SharePageParams{ShareType::config, 0}, SharePageParams{ShareType::config, 999},
        SharePageParams{ShareType::config, unknownType}, SharePageParams{ShareType::config, emptyRaw},
        SharePageParams{ShareType::subscription, 999}}) {
    SCOPED_TRACE(params.id);
    const auto controller = open(params);
    EXPECT_TRUE(controller->state().link.isEmpty());
    EXPECT_TRUE(controller->state().linkError.startsWith("Link: failed"))
        << controller->state().linkError.toStdString();
    // Without a text, opening the QR section must not reach the encoder. The list is shared by all
    // the cases, so one request in any of them would show.
    controller->toggleQr();
    EXPECT_TRUE(encoded.empty()) << "nothing to encode";
  }
}

// Leaves two requests open and answers them in order, to see that the answer to an abandoned one
// is not shown.
TEST_F(ShareControllerTest, OnlyTheLatestQrRequestIsShown) {
  const auto controller = open({ShareType::config, insertConfig("A", "outbound", base64(vlessRow("A")))});
  controller->toggleQr();  // open: request 1
  controller->toggleQr();  // close before it is ready
  controller->toggleQr();  // open again: request 2
  // Three toggles make two requests, since closing the section starts none.
  ASSERT_EQ(gates.size(), 2u);
  // A gate resumes its request from the event loop, which a loaded machine may take a while
  // to reach: each step waits for its answer instead of for a fixed time.
  gates[0]->set();
  ASSERT_TRUE(test::waitUntil([&] { return answered == 1; }));
  // The count rises before the controller gets the image. This short turn of the event loop lets
  // the image arrive, so the next check does not pass merely by being early.
  runTask(QCoro::sleepFor(std::chrono::milliseconds(1)));
  // This has to be checked between the two answers: both requests encode the same link, so
  // afterwards the images could not be told apart.
  EXPECT_FALSE(controller->state().qrCode) << "the first image is dropped";
  gates[1]->set();
  ASSERT_TRUE(test::waitUntil([&] { return controller->state().qrCode.has_value(); }));
  EXPECT_EQ(controller->state().qrCode, "png of " + controller->state().link.toUtf8());
  EXPECT_TRUE(controller->state().qrExpanded);
}

// Saves once without an image, then three times with one: accepted, cancelled and failed. The
// slash and the colon in the tag "a/b:c" become underscores in the offered name.
TEST_F(ShareControllerTest, SavingOffersASafeNameAndReportsTheOutcome) {
  const auto controller = open({ShareType::config, insertConfig("Row", "outbound", base64(vlessRow("a/b:c")))});
  runTask(controller->saveQr());
  EXPECT_TRUE(ui.saves.empty()) << "no image yet";
  controller->toggleQr();
  gates.back()->set();
  settle();
  ASSERT_TRUE(controller->state().qrCode);

  // The answers are used in order: the first save succeeds with a toast, the second is cancelled
  // without one.
  ui.saveAnswers = {true, false};
  runTask(controller->saveQr());
  runTask(controller->saveQr());
  // Set after the two answers, so it affects the third save alone. That save is still recorded,
  // which gives three saves but two toasts.
  ui.saveFailure = std::make_exception_ptr(FileSystemError("Cannot write file", "a_b_c.png", "disk full"));
  runTask(controller->saveQr());
  ASSERT_EQ(ui.saves.size(), 3u);
  for (const auto& save : ui.saves) {
    EXPECT_EQ(save.suggestedName, "a_b_c.png");
    EXPECT_EQ(save.bytes, *controller->state().qrCode);
  }
  const QStringList toasts = ui.toasts();
  ASSERT_EQ(toasts.size(), 2) << "a cancelled save says nothing";
  EXPECT_EQ(toasts[0], "Save QR image successfully");
  EXPECT_TRUE(toasts[1].startsWith("Save QR image failed")) << toasts[1].toStdString();
  // The pending mark is cleared after a failed save too, or the button would stay blocked.
  EXPECT_FALSE(controller->savingQr());
  // An empty name still gives a file name, made of the extension alone.
  EXPECT_EQ(ShareController::qrFileName(""), ".png");
}

// Holds the save dialog open to press again, and then to close the page under it.
TEST_F(ShareControllerTest, ASecondSaveWhileTheFirstWaitsIsSkippedAndAClosedPageSaysNothing) {
  const auto controller = open({ShareType::config, insertConfig("Row", "outbound", base64(vlessRow("Home")))});
  controller->toggleQr();
  gates.back()->set();
  settle();
  ui.holdAsks();
  ui.saveAnswers = {true};
  // Runs up to the held question and stays there, so the save is already marked as pending on the
  // next line.
  QCoro::Task<void> first = controller->saveQr();
  EXPECT_TRUE(controller->savingQr());
  runTask(controller->saveQr());
  EXPECT_EQ(ui.saves.size(), 1u) << "the pending key skips the second press";

  // The page goes while the save dialog is open: the answer arrives to a closed holder.
  runTask(controller->close());
  // The held answer is an accepted save, which on an open page would bring the success toast. The
  // first task is awaited to its end, so an empty toast list means the message was dropped, not
  // late.
  ui.releaseAsks();
  runTask(std::move(first));
  settle();
  EXPECT_TRUE(ui.toasts().isEmpty());
}

}  // namespace
}  // namespace tovik
