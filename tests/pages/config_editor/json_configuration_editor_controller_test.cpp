// The configuration editor's state holder over the real raw-configuration and custom-route
// services (real database, coordinator with a standing-in native side): load, save, the
// earlier-draft rule, failure texts and the guard of closing.

#include "pages/advanced/config_editor/json_configuration_editor_controller.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "pages/advanced/config_editor/json_configuration_editor_page.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/share/share_action.h"
#include "pages/shared/transfer/configuration_transfer_tools.h"
#include "pages/shared/widgets/json_editor.h"

#include "support/code_editor_widget.h"
#include "support/settle.h"
#include "support/coordinator/coordinator_host_fixture.h"
#include "core/async/completion.h"
#include "pages/shared/transfer/configuration_transfer_controller.h"
#include "core/db/core_config_dao.h"
#include "service/connect/raw_editor/xray_raw_db.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "support/window_checks.h"
#include "pages/theme/app_fonts.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/brand_palette.h"
#include "support/wait_until.h"
#include <QDir>
#include <Qsci/qsciscintilla.h>

namespace tovik {
namespace {

using test::run;

const std::string kRawDocument = R"({"name":"Home","outbounds":[{"protocol":"freedom","tag":"direct"}]})";

// Fixture over real services and a real database. Each thing a user would decide, such as
// confirming, discarding or choosing a file, is a plain field that the callbacks read when asked,
// and what the controller reports is recorded beside it. The two gates hold a save or a discard
// question open, so a test can act in between.
class ConfigurationEditorTest : public test::CoordinatorTest {
 protected:
  // The services refer to the database and the coordinator, so they are created after both.
  void SetUp() override {
    CoordinatorTest::SetUp();
    coordinator = make();
    RawEditorService::Dependencies d;
    d.database = &db();
    d.coordinator = coordinator.get();
    // Accepts every document, so a refused save in these tests comes from the services' own rules.
    // With a gate set it suspends the save here, which is how tests get to type during one.
    d.validate = [this](std::string) -> QCoro::Task<void> {
      ++tests;
      if (gate) co_await gate->wait();
    };
    d.preparation = [this] { return prepDeps(); };
    raw = std::make_unique<RawEditorService>(d);
    CustomRoutingEditorService::Dependencies c;
    c.testXray = [](std::string) -> QCoro::Task<std::string> { co_return std::string(); };
    custom = std::make_unique<CustomRoutingEditorService>(db(), *coordinator, c);
  }

  // Creates a controller and finishes its load, whether that succeeded or not, so callers that
  // depend on it check state().loaded. Without an id the controller starts a new configuration.
  std::unique_ptr<JsonConfigurationEditorController> editor(ConfigurationKind kind,
                                                            std::optional<std::int64_t> id = std::nullopt) {
    auto controller = std::make_unique<JsonConfigurationEditorController>(kind, id, pageUi(), services());
    run(controller->load());
    return controller;
  }

  // These callbacks capture the fixture, so a controller made with them must be gone before the
  // fixture is.
  JsonConfigurationEditorController::Ui pageUi() {
    JsonConfigurationEditorController::Ui ui;
    ui.toast = [this](QString text) { toasts << text; };
    // The count tells a repeated close from a single one. The result holds the saved row's id, or
    // nothing when the page closes without a save.
    ui.pop = [this](std::optional<std::int64_t> result) {
      ++pops;
      popped = result;
    };
    ui.confirmDiscard = [this]() -> QCoro::Task<bool> {
      ++discardQuestions;
      // The answer is read after the wait, so a test can still decide it while the question is
      // open.
      if (discardGate) co_await discardGate->wait();
      co_return discard;
    };
    return ui;
  }

  // Hands out raw pointers to the fixture's services. Tests that need a different callback change
  // it in the returned copy before making a controller.
  JsonConfigurationEditorController::Services services() {
    JsonConfigurationEditorController::Services s;
    s.geodataDirectory = geodata.path();
    s.raw = raw.get();
    s.custom = custom.get();
    // A fixed count keeps most tests free of background counting. The tests about the count put
    // their own function or null here.
    s.sharingDataCount = [](std::string, std::vector<GeoDataInput>) -> QCoro::Task<std::size_t> {
      co_return std::size_t{0};
    };
    s.transferUi.readClipboard = [this]() -> QCoro::Task<std::optional<QString>> {
      std::optional<QString> text = clipboard;  // a member in co_return would be moved out
      co_return text;
    };
    // Only the title is kept, since that is enough to tell which question was asked and how often.
    s.transferUi.confirm = [this](QString title, QString, QString) -> QCoro::Task<bool> {
      questions << title;
      co_return answer;
    };
    // Name and bytes are recorded even when the save is declined, so a test must not take them as
    // proof that something was written.
    s.transferUi.saveFile = [this](QByteArray bytes, QString name) -> QCoro::Task<bool> {
      savedName = name;
      savedBytes = bytes;
      co_return saveAccepted;
    };
    s.transfer = &transfer;
    return s;
  }

  // Inserts the row directly, past the editor service and its limit on the number of
  // configurations. This is how tests fill the list before the save they examine.
  std::int64_t storeRaw(const std::string& name, const std::string& text) {
    return run(CoreConfigDao(db()).insertAssetRow(XrayRawDb::configCompanion(name, text)));
  }

  std::unique_ptr<ConnectionCoordinator> coordinator;
  std::unique_ptr<RawEditorService> raw;
  std::unique_ptr<CustomRoutingEditorService> custom;
  test::TempDir geodata;  // the routing data the suggestions read
  // Null lets validation pass at once. It must be assigned before save() is called, because
  // validate looks at it only when it starts.
  std::shared_ptr<Completion> gate;
  std::shared_ptr<Completion> discardGate;
  int tests = 0;
  QStringList toasts;
  int pops = 0;
  std::optional<std::int64_t> popped;
  int discardQuestions = 0;
  // Keeps editing by default, so an unexpected question cannot close a page unnoticed.
  bool discard = false;
  std::optional<QString> clipboard;
  QStringList questions;
  bool answer = true;
  QString savedName;
  QByteArray savedBytes;
  bool saveAccepted = true;
  // An import must only keep the routing data for later, so any call to the first function fails
  // the test.
  ConfigurationTransferService transfer{
      [](std::vector<GeoDataInput>) -> QCoro::Task<std::shared_ptr<GeoDataImport>> {
        ADD_FAILURE() << "nothing is downloaded before a save";
        co_return std::shared_ptr<GeoDataImport>();
      },
      [](QString) -> QCoro::Task<std::optional<GeoDataData>> { co_return std::nullopt; }};
};

TEST_F(ConfigurationEditorTest, ANewRawConfigurationIsSavedAndClosesThePageWithItsId) {
  auto page = editor(ConfigurationKind::raw);
  const auto& s = page->state();
  EXPECT_TRUE(s.loaded);
  EXPECT_FALSE(s.busy);
  EXPECT_EQ(page->jsonField().text(), QStringLiteral("{\n  \"outbounds\": []\n}"));
  EXPECT_FALSE(page->canSave()) << "no name yet";
  page->nameField().setText(QStringLiteral("   "));
  EXPECT_FALSE(page->canSave()) << "a name of blanks";
  // Blanks are no usable name, yet they are a change: the page cannot be saved and still asks
  // before it closes.
  EXPECT_TRUE(page->state().dirty());
  EXPECT_FALSE(page->state().canPop());

  // The name is trimmed for storage, as the toast and the loaded row show: " Work " becomes
  // "Work".
  page->nameField().setText(QStringLiteral(" Work "));
  ASSERT_TRUE(page->canSave());
  run(page->save());
  ASSERT_EQ(pops, 1);
  ASSERT_TRUE(popped.has_value());
  EXPECT_EQ(toasts, QStringList{QStringLiteral("Work was saved")});
  // Right after the save the controller allows the close, so the page can go without a discard
  // question.
  EXPECT_TRUE(page->state().closeAllowed);
  EXPECT_TRUE(page->state().canPop());
  // Read back through the service with the id given to pop, which ties that id to the row really
  // written.
  EXPECT_EQ(run(raw->load(*popped)).name, "Work");

  // An unchanged stored document can be saved again and closes with the same id.
  auto again = editor(ConfigurationKind::raw, *popped);
  EXPECT_FALSE(again->state().dirty());
  run(again->save());
  EXPECT_EQ(pops, 2);
  // Saving an existing row hands back the id it was opened with instead of creating another.
  EXPECT_EQ(popped, again->id());
}

TEST_F(ConfigurationEditorTest, TypingDuringASaveKeepsThePageAndTheNextSaveUpdatesTheSameRow) {
  auto page = editor(ConfigurationKind::raw);
  page->nameField().setText(QStringLiteral("Work"));
  // Set before save(), so that the save stops inside validation with the first draft already
  // taken.
  gate = std::make_shared<Completion>();
  auto saving = page->save();
  EXPECT_TRUE(page->state().busy);
  EXPECT_FALSE(page->canSave()) << "one save at a time";
  // Differs from the first draft by its blackhole outbound, which later tells which of the two
  // texts was stored.
  const QString newer = QStringLiteral("{\"outbounds\":[{\"protocol\":\"blackhole\",\"tag\":\"block\"}]}");
  page->jsonField().setText(newer);
  gate->set();
  run(std::move(saving));

  // Closing here would lose the text typed during the save, so only the toast reports that the
  // older draft was stored.
  EXPECT_EQ(pops, 0) << "the page stays open for the newer edits";
  EXPECT_EQ(toasts.value(0), QStringLiteral("The earlier draft was saved. Your newer edits have not been saved."));
  EXPECT_FALSE(page->state().busy);
  EXPECT_TRUE(page->state().dirty());
  EXPECT_EQ(page->jsonField().text(), newer);
  // Taken after the first save has inserted its row. An equal count after the second save means
  // that row was updated and no duplicate was added.
  const auto rowsAfterFirst = run(CoreConfigDao(db()).allRawRowsWithData()).size();

  run(page->save());
  ASSERT_EQ(pops, 1);
  EXPECT_EQ(popped, page->id()) << "the row inserted by the first save";
  EXPECT_EQ(run(CoreConfigDao(db()).allRawRowsWithData()).size(), rowsAfterFirst);
  // The row now holds the text typed during the first save.
  EXPECT_NE(run(raw->load(*popped)).text.find("blackhole"), std::string::npos);
}

TEST_F(ConfigurationEditorTest, RefusedSavesShowTheirTextAndKeepTheEdits) {
  // Three stored rows use up the limit, so a further raw configuration is refused. They stay in
  // place for all cases below.
  for (const char* name : {"One", "Two", "Three"}) storeRaw(name, kRawDocument);
  struct Case {
    const char* what;
    ConfigurationKind kind;
    QString text;
    QString error;
    bool placed;  // the failure points into the text
  };
  // Only the syntax error belongs to a place in the text and must carry an offset; its wording is
  // left open by the empty error. The other two are refusals of the document as a whole, so they
  // have a message and no position.
  const Case cases[] = {
      {"fourth raw configuration", ConfigurationKind::raw, QString::fromStdString(kRawDocument),
       QStringLiteral("You can save up to 3 Raw JSON configurations"), false},
      {"syntax error", ConfigurationKind::raw, QStringLiteral("{\"outbounds\": [}"), QString(), true},
      {"pasted routing data", ConfigurationKind::customAdvanced,
       QStringLiteral("{\"outbounds\":[{}],\"geodata\":{\"assets\":[]}}"),
       QStringLiteral("Use Import to install geodata.assets before saving"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto page = editor(c.kind);
    page->nameField().setText(QStringLiteral("Four"));
    page->jsonField().setText(c.text);
    run(page->save());
    const auto& s = page->state();
    EXPECT_EQ(pops, 0);
    EXPECT_FALSE(s.busy);
    ASSERT_TRUE(s.error.has_value());
    if (!c.error.isEmpty()) EXPECT_TRUE(s.error->contains(c.error)) << s.error->toStdString();
    // A diagnostic may exist without an offset, so both are needed before a failure counts as
    // placed.
    EXPECT_EQ(s.diagnostic.has_value() && s.diagnostic->offset().has_value(), c.placed);
    EXPECT_EQ(page->jsonField().text(), c.text) << "the edits stay";

    // One added blank is enough: any edit makes the shown failure outdated, even one that leaves
    // the JSON's meaning alone.
    page->jsonField().setText(c.text + QStringLiteral(" "));
    EXPECT_FALSE(page->state().error.has_value()) << "the next edit clears the failure";
    EXPECT_FALSE(page->state().diagnostic.has_value());
  }
}

TEST_F(ConfigurationEditorTest, AFailureAfterANewerEditIsDropped) {
  // With three rows stored, this save is bound to fail, as in the test above.
  for (const char* name : {"One", "Two", "Three"}) storeRaw(name, kRawDocument);
  auto page = editor(ConfigurationKind::raw);
  page->nameField().setText(QStringLiteral("Four"));
  gate = std::make_shared<Completion>();
  auto saving = page->save();
  // Only the name changes here, so an edit of either field makes the running save outdated.
  page->nameField().setText(QStringLiteral("Five"));
  gate->set();
  run(std::move(saving));
  // The refusal concerns the draft named "Four", which is no longer in the editor, so showing it
  // would mislead. The busy flag is still lowered, or no further save could start.
  EXPECT_FALSE(page->state().error.has_value());
  EXPECT_FALSE(page->state().busy);
}

TEST_F(ConfigurationEditorTest, ANewAdvancedTemplateStartsFromTheBuiltInOneAndABasicRouteIsRefused) {
  auto page = editor(ConfigurationKind::customAdvanced);
  ASSERT_TRUE(page->state().loaded) << page->state().error.value_or(QString()).toStdString();
  const Json loaded = Json::parse(page->jsonField().text().toStdString());
  // The new page must hold the built-in template, recognised by its four rules and the empty first
  // outbound, and not a blank document.
  EXPECT_EQ(loaded["routing"]["rules"].size(), 4u);
  EXPECT_EQ(loaded["outbounds"][0], Json::object());
  EXPECT_FALSE(page->canDelete()) << "nothing stored yet";

  page->nameField().setText(QStringLiteral("Mine"));
  run(page->save());
  ASSERT_EQ(pops, 1) << page->state().error.value_or(QString()).toStdString();
  // Opened with the id from pop, so this also checks that a saved advanced template loads again as
  // one.
  auto stored = editor(ConfigurationKind::customAdvanced, popped);
  EXPECT_TRUE(stored->state().loaded);
  EXPECT_EQ(stored->state().savedName, QStringLiteral("Mine"));
  EXPECT_TRUE(stored->canDelete());

  // Makes a basic route through the service itself: the default draft, renamed. Its id is valid,
  // so the refusal below is about the kind of route and not about a missing row.
  CustomRoutingEditorDraft basic = run(custom->load());
  basic.configuration = basic.configuration->copyConfiguration("Plain");
  const auto basicId = run(custom->save(basic, []() -> QCoro::Task<bool> { co_return true; }));
  ASSERT_TRUE(basicId.has_value());
  // The load ends with an error instead of a document, which leaves the page unloaded but no
  // longer busy.
  auto refused = editor(ConfigurationKind::customAdvanced, basicId);
  EXPECT_FALSE(refused->state().loaded);
  EXPECT_FALSE(refused->state().busy);
  EXPECT_TRUE(refused->state().error.value_or(QString()).contains(QStringLiteral("Use the normal routing editor")))
      << refused->state().error.value_or(QString()).toStdString();
  EXPECT_FALSE(refused->canSave());
  EXPECT_TRUE(refused->state().canPop()) << "a failed load needs no confirmation to close";
}

TEST_F(ConfigurationEditorTest, LeavingThroughTheRouterAsksOnlyWithChangesAndClosesNothingItself) {
  auto page = editor(ConfigurationKind::raw);
  EXPECT_TRUE(run(page->confirmLeave())) << "nothing changed: leaves at once";
  EXPECT_EQ(discardQuestions, 0);

  page->nameField().setText(QStringLiteral("Draft"));
  EXPECT_FALSE(run(page->confirmLeave())) << "kept editing";
  EXPECT_EQ(discardQuestions, 1);
  // The flag is lowered after the answer. If it stayed up, the page would act as if the question
  // were still open.
  EXPECT_FALSE(page->state().confirmingClose);
  discard = true;
  EXPECT_TRUE(run(page->confirmLeave()));
  EXPECT_EQ(discardQuestions, 2);
  // The router drops the page it leaves; the holder pops nothing itself.
  EXPECT_EQ(pops, 0);
}

TEST_F(ConfigurationEditorTest, ClosingWithChangesAsksOnceAndClosesOnlyWhenConfirmed) {
  auto page = editor(ConfigurationKind::raw);
  // closePage() closes the page itself through pop, unlike confirmLeave(), which only returns the
  // answer.
  run(page->closePage());
  EXPECT_EQ(pops, 1) << "nothing changed: closes at once";
  EXPECT_EQ(discardQuestions, 0);

  pops = 0;
  auto edited = editor(ConfigurationKind::raw);
  edited->nameField().setText(QStringLiteral("Draft"));
  // Holds the question open, so that the state during it and a second request can be observed.
  discardGate = std::make_shared<Completion>();
  auto asking = edited->closePage();
  EXPECT_TRUE(edited->state().confirmingClose);
  EXPECT_FALSE(edited->canSave());
  // The second request returns without asking or closing, because the first question is still
  // unanswered.
  run(edited->closePage());  // Escape again while the dialog shows
  EXPECT_EQ(discardQuestions, 1);
  discardGate->set();
  run(std::move(asking));
  EXPECT_FALSE(edited->state().confirmingClose);
  EXPECT_EQ(pops, 0) << "kept editing";

  // Without a gate the next question is answered at once, now with discard set.
  discardGate.reset();
  discard = true;
  run(edited->closePage());
  EXPECT_EQ(pops, 1);
  // The edits were thrown away, so the caller gets no id.
  EXPECT_FALSE(popped.has_value());
}

TEST_F(ConfigurationEditorTest, AnImportedDocumentLeavesItsRoutingDataOutOfTheEditorAndSaves) {
  // Starting from the built-in template gives a document that can be saved. The empty asset list
  // makes it carry routing data without anything to download.
  Json shared = JsonConfigurationEditorController::builtInTemplate();
  shared["name"] = "Shared";
  shared["geodata"] = {{"assets", Json::array()}};
  auto page = editor(ConfigurationKind::customAdvanced);
  // The imported name is taken over only into an empty field, so the field is cleared first.
  page->nameField().setText(QString());
  clipboard = QString::fromStdString(shared.dump());

  answer = false;
  const QString before = page->jsonField().text();
  run(page->transfers().import(true));
  EXPECT_EQ(questions, QStringList{QStringLiteral("Replace the custom route currently in the editor?")});
  EXPECT_EQ(page->jsonField().text(), before) << "declined: nothing changes";
  EXPECT_FALSE(page->transfers().state().notice.has_value());

  answer = true;
  run(page->transfers().import(true));
  EXPECT_FALSE(page->transfers().state().busy);
  EXPECT_EQ(questions.size(), 2) << "asked again";
  EXPECT_EQ(page->transfers().state().notice,
            QStringLiteral("Custom route imported into the editor. Save to keep it."));
  EXPECT_EQ(page->state().name, QStringLiteral("Shared")) << "an empty name field takes the imported name";
  // The routing data is kept with the import draft and not shown in the text. A save refuses text
  // containing it, as the test of refused saves shows.
  EXPECT_FALSE(page->jsonField().text().contains(QStringLiteral("geodata")));
  ASSERT_NE(page->transfers().importDraft(), nullptr);

  run(page->save());
  ASSERT_EQ(pops, 1) << page->state().error.value_or(QString()).toStdString();
  // A draft that outlived its save would attach its routing data to whatever is saved next.
  EXPECT_EQ(page->transfers().importDraft(), nullptr) << "the save consumed the import";
  EXPECT_FALSE(page->transfers().state().notice.has_value());
}

TEST_F(ConfigurationEditorTest, ABrokenImportSaysWhereAndChangesNothing) {
  struct Case {
    const char* what;
    std::optional<QString> text;
    QString noticeStart;  // empty: no notice
  };
  // Columns count from one and include the leading blanks: two blanks, the brace at 3, the quoted
  // key from 4 to 14, the colon at 15, a blank and the bracket at 17 put the wrong brace at column
  // 18. Text that does not start as an object gets no position.
  const Case cases[] = {
      {"object with a syntax error", QStringLiteral("  {\"outbounds\": [}"),
       QStringLiteral("Line 1, column 18\nAdd failed")},
      {"array", QStringLiteral("[1,"), QStringLiteral("Add failed")},
      {"empty clipboard", std::nullopt, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto page = editor(ConfigurationKind::raw);
    const QString before = page->jsonField().text();
    clipboard = c.text;
    run(page->transfers().import(true));
    const auto& t = page->transfers().state();
    EXPECT_FALSE(t.busy);
    // No action may be left marked as running after a failure, or its button would keep showing
    // progress.
    EXPECT_FALSE(t.action.has_value());
    if (c.noticeStart.isEmpty()) {
      EXPECT_FALSE(t.notice.has_value());
    } else {
      ASSERT_TRUE(t.notice.has_value());
      EXPECT_TRUE(t.notice->startsWith(c.noticeStart)) << t.notice->toStdString();
      EXPECT_TRUE(t.failed);
    }
    EXPECT_EQ(page->jsonField().text(), before);
    // A failed import must leave no draft behind, since the next save would use it.
    EXPECT_EQ(page->transfers().importDraft(), nullptr);
  }
}

TEST_F(ConfigurationEditorTest, ExportOffersASanitisedFileNameAndACancelLeavesNoNotice) {
  auto page = editor(ConfigurationKind::raw);
  // Trimming comes with the replacement: " a/b " is offered as "a_b.json".
  page->nameField().setText(QStringLiteral(" a/b "));
  run(page->transfers().exportJson());
  EXPECT_EQ(savedName, QStringLiteral("a_b.json"));
  EXPECT_TRUE(savedBytes.contains("\"outbounds\""));
  EXPECT_EQ(page->transfers().state().notice, QStringLiteral("Original JSON exported"));

  // A cancelled dialog is no failure and no success, so even the notice of the export before it is
  // removed.
  saveAccepted = false;
  run(page->transfers().exportJson());
  EXPECT_FALSE(page->transfers().state().notice.has_value());
  EXPECT_FALSE(page->transfers().state().busy);

  // Each forbidden character becomes its own underscore and runs are not merged: the six after z
  // give six underscores. Control characters such as the tab are replaced too, letters outside
  // ASCII are kept, and a blank name falls back to "xray.json".
  const std::pair<QString, QString> names[] = {
      {QStringLiteral("   "), QStringLiteral("xray.json")},
      {QStringLiteral("x:y*z?\"<>|\\"), QStringLiteral("x_y_z______.json")},
      {QStringLiteral("tab\there"), QStringLiteral("tab_here.json")},
      {QStringLiteral("Домой"), QStringLiteral("Домой.json")},
  };
  for (const auto& [name, file] : names) {
    EXPECT_EQ(ConfigurationTransferController::exportFileName(name), file) << name.toStdString();
  }
}

TEST_F(ConfigurationEditorTest, TheSharingCountRunsOneAtATimeAndEndsOnTheNewestText) {
  // Each count answers the text's length, or fails for text that is not an object; the first
  // one waits for the gate.
  std::vector<std::string> asked;
  auto countGate = std::make_shared<Completion>();
  JsonConfigurationEditorController::Services s = services();
  // asked is captured by reference and so must outlive the controller, which it does by being
  // declared first. Recording the text before any wait lets the test see a count as soon as it
  // starts.
  s.sharingDataCount = [&asked, countGate](std::string text, std::vector<GeoDataInput>) -> QCoro::Task<std::size_t> {
    asked.push_back(text);
    // The size is 1 only during the first call, so later counts answer without waiting.
    if (asked.size() == 1) co_await countGate->wait();
    if (!text.starts_with("{")) throw FormatError("Configuration must be an object");
    co_return text.size();
  };
  auto page = std::make_unique<JsonConfigurationEditorController>(ConfigurationKind::raw, std::nullopt, pageUi(), s);
  run(page->load());
  // Loading alone starts a count, for the document a new configuration begins with.
  ASSERT_TRUE(test::waitUntil([&] { return asked.size() == 1; }));

  // Typing while that count runs asks nothing more until it ends, and then only about the
  // newest text; the answer for the older text is not shown.
  const QString newest = QStringLiteral("{\"outbounds\": [{\"tag\": \"é\"}]}");
  // Three edits arrive while the first count is held. The first two are unfinished JSON, and they
  // must be skipped altogether and not queued.
  for (const QString& text : {QStringLiteral("{"), QStringLiteral("{\"out"), newest}) page->jsonField().setText(text);
  test::settle();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_FALSE(page->state().sharingDataCount.has_value());
  countGate->set();
  ASSERT_TRUE(test::waitUntil([&] { return page->state().sharingDataCount.has_value(); }));
  // One count for the loaded text and one for the newest: the two texts in between were never
  // asked about.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked.back(), newest.toStdString());
  // The count works on UTF-8 bytes, not on characters: the é takes two bytes, so the 29 characters
  // give 30.
  EXPECT_EQ(page->state().sharingDataCount, qint64(newest.toUtf8().size()));

  // A text that is not a configuration leaves the count unknown; the next one is counted again.
  page->jsonField().setText(QStringLiteral("[]"));
  ASSERT_TRUE(test::waitUntil([&] { return asked.size() == 3; }));
  // The third count fails. Settling lets that failure arrive before the state is checked, so the
  // missing number is its outcome and not merely a pending answer.
  test::settle();
  EXPECT_FALSE(page->state().sharingDataCount.has_value());
  page->jsonField().setText(QStringLiteral("{}"));
  // The text "{}" has two bytes. Reaching that number shows that one failed count does not stop
  // the following ones.
  ASSERT_TRUE(test::waitUntil([&] { return page->state().sharingDataCount == qint64(2); }));
}

TEST_F(ConfigurationEditorTest, TheSharingCountOfTheRealTransferServiceComesBackFromThePool) {
  JsonConfigurationEditorController::Services s = services();
  // Null makes the controller fall back to the transfer service, whose answer arrives later, hence
  // the waits.
  s.sharingDataCount = nullptr;  // the transfer service's own count
  auto page = std::make_unique<JsonConfigurationEditorController>(ConfigurationKind::raw, std::nullopt, pageUi(), s);
  run(page->load());
  ASSERT_TRUE(test::waitUntil([&] { return page->state().sharingDataCount == qint64(0); }));
  page->jsonField().setText(QStringLiteral("[]"));
  // Checked without waiting: an edit clears the old number at once, so a count never stands beside
  // a text it was not made for.
  EXPECT_FALSE(page->state().sharingDataCount.has_value());
  page->jsonField().setText(QStringLiteral("{\"routing\": {\"rules\": [{\"domain\": [\"geosite:cn\"]}]}}"));
  // The reference to geosite:cn adds nothing to the number, but a valid document yields zero,
  // which differs from the unknown value of an invalid one.
  ASSERT_TRUE(test::waitUntil([&] { return page->state().sharingDataCount == qint64(0); }));
  page->jsonField().setText(QStringLiteral("{\"routing\": "));
  test::settle();
  EXPECT_FALSE(page->state().sharingDataCount.has_value());
}

TEST_F(ConfigurationEditorTest, SuggestionsOfferTheValuesOfTheInstalledRoutingData) {
  // The ASSERT ends only this lambda, so a file that cannot be opened marks the test as failed
  // while the test body goes on.
  const auto write = [this](const QString& name, const QByteArray& bytes) {
    QFile file(geodata.file(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  // The content of the .dat files is no real routing data; the values offered come from the code
  // lists in the .json files next to them.
  write(QStringLiteral("geosite.dat"), "data");
  write(QStringLiteral("geosite.json"), R"({"codes":[{"code":"cn","ruleCount":3},{"code":"none","ruleCount":0}]})");
  write(QStringLiteral("geoip.dat"), "data");
  write(QStringLiteral("geoip.json"), R"({"codes":[{"code":"private","ruleCount":2}]})");
  for (const ConfigurationKind kind : {ConfigurationKind::raw, ConfigurationKind::customAdvanced}) {
    auto page = editor(kind);
    EXPECT_TRUE(page->state().domainSuggestions.contains(QStringLiteral("geosite:cn")));
    EXPECT_FALSE(page->state().domainSuggestions.contains(QStringLiteral("geosite:none"))) << "a code without rules";
    // The list is compared as a whole, so an address suggestion from the other file would be
    // noticed.
    EXPECT_EQ(page->state().ipSuggestions, QStringList{QStringLiteral("geoip:private")});
  }
  // Unreadable routing data leaves the editor without suggestions, nothing more.
  write(QStringLiteral("geoip.json"), "not json");
  // A new controller is needed, because the existing ones took their suggestions from the files as
  // they were at load time.
  auto page = editor(ConfigurationKind::raw);
  EXPECT_TRUE(page->state().loaded);
  EXPECT_TRUE(page->state().ipSuggestions.isEmpty());
}

TEST_F(ConfigurationEditorTest, ThePageWiresTheTransferToolsAndShowsARefusedSaveInTheEditor) {
  // Declared inside the test, so the window and the page in it are destroyed before the fixture's
  // services that the page uses.
  QWidget window;
  window.resize(900, 900);
  auto* layout = new QVBoxLayout(&window);
  auto* page = new JsonConfigurationEditorPage(ConfigurationKind::customAdvanced, std::nullopt, services());
  layout->addWidget(page);
  window.show();
  // The page starts its own load, so the test waits for the result instead of calling load().
  ASSERT_TRUE(test::waitUntil([&] { return page->controller().state().loaded; }));
  ConfigurationTransferTools& tools = page->transferTools();
  EXPECT_TRUE(tools.importFileButton()->isEnabled());
  EXPECT_TRUE(tools.clipboardButton()->isEnabled());
  EXPECT_TRUE(tools.exportButton()->isEnabled());
  EXPECT_TRUE(tools.shareButton()->isEnabled());
  EXPECT_EQ(tools.shareButton()->warning(),
            QStringLiteral("This routing template includes your rules and data source URLs, but no selected "
                           "servers. Share it only with people you trust."));

  // A pasted document with routing data is refused at save, its text in the editor's panel.
  Json shared = JsonConfigurationEditorController::builtInTemplate();
  shared["geodata"] = {{"assets", Json::array()}};
  page->controller().nameField().setText(QStringLiteral("Pasted"));
  page->controller().jsonField().setText(QString::fromStdString(shared.dump(2)));
  // The controller is used directly here, and the checks then look at the editor: the page has to
  // carry the failure from one to the other.
  run(page->controller().save());
  const auto& shown = page->editor().cubit().state().diagnostic;
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(QString::fromStdString(shown->message()),
            QStringLiteral("Use Import to install geodata.assets before saving"));
  // The panel becomes visible only after events are processed, so its visibility is awaited while
  // the diagnostic itself is already there.
  ASSERT_TRUE(test::waitUntil(
      [&] { return page->editor().findChild<QWidget*>(QStringLiteral("json-editor-diagnostic"))->isVisible(); }));

  // Read clipboard imports the same document: the routing data stays with the import.
  clipboard = QString::fromStdString(shared.dump());
  QTest::mouseClick(tools.clipboardButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return tools.noticeLabel()->isVisible(); }));
  EXPECT_EQ(tools.noticeLabel()->text(), QStringLiteral("Custom route imported into the editor. Save to keep it."));
  // Copying is offered for failures only, so a successful import shows its notice without the
  // button.
  EXPECT_FALSE(tools.copyErrorButton()->isVisible());
  EXPECT_FALSE(page->controller().jsonField().text().contains(QStringLiteral("geodata")));

  // A failed import offers to copy its notice.
  clipboard = QStringLiteral("[1,");
  QTest::mouseClick(tools.clipboardButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return tools.copyErrorButton()->isVisible(); }));
  QTest::mouseClick(tools.copyErrorButton(), Qt::LeftButton);
  // This reads the real application clipboard. The fixture's clipboard field only feeds imports
  // and would not show the copy.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), tools.noticeLabel()->text());

  // A blank editor has nothing to export or share.
  page->controller().jsonField().setText(QStringLiteral("  "));
  // Blanks count as nothing, so the text is not merely checked for being empty. Importing stays
  // possible, since it is a way to fill the editor.
  EXPECT_FALSE(tools.exportButton()->isEnabled());
  EXPECT_FALSE(tools.shareButton()->isEnabled());
  EXPECT_TRUE(tools.clipboardButton()->isEnabled());
}

// Typing into a stored document on the page changes the field's one copy of it in place: the
// page's state, the editor, its syntax check and the sharing count keep no copy across a
// keystroke (a copy would cost every keystroke the whole document).
TEST_F(ConfigurationEditorTest, TypingIntoAStoredDocumentChangesItInPlace) {
  // Builds a document of 2001 outbounds, with numbered tags so that one spot in the middle can be
  // found by its text.
  std::string document = "{\n  \"outbounds\": [\n";
  for (int i = 0; i < 2000; ++i)
    document += "    {\"protocol\": \"freedom\", \"tag\": \"direct" + std::to_string(i) + "\"},\n";
  document += "    {\"protocol\": \"blackhole\", \"tag\": \"block\"}\n  ]\n}";
  // Stored directly, so the text keeps exactly this formatting and can be compared with the field
  // at the end.
  const std::int64_t id = storeRaw("Large", document);
  JsonConfigurationEditorController::Services s = services();
  s.sharingDataCount = nullptr;  // the transfer service's own count, on its worker
  QWidget window;
  window.resize(900, 900);
  auto* layout = new QVBoxLayout(&window);
  auto* page = new JsonConfigurationEditorPage(ConfigurationKind::raw, id, s);
  layout->addWidget(page);
  window.show();
  ASSERT_TRUE(test::waitUntil([&] { return page->controller().state().loaded; }));
  JsonEditingController& field = page->controller().jsonField();
  // The typing pauses until the syntax check and the sharing count have read the text.
  const auto checked = [&] {
    // The condition is never true, so this is a plain pause of 700 ms. It gives delayed checks
    // time to start; without it the wait below could succeed on the state from before the typing.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(700));
    return test::waitUntil([&] {
      return !page->editor().cubit().syntaxCheckRunning() && page->controller().state().sharingDataCount.has_value();
    });
  };
  ASSERT_TRUE(checked());

  QsciScintilla* code = test::codeOf(page->editor());
  code->setFocus();
  const qsizetype middle = field.text().indexOf(QStringLiteral("direct1000"));
  // Equal ends make an empty selection, which puts the cursor just before the tag.
  field.setSelection(middle, middle);
  // QString shares its buffer between copies and moves to a new one when a shared string is
  // changed. An unchanged address after a keystroke therefore means that nobody else held a copy
  // at that moment.
  const QChar* const buffer = field.text().constData();
  // The typing comes in two bursts with a finished check between them. The second burst would
  // catch a copy that the syntax check or the count took and kept.
  for (const char* keys : {"xy", "z"}) {
    for (const char* key = keys; *key != 0; ++key) {
      QTest::keyClick(code, *key);
      // Handlers that run from the event loop get their turn before the address is compared, so a
      // copy they keep shows up at the next key.
      QApplication::processEvents();
      EXPECT_EQ(field.text().constData(), buffer) << "typing " << *key << " copied the document";
    }
    EXPECT_TRUE(page->controller().state().dirty());
    EXPECT_TRUE(page->controller().canSave());
    ASSERT_TRUE(checked());
  }
  // Three typed characters and the ten of "direct1000" make the 13 compared here.
  EXPECT_EQ(field.text().mid(middle, 13), QStringLiteral("xyzdirect1000"));

  // Typed back to the stored text: nothing is unsaved any more.
  for (int i = 0; i < 3; ++i) QTest::keyClick(code, Qt::Key_Backspace);
  QApplication::processEvents();
  EXPECT_EQ(field.text().constData(), buffer);
  EXPECT_EQ(field.text(), QString::fromStdString(document));
  // The unsaved state follows from comparing texts and is not a flag that any edit sets for good.
  EXPECT_FALSE(page->controller().state().dirty());
}

// The raw-configuration editor as a newcomer meets it at the window's default size: Tab goes
// through what acts in reading order, every icon is the kit's, the document opens at its first
// line; pictures in both themes.
TEST_F(ConfigurationEditorTest, TheRawEditorsKeyboardOrderIconsAndFirstLine) {
  registerAppFonts();
  std::string longText = "{\n  \"name\": \"Home\",\n  \"outbounds\": [\n";
  // Eighty entries make the document taller than the window, so opening at the first line is a
  // real condition and not met by default.
  for (int i = 0; i < 80; ++i)
    longText += "    {\"protocol\": \"freedom\", \"tag\": \"direct" + std::to_string(i) + "\"},\n";
  longText += "    {\"protocol\": \"blackhole\", \"tag\": \"block\"}\n  ]\n}";
  const std::int64_t id = storeRaw("Home", longText);
  // Each round builds its own window after the theme is applied, so no widget carries colours over
  // from the other theme.
  for (const auto& [brightness, name] : {std::pair{Brightness::light, "light"}, std::pair{Brightness::dark, "dark"}}) {
    AppTheme::apply(AppTheme::material(brightness, true,
                                       brightness == Brightness::light ? BrandPalette::resolve(std::nullopt).light
                                                                       : BrandPalette::resolve(std::nullopt).dark));
    QWidget window;
    window.resize(580, 840);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new JsonConfigurationEditorPage(ConfigurationKind::raw, id, services());
    layout->addWidget(page);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return page->controller().state().loaded; }));
    // The editor numbers the lines it has painted; the numbers show from the next frame on.
    window.repaint();
    test::settle();

    // The names are joined into one string so that a failure prints the whole order at once. The
    // code editor takes a single place in it, and Save comes last.
    EXPECT_EQ(test::tabOrder(&window).join(" | "),
              QStringList({"Cancel", "page-help", "Configuration name", "json-editor-code", "transfer-import-file",
                           "transfer-read-clipboard", "transfer-export", "share-action", "config-editor-cancel", "Save"})
                  .join(" | "))
        << "back, help, name, editor, the transfer tools, then the action bar";
    // The list of icons from elsewhere must be empty; joined to text, a failure names the ones
    // that do not belong.
    EXPECT_EQ(test::foreignIcons(&window).join(" | ").toStdString(), "");
    QsciScintilla* code = test::codeOf(page->editor());
    EXPECT_EQ(code->SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE), 0) << "opens at its first line";
    // The cursor is checked as well as the scroll position, since a cursor further down would pull
    // the view away at the first key.
    EXPECT_EQ(code->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS), 0);

    const QString folder = test::requiredTestPath("TOVIK_BINARY_DIR") + QStringLiteral("/screenshots");
    // mkpath succeeds when the folder already exists, so repeated runs simply replace the
    // pictures.
    QDir().mkpath(folder);
    EXPECT_TRUE(window.grab().toImage().save(folder + QStringLiteral("/raw_editor_%1.png").arg(QLatin1String(name))));
  }
  // The theme applies to the whole process and the last round was dark, so the light one is put
  // back for the tests that follow.
  AppTheme::apply(AppTheme::material(Brightness::light, true, BrandPalette::resolve(std::nullopt).light));
}

TEST(ConfigurationEditorDocumentation, TheAddressFollowsTheLanguage) {
  EXPECT_EQ(JsonConfigurationEditorController::documentationUrl(QStringLiteral("ru")).path(),
            QStringLiteral("/ru/docs/configuration/advanced-routing/"));
  EXPECT_EQ(JsonConfigurationEditorController::documentationUrl(QStringLiteral("zh")).path(),
            QStringLiteral("/zh/docs/configuration/advanced-routing/"));
  // A language without its own section, here "fa", gets the path without a prefix instead of one
  // that begins with its code.
  EXPECT_EQ(JsonConfigurationEditorController::documentationUrl(QStringLiteral("fa")).path(),
            QStringLiteral("/docs/configuration/advanced-routing/"));
}

}  // namespace
}  // namespace tovik
