// The add-servers flow's state holder through the real import and subscription services: what
// each kind of text becomes, the JSON step, files and QR images, the 16 MiB limit, the
// subscription form and editor, and a close while a question is open.

#include <gtest/gtest.h>

#include <QImage>

#include "core/async/launch.h"
#include "import_fixture.h"
#include "pages/servers/import/servers_import_params.h"
#include "pages/servers/subscription/subscription_format_confirmation.h"
#include "../../../service/shared/share_service/qr_fixtures.h"
#include "support/recording_page_ui.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

using Kind = ServerImportStep::Kind;
using A = ServerImportAction;

// Reads the most recent pop. It gives nullopt both when nothing was popped and when the page
// closed without a value, so a test that must tell these apart checks ui.pops itself.
std::optional<ServerImportResult> poppedResult(const RecordingPageUi& ui) {
  if (ui.pops.empty() || !ui.pops.back()) return std::nullopt;
  return ui.pops.back()->value<ServerImportResult>();
}

// Runs the controller without any page: ui_ records what the controller asks of its screen and
// supplies queued answers. Answers must be queued before the call that asks for them.
class ServerImportControllerTest : public ImportServicesFixture {
 public:
  // The controller is closed and destroyed before the base fixture releases the services it uses.
  // It is null when a test never called make or has already reset it.
  void TearDown() override {
    if (controller_) runTask(controller_->close());
    controller_.reset();
    ImportServicesFixture::TearDown();
  }

  // Without an id the controller runs the add flow; with one it edits that subscription. A
  // previous controller is destroyed by the assignment, so tests close it first.
  ServerImportController& make(std::optional<std::int64_t> subscriptionId = std::nullopt) {
    controller_ = std::make_unique<ServerImportController>(services_, ui_, subscriptionId);
    return *controller_;
  }
  // Does not settle, unlike the screenshot helper, so a test can inspect the state or type while
  // the task is still under way.
  void start(QCoro::Task<void> task) { launch(nullptr, QStringLiteral("test"), std::move(task)); }
  bool idle() { return !controller_->state().busy; }
  // Runs until the holder is idle and the event loop is empty.
  void finish() {
    ASSERT_TRUE(waitUntil([this] { return idle(); }));
    settle();
    ASSERT_TRUE(waitUntil([this] { return idle(); }));
  }
  // Opens the paste step, types the text and submits it.
  void paste(const QString& text) {
    start(controller_->open(A::paste));
    settle();
    // This failure returns from paste alone, and the caller continues. It also requires that the
    // flow had no step before, so call paste on a controller whose steps are empty.
    ASSERT_EQ(controller_->state().steps.size(), 1u);
    controller_->setInputText(text);
    start(controller_->detect(A::paste));
    settle();
    finish();
  }

  RecordingPageUi ui_;
  std::unique_ptr<ServerImportController> controller_;
};

TEST_F(ServerImportControllerTest, PastedTextTakesItsPathThroughTheDecisionTree) {
  // Two links are behind this address, which is where the count of 2 in the last case comes from.
  const QString good = subscriptionAddress(QStringLiteral("good.txt"), shareLinks({"A", "B"}));
  const QString missing = subscriptionAddress(QStringLiteral("missing.txt"), "", 404);
  const QString raw =
      QStringLiteral("{\"name\": \"Office\", \"inbounds\": [], \"outbounds\": [{\"protocol\": \"freedom\"}]}");
  // Each case brings its own check, which gets the fixture as a parameter because the lambdas
  // capture no this.
  struct Case {
    const char* name;
    QString text;
    std::function<void(ServerImportControllerTest&)> check;
  };
  const std::vector<Case> cases = {
      {"three share links are stored at once", trojanLink("A") + "\n" + trojanLink("B") + "\n" + trojanLink("C"),
       [](ServerImportControllerTest& t) {
         // Share links alone need no preview: one toast reports the total and the page closes with
         // the result.
         EXPECT_EQ(t.ui_.toasts(), QStringList{QStringLiteral("Usable nodes: 3")});
         ASSERT_TRUE(poppedResult(t.ui_));
         EXPECT_EQ(poppedResult(t.ui_)->serverCount, 3);
         EXPECT_EQ(t.manualServers().size(), 3u);
         EXPECT_TRUE(t.controller_->state().steps.empty());
       }},
      {"a line that is no link among good ones is skipped", trojanLink("A") + "\nnot a link\n" + trojanLink("B"),
       [](ServerImportControllerTest& t) {
         EXPECT_EQ(t.ui_.toasts(), QStringList{QStringLiteral("Usable nodes: 2")});
         ASSERT_EQ(t.manualServers().size(), 2u);
         // The bad line is dropped without shifting or renaming its neighbours, and the stored
         // order follows the text.
         EXPECT_EQ(t.manualServers()[0].name, QStringLiteral("A"));
         EXPECT_EQ(t.manualServers()[1].name, QStringLiteral("B"));
       }},
      {"a lone subscription address opens the form prefilled", good + QStringLiteral("#My%20Provider"),
       [good](ServerImportControllerTest& t) {
         const auto& s = t.controller_->state();
         // The form is stacked on the paste step, so going back can return to the text.
         ASSERT_EQ(s.steps.size(), 2u);
         EXPECT_EQ(s.steps.back().kind, Kind::form);
         EXPECT_EQ(s.steps.back().action, A::subscription);
         // The fragment after # becomes the name with %20 decoded to a space, and it is cut from
         // the stored address, so url equals good exactly.
         EXPECT_EQ(s.name, QStringLiteral("My Provider"));
         EXPECT_EQ(s.url, good);
         EXPECT_EQ(s.panel, SubscriptionPanel::generic);
         EXPECT_TRUE(s.secretKey.isEmpty());
         // Prefilling the form is no import: nothing is stored or returned until the user submits
         // it.
         EXPECT_TRUE(t.subscriptions().empty());
         EXPECT_TRUE(t.ui_.pops.empty());
       }},
      {"a configuration document previews", raw,
       [](ServerImportControllerTest& t) {
         const auto& s = t.controller_->state();
         ASSERT_EQ(s.steps.size(), 2u) << s.error.value_or(QString()).toStdString();
         ASSERT_EQ(s.steps.back().kind, Kind::preview);
         // The whole document is one raw configuration named by its "name" value; its outbounds
         // are not split into separate servers.
         ASSERT_EQ(s.steps.back().preview->raw.size(), 1u);
         EXPECT_EQ(s.steps.back().preview->raw[0].name, "Office");
         t.start(t.controller_->confirm());
         t.finish();
         ASSERT_TRUE(t.controller_->state().committedResult);
         EXPECT_EQ(t.controller_->state().committedResult->rawCount, 1);
         EXPECT_TRUE(t.ui_.pops.empty());  // the committed preview stays until Done
         // The same call now acts as Done: with a committed result present, it pops that result
         // instead of committing again.
         t.start(t.controller_->confirm());
         t.finish();
         ASSERT_TRUE(poppedResult(t.ui_));
         EXPECT_EQ(poppedResult(t.ui_)->rawCount, 1);
       }},
      {"a failed subscription among good ones is reported and the step stays", good + "\n" + missing,
       [](ServerImportControllerTest& t) {
         const auto& s = t.controller_->state();
         ASSERT_EQ(s.subscriptionImports.size(), 2u);
         // The entries follow the order of the lines, so index 0 is the good address and index 1
         // the one answering 404.
         EXPECT_TRUE(importSucceeded(s.subscriptionImports[0]));
         EXPECT_EQ(s.subscriptionImports[0].result.count, 2);
         EXPECT_FALSE(importSucceeded(s.subscriptionImports[1]));
         ASSERT_TRUE(s.committedResult);
         // Only the successful import is counted, and it stays stored although the other line
         // failed.
         EXPECT_EQ(s.committedResult->subscriptionCount, 1);
         EXPECT_EQ(s.steps.size(), 1u);
         EXPECT_TRUE(t.ui_.pops.empty());
         EXPECT_EQ(t.subscriptions().size(), 1u);
         EXPECT_EQ(subscriptionImportSummary(t.ui_.texts(), s, s.subscriptionImports[0]),
                   QStringLiteral("Usable nodes: 2"));
         // Closing returns what was imported.
         t.controller_->closeFlow();
         settle();
         ASSERT_TRUE(poppedResult(t.ui_));
         EXPECT_EQ(poppedResult(t.ui_)->subscriptionCount, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both tables are emptied and the recorder is replaced, so the exact counts and toast lists of
    // a case owe nothing to the one before.
    runTask(db_->customStatement(QStringLiteral("DELETE FROM core_config"), {}));
    runTask(db_->customStatement(QStringLiteral("DELETE FROM subscription"), {}));
    ui_ = RecordingPageUi();
    make();
    paste(c.text);
    c.check(*this);
    // Closed before the next round replaces ui_ and clears the tables, so no work of this
    // controller reaches them.
    runTask(controller_->close());
    controller_.reset();
  }
}

TEST_F(ServerImportControllerTest, TheSameSubscriptionLinkIsImportedOncePerPage) {
  const QString one = subscriptionAddress(QStringLiteral("one.txt"), shareLinks({"A"}));
  const QString two = subscriptionAddress(QStringLiteral("two.txt"), shareLinks({"B"}));
  const QString missing = subscriptionAddress(QStringLiteral("gone.txt"), "", 404);
  make();
  // The failing address keeps the paste step open, which lets the same controller detect a second
  // text. With a good address alone the page would have closed.
  paste(one + "\n" + missing);
  EXPECT_EQ(subscriptions().size(), 1u);
  // The first address is repeated on purpose. It adds no second row and causes no duplicate error;
  // only the new address is imported.
  controller_->setInputText(one + "\n" + two);
  start(controller_->detect(A::paste));
  finish();
  EXPECT_EQ(subscriptions().size(), 2u);
  ASSERT_TRUE(poppedResult(ui_));
  // One subscription from the first submission plus one from the second make 2, so the result
  // covers the whole page and not just the last text.
  EXPECT_EQ(poppedResult(ui_)->subscriptionCount, 2);  // the first import still counts
  EXPECT_EQ(ui_.toasts().back(), QStringLiteral("2 subscriptions imported."));
}

TEST_F(ServerImportControllerTest, TheJsonStepCommitsOutboundsAndMarksFailuresInTheEditor) {
  make();
  start(controller_->open(A::json));
  settle();
  // The step opens with a template, and the editor field and the state must agree on it from the
  // start.
  EXPECT_EQ(controller_->jsonField().text(), ServerImportController::jsonTemplate());
  EXPECT_EQ(controller_->state().jsonInput, ServerImportController::jsonTemplate());

  // A syntax error: the editor shows it at its position.
  controller_->jsonField().setText(QStringLiteral("{\"outbounds\": [ }"));
  start(controller_->detect(A::json));
  finish();
  ASSERT_TRUE(controller_->state().jsonDiagnostic);
  // Offsets count from 0: the brace is 0, the quoted key 1 to 11, the colon 12, a space 13, the
  // bracket 14, a space 15, and the unexpected closing brace 16. The message counts columns from
  // 1, hence column 17.
  EXPECT_EQ(controller_->state().jsonDiagnostic->offset(), std::optional<std::int64_t>(16));
  // In the user's words: what and where, nothing of the parser's own text.
  EXPECT_EQ(controller_->state().jsonDiagnostic->message(), "Invalid JSON");
  EXPECT_EQ(controller_->state().error, u"Add failed\nJSON invalid \u00B7 Line 1, column 17"_qs);
  // An edit clears it.
  controller_->jsonField().setText(QStringLiteral("{\"outbounds\": []}"));
  EXPECT_FALSE(controller_->state().error);
  start(controller_->detect(A::json));
  finish();
  ASSERT_TRUE(controller_->state().jsonDiagnostic);
  EXPECT_EQ(controller_->state().jsonDiagnostic->message(), "A non-empty outbounds array is required");
  EXPECT_TRUE(manualServers().empty());

  // A complete outbound is stored as one ordinary server under its tag, so this submission pops
  // the page where the two before left it open.
  controller_->jsonField().setText(QStringLiteral(
      R"({"outbounds": [{"tag": "Hand", "protocol": "trojan", "settings": {"servers": [{"address": "example.com", "port": 443, "password": "pw"}]}}]})"));
  start(controller_->detect(A::json));
  finish();
  EXPECT_EQ(ui_.toasts(), QStringList{QStringLiteral("Usable nodes: 1")});
  ASSERT_TRUE(poppedResult(ui_));
  EXPECT_EQ(manualServers().size(), 1u);
}

TEST_F(ServerImportControllerTest, AQrImageMadeByQrencodeImportsItsLink) {
  const QString png = dir_.file(QStringLiteral("code.png"));
  ASSERT_TRUE(writeQrPng(trojanLink("Scanned"), png));
  make();
  // Opening the file action asks for a file straight away, so the answer has to be waiting
  // already.
  ui_.pickAnswers.push_back(png);
  start(controller_->open(A::file));
  settle();
  finish();
  // Exactly one file question was asked. The decoded link then takes the same path as pasted text,
  // ending in a toast, a row and a pop.
  ASSERT_EQ(ui_.picks.size(), 1u);
  EXPECT_EQ(ui_.toasts(), QStringList{QStringLiteral("Usable nodes: 1")});
  ASSERT_EQ(manualServers().size(), 1u);
  EXPECT_EQ(manualServers()[0].name, QStringLiteral("Scanned"));
  ASSERT_TRUE(poppedResult(ui_));
}

TEST_F(ServerImportControllerTest, TextsOverSixteenMebibytesAreRefusedAndNothingIsStored) {
  const QString big = dir_.file(QStringLiteral("big.txt"));
  {
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Resizing makes a file of 16777217 bytes without writing them, one byte above the limit of
    // 16777216.
    ASSERT_TRUE(file.resize(16 * 1024 * 1024 + 1));
  }
  make();
  ui_.pickAnswers.push_back(big);
  start(controller_->open(A::file));
  settle();
  finish();
  EXPECT_EQ(
      controller_->state().error,
      QStringLiteral("Could not read the content. Check the file or clipboard and try again.\nInvalid import size"));
  // The action must be released after the refusal, or the page would still count as working on the
  // file.
  EXPECT_FALSE(controller_->state().activeAction);
  EXPECT_TRUE(ui_.pops.empty());

  // The same limit for pasted text: exactly 16 MiB passes the size check, one byte more not.
  const QString limit(16 * 1024 * 1024 + 1, QLatin1Char('x'));
  // The same controller is reused. The helper expects exactly one step after opening, which also
  // proves that the refused file left none behind.
  paste(limit);
  EXPECT_EQ(
      controller_->state().error,
      QStringLiteral("Could not read the content. Check the file or clipboard and try again.\nInvalid import size"));
  EXPECT_TRUE(manualServers().empty());
}

TEST_F(ServerImportControllerTest, TheSubscriptionFormAddsAndReportsFieldProblems) {
  const QString address = subscriptionAddress(QStringLiteral("form.txt"), shareLinks({"A", "B"}));
  make();
  start(controller_->open(A::subscription));
  settle();
  // The empty form cannot be submitted, although no error is shown for it yet.
  EXPECT_FALSE(controller_->canSubmit(A::subscription));
  controller_->setUrl(QStringLiteral("http://plain.example.com/s"));
  // A validation error shows once the field lost focus.
  EXPECT_FALSE(controller_->subscriptionFieldError(ui_.texts(), SubscriptionFormField::url));
  controller_->touchSubscriptionField(SubscriptionFormField::url);
  EXPECT_EQ(controller_->subscriptionFieldError(ui_.texts(), SubscriptionFormField::url),
            QStringLiteral("URL is invalid"));

  controller_->setUrl(address);
  // The surrounding spaces are there to be trimmed: the stored name is "Home".
  controller_->setName(QStringLiteral(" Home "));
  ASSERT_TRUE(controller_->canSubmit(A::subscription));
  start(controller_->subscribe());
  settle();
  finish();
  ASSERT_EQ(subscriptions().size(), 1u);
  EXPECT_EQ(subscriptions()[0].name, QStringLiteral("Home"));
  EXPECT_EQ(ui_.toasts(), QStringList{QStringLiteral("Usable nodes: 2")});
  ASSERT_TRUE(poppedResult(ui_));
  // The form's result carries the id of the new row, so whoever opened the page can find that
  // subscription.
  EXPECT_EQ(poppedResult(ui_)->subscriptionId, subscriptions()[0].id);

  // The same address again: the duplicate shows under the link and focuses it; typing clears it.
  runTask(controller_->close());
  ui_ = RecordingPageUi();
  make();
  start(controller_->open(A::subscription));
  settle();
  controller_->setUrl(address);
  start(controller_->subscribe());
  finish();
  // The problem belongs to a field and is kept in the state, so the form can show it under the
  // link without the field having been touched.
  EXPECT_EQ(controller_->state().subscriptionFieldProblem, SubscriptionUpdateResult::duplicateUrl);
  ASSERT_TRUE(controller_->state().focus);
  EXPECT_EQ(controller_->state().focus->field, SubscriptionFormField::url);
  EXPECT_EQ(controller_->subscriptionFieldError(ui_.texts(), SubscriptionFormField::url),
            QStringLiteral("URL has existed"));
  // The extra query item makes this a different address. It is only typed, never submitted, so the
  // row count stays at 1.
  controller_->setUrl(address + QStringLiteral("&x=1"));
  EXPECT_FALSE(controller_->state().subscriptionFieldProblem);
  EXPECT_EQ(subscriptions().size(), 1u);
}

TEST_F(ServerImportControllerTest, ALinkAsksBeforeImportingSubscriptionsAndDecliningStoresNothing) {
  const QString address = subscriptionAddress(QStringLiteral("link.txt"), shareLinks({"A"}));
  make();
  // The flag marks the text as coming from a link. That makes the later detection stricter than
  // for text the user pasted, as both halves of this test show.
  start(controller_->openText(address + "\n" + trojanLink("B"), true));
  settle();
  // The text waits on the paste step until the user submits it.
  ASSERT_EQ(controller_->state().steps.size(), 1u);
  EXPECT_EQ(controller_->state().inputText, address + "\n" + trojanLink("B"));
  // The refusal is queued before detection, which asks while it runs.
  ui_.confirmAnswers.push_back(false);
  start(controller_->detect(A::paste));
  finish();
  ASSERT_EQ(ui_.confirmations.size(), 1u);
  EXPECT_EQ(ui_.confirmations[0].title, QStringLiteral("Import preview"));
  EXPECT_EQ(ui_.confirmations[0].confirmLabel, QStringLiteral("Confirm and continue"));
  // Declining drops the whole text: the share link beside the subscription address is not stored
  // either.
  EXPECT_TRUE(subscriptions().empty());
  EXPECT_TRUE(manualServers().empty());

  // Plain share links from a link always show the preview, without a question.
  controller_->setInputText(trojanLink("C"));
  start(controller_->detect(A::paste));
  finish();
  // Still 1, the question from the first half, so this submission asked nothing.
  EXPECT_EQ(ui_.confirmations.size(), 1u);
  ASSERT_EQ(controller_->state().steps.size(), 2u);
  EXPECT_EQ(controller_->state().steps.back().kind, Kind::preview);
  EXPECT_TRUE(manualServers().empty());
}

TEST_F(ServerImportControllerTest, ClosingWhileTheQuestionIsOpenImportsNothing) {
  const QString address = subscriptionAddress(QStringLiteral("closing.txt"), shareLinks({"A"}));
  make();
  start(controller_->openText(address + "\n" + trojanLink("B"), true));
  settle();
  // Held questions stay unanswered, which leaves detection suspended in the middle while the
  // controller closes.
  ui_.holdAsks();
  // The waiting answer is yes, so the empty tables below come from the close and not from a
  // refusal.
  ui_.confirmAnswers.push_back(true);
  start(controller_->detect(A::paste));
  settle();
  ASSERT_EQ(ui_.confirmations.size(), 1u);
  runTask(controller_->close());
  // Releasing after the close lets the suspended work resume with its answer. It must notice the
  // close and neither store nor pop.
  ui_.releaseAsks();
  settle();
  EXPECT_TRUE(subscriptions().empty());
  EXPECT_TRUE(manualServers().empty());
  EXPECT_TRUE(ui_.pops.empty());
}

TEST_F(ServerImportControllerTest, TheCloseIsRefusedWhileACommitRuns) {
  make();
  start(controller_->open(A::paste));
  settle();
  controller_->setInputText(trojanLink("A"));
  start(controller_->detect(A::paste));
  // The commit runs on the database's worker: the flow is locked meanwhile.
  if (controller_->state().locked()) {
    controller_->closeFlow();
    EXPECT_FALSE(controller_->state().steps.empty());
  }
  finish();
  ASSERT_TRUE(poppedResult(ui_));
  // A single pop means that the close asked for during the commit neither ended the page early nor
  // added a second result.
  EXPECT_EQ(ui_.pops.size(), 1u);
}

TEST_F(ServerImportControllerTest, TheEditorLoadsSavesAndReportsAVanishedSubscription) {
  const QString address = subscriptionAddress(QStringLiteral("edit.txt"), shareLinks({"A"}));
  SubscriptionInput input;
  input.name = QStringLiteral("Provider");
  input.url = address;
  // Both age keys are stored with the row so that the save below can be checked for losing them.
  input.ageSecretKey = QStringLiteral("AGE-SECRET-KEY-1X");
  input.agePublicKey = QStringLiteral("age1x");
  const SubscriptionInsertResult inserted = runTask(subscriptions_->insertSubscription(input));
  ASSERT_EQ(inserted.result, SubscriptionUpdateResult::success);

  make(inserted.subscriptionId);
  start(controller_->loadSubscription());
  // Typed while loading: kept.
  controller_->setName(QStringLiteral("Typed"));
  finish();
  EXPECT_EQ(controller_->state().name, QStringLiteral("Typed"));
  EXPECT_EQ(controller_->state().url, address);
  EXPECT_EQ(controller_->state().secretKey, QStringLiteral("AGE-SECRET-KEY-1X"));
  EXPECT_FALSE(controller_->state().loadFailed);

  // On a controller made with an id, subscribe saves the existing row instead of adding one.
  start(controller_->subscribe());
  finish();
  ASSERT_EQ(ui_.pops.size(), 1u);
  // The editor pops the plain subscription id, not a ServerImportResult, so poppedResult does not
  // fit here.
  EXPECT_EQ(ui_.pops[0]->toLongLong(), inserted.subscriptionId);
  EXPECT_TRUE(ui_.toasts().at(0).startsWith(QStringLiteral("Subscription saved")));
  const SubscriptionData row = subscriptions().at(0);
  EXPECT_EQ(row.name, QStringLiteral("Typed"));
  // The age keys, never shown, pass through unchanged.
  EXPECT_EQ(row.ageSecretKey, QStringLiteral("AGE-SECRET-KEY-1X"));
  EXPECT_EQ(row.agePublicKey, QStringLiteral("age1x"));

  runTask(controller_->close());
  ui_ = RecordingPageUi();
  // Only one subscription exists, so an id 100 higher matches no row, as if it had been deleted
  // before the editor opened.
  make(inserted.subscriptionId + 100);
  start(controller_->loadSubscription());
  finish();
  EXPECT_TRUE(controller_->state().loadFailed);
  EXPECT_EQ(controller_->state().error, QStringLiteral("Could not read the content. Check the file or clipboard and "
                                                       "try again.\nSubscription no longer exists"));
  // Saving is blocked after a failed load, since the form has no row to write to.
  EXPECT_FALSE(controller_->canSubmit(A::subscription));
}

TEST_F(ServerImportControllerTest, TheFormatQuestionIsAskedOnlyOnTheCurrentScreen) {
  // With the screen not current the answer is false at once and no question is recorded, so code
  // waiting for consent goes on as if it had been refused.
  ui_.current = false;
  EXPECT_FALSE(runTask(confirmOrdinarySubscription(ui_, QStringLiteral("P"))));
  EXPECT_TRUE(ui_.confirmations.empty());
  ui_.current = true;
  ui_.confirmAnswers.push_back(true);
  EXPECT_TRUE(runTask(confirmOrdinarySubscription(ui_, QStringLiteral("P"))));
  ASSERT_EQ(ui_.confirmations.size(), 1u);
  EXPECT_EQ(ui_.confirmations[0].message,
            QString::fromUtf8("Switch \u201cP\u201d to a regular subscription managed by Tovik?"));
}

}  // namespace
}  // namespace tovik::test
