// The server editor's holder through the real asset service, coordinator (with the stand-in
// native side) and the built core library's outbound test, with the recording window port.

#include <gtest/gtest.h>

#include "core/async/launch.h"
#include "core/db/core_config_dao.h"
#include "core/tools/json.h"
#include "pages/servers/editor/server_editor_controller.h"
#include "service/servers/assets/server_asset_fixture.h"
#include "service/servers/outbound/outbound_rows.h"
#include "support/recording_page_ui.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// Drives an editor controller from loading through typing, saving and closing, then compares its
// state, the recorded window calls and the stored row. Expected text goes through the same
// indented JSON writer as the loaded draft, so the two compare as plain strings. Answers to
// questions are queued in ui_.confirmAnswers before the call that asks. Tasks given to run have
// finished by the next line, while start leaves them in flight so a test can act in the middle of
// a save.
QString textOf(const Json& outbound) { return QString::fromStdString(writeJsonIndented(outbound)); }

class ServerEditorControllerTest : public ServerAssetTest {
 public:
  // The editor goes first because it was built on the base fixture's database and coordinator. A
  // test may already have closed it, as the last one does, so close() has to tolerate a second
  // call.
  void TearDown() override {
    if (editor_) run(editor_->close());
    editor_.reset();
    ServerAssetTest::TearDown();
  }

  // Returns once loading has finished. A second call replaces editor_, which leaves the earlier
  // reference dangling, so close the first editor and stop using its reference before opening
  // another.
  ServerEditorController& open(std::int64_t id) {
    ServerAssetService::Dependencies d;
    d.database = &db();
    d.coordinator = coordinator.get();
    d.subscriptions = subscriptions.get();
    // The text is taken by value so that the coroutine frame owns it.
    d.testXray = [this](std::string text) -> QCoro::Task<std::string> {
      std::string answer = core.testXray(text);
      co_return answer;
    };
    d.schedulePings = [](std::vector<std::int64_t>) {};
    d.preparation = [this] { return prepDeps(); };
    editor_ = std::make_unique<ServerEditorController>(id, d, ui_);
    run(editor_->load());
    return *editor_;
  }
  void start(QCoro::Task<void> task) { launch(nullptr, QStringLiteral("test"), std::move(task)); }
  // Goes through the field itself, so dirty and canSave follow from the field's own change
  // handling rather than being set by the test.
  void type(const QString& text) { editor_->jsonField().setText(text); }
  bool idle() { return !editor_->state().busy && !editor_->state().confirmingClose; }

  // Declared before editor_ and therefore destroyed after it, since the editor is constructed with
  // this port.
  RecordingPageUi ui_;
  std::unique_ptr<ServerEditorController> editor_;
};

TEST_F(ServerEditorControllerTest, LeavingWithoutChangesNeverAsksAndDiscardAsksOnlyWhenDirty) {
  const std::int64_t id = addValid("Alpha", 120);
  ServerEditorController& editor = open(id);
  EXPECT_FALSE(editor.state().loading);
  EXPECT_EQ(editor.state().name(), QStringLiteral("Alpha"));
  EXPECT_EQ(editor.state().jsonText, textOf(validOutbound("Alpha")));
  EXPECT_FALSE(editor.state().dirty());
  // No answer is queued here: a clean draft has to return true without reaching the question.
  EXPECT_TRUE(run(editor.confirmClose()));
  EXPECT_TRUE(ui_.confirmations.empty());

  type(textOf(validOutbound("Beta")));
  EXPECT_TRUE(editor.state().dirty());
  EXPECT_FALSE(editor.state().canPop());
  ui_.confirmAnswers.push_back(false);  // "Keep editing"
  run(editor.closePage());
  ASSERT_EQ(ui_.confirmations.size(), 1u);
  EXPECT_EQ(ui_.confirmations[0].title, QStringLiteral("Discard unsaved changes?"));
  EXPECT_EQ(ui_.confirmations[0].confirmLabel, QStringLiteral("Discard changes"));
  EXPECT_TRUE(ui_.confirmations[0].destructive);
  EXPECT_TRUE(ui_.pops.empty());
  // Refusing to discard must also leave the typed text in the field, not just the page open.
  EXPECT_EQ(editor.jsonField().text(), textOf(validOutbound("Beta")));

  ui_.confirmAnswers.push_back(true);
  run(editor.closePage());
  ASSERT_EQ(ui_.pops.size(), 1u);
  // A discard pops without a value, whereas a save pops with the server's id, so the opener can
  // tell them apart.
  EXPECT_FALSE(ui_.pops[0].has_value());
  EXPECT_EQ(rowOf(id)->name, QStringLiteral("Alpha"));
}

TEST_F(ServerEditorControllerTest, ASaveRenamesTheServerAndClosesWithItsId) {
  const std::int64_t id = addValid("Alpha", 120);
  ServerEditorController& editor = open(id);
  // Blank text differs from the loaded draft, yet being changed is not enough to make it savable.
  type(QStringLiteral("   "));
  EXPECT_FALSE(editor.state().canSave());
  type(textOf(validOutbound("Renamed")));
  ASSERT_TRUE(editor.state().canSave());
  run(editor.save());
  EXPECT_EQ(rowOf(id)->name, QStringLiteral("Renamed"));
  EXPECT_EQ(ui_.toasts(), QStringList{QStringLiteral("Settings saved")});
  ASSERT_EQ(ui_.pops.size(), 1u);
  EXPECT_EQ(ui_.pops[0]->toLongLong(), id);
  EXPECT_TRUE(ui_.confirmations.empty());  // no second question on the way out
}

TEST_F(ServerEditorControllerTest, AnEditOfTheRunningServerAsksAndNoWritesNothing) {
  const std::int64_t running = addValid("Running", 50);
  addValid("Other", 200);
  connect();
  // The question depends on the edited server being the one in use, so this is settled before the
  // edit.
  ASSERT_EQ(runningNodes(), std::set<std::int64_t>{running});
  const CoreConfigData before = *rowOf(running);
  ServerEditorController& editor = open(running);
  // The name stays the same and only the port argument is new, so the question comes from the
  // changed outbound, not from a rename.
  type(textOf(validOutbound("Running", 8443)));
  ui_.confirmAnswers.push_back(false);
  run(editor.save());
  ASSERT_EQ(ui_.confirmations.size(), 1u);
  EXPECT_EQ(ui_.confirmations[0].title, QStringLiteral("Apply this change?"));
  EXPECT_EQ(ui_.confirmations[0].confirmLabel, QStringLiteral("Apply and reconnect"));
  EXPECT_EQ(*rowOf(running), before);
  EXPECT_TRUE(ui_.pops.empty());
  EXPECT_TRUE(editor.state().dirty());
  EXPECT_TRUE(editor.state().canSave());
  EXPECT_FALSE(editor.state().error);

  // Saving the text unchanged (a tag-only edit) asks nothing.
  type(textOf(validOutbound("Running")));
  run(editor.save());
  // The recorder accumulates, so a count still at 1 means the second save added no question.
  EXPECT_EQ(ui_.confirmations.size(), 1u);
}

TEST_F(ServerEditorControllerTest, ARowChangedMeanwhileAndSyntaxErrorsAreShownAndNothingIsStored) {
  const std::int64_t id = addValid("Alpha", 120);
  ServerEditorController& editor = open(id);
  // The comma after "x" with no member behind it makes this invalid JSON.
  type(QStringLiteral("{\n  \"tag\": \"x\",\n}"));
  run(editor.save());
  ASSERT_TRUE(editor.state().diagnostic);
  EXPECT_TRUE(editor.state().diagnostic->offset().has_value()) << editor.state().diagnostic->message();
  ASSERT_TRUE(editor.state().error);
  EXPECT_TRUE(editor.state().error->startsWith(QStringLiteral("Save failed\n")));
  // Any edit clears it.
  type(textOf(validOutbound("Mine", 8443)));
  EXPECT_FALSE(editor.state().error);

  // Writes the row behind the open editor: it loaded Alpha, the draft says Mine on 8443 and the
  // table now holds Theirs on 9443. The save has to notice that the row is no longer the one it
  // loaded.
  CoreConfigData other = *rowOf(id);
  other.data =
      QString::fromLatin1(QByteArray::fromStdString(encodeSingleOutbound(validOutbound("Theirs", 9443))).toBase64());
  run(CoreConfigDao(db()).updateRow(other));
  run(editor.save());
  EXPECT_EQ(editor.state().error, QStringLiteral("Save failed\nServer changed while editing"));
  EXPECT_EQ(*rowOf(id), other);
  EXPECT_TRUE(ui_.pops.empty());
}

TEST_F(ServerEditorControllerTest, TypingDuringTheSaveKeepsThePageWithTheEarlierDraftSaved) {
  const std::int64_t running = addValid("Running", 50);
  addValid("Other", 200);
  connect();
  ServerEditorController& editor = open(running);
  type(textOf(validOutbound("First", 8443)));
  // Holds the save at its question even though the yes is already queued, giving a fixed point at
  // which to type and close.
  ui_.holdAsks();
  ui_.confirmAnswers.push_back(true);
  start(editor.save());
  ASSERT_TRUE(waitUntil([this] { return !ui_.confirmations.empty(); }));
  // Cancel while the save runs does nothing.
  start(editor.closePage());
  // A missing pop proves something only after the close task has had its chance to run.
  settle();
  EXPECT_TRUE(ui_.pops.empty());
  // The save started with First, so that name reaches the row while Second stays in the field as
  // an unsaved draft.
  type(textOf(validOutbound("Second", 8443)));
  ui_.releaseAsks();
  ASSERT_TRUE(waitUntil([this] { return !editor_->state().busy; }));
  settle();
  EXPECT_EQ(rowOf(running)->name, QStringLiteral("First"));
  EXPECT_EQ(ui_.toasts(),
            QStringList{QStringLiteral("The earlier draft was saved. Your newer edits have not been saved.")});
  EXPECT_TRUE(ui_.pops.empty());
  EXPECT_TRUE(editor.state().dirty());
}

TEST_F(ServerEditorControllerTest, AServerThatIsGoneLoadsWithoutADraftAndClosingDuringTheQuestionStoresNothing) {
  ServerEditorController& missing = open(424242);
  EXPECT_FALSE(missing.state().draft);
  EXPECT_EQ(missing.state().error, QStringLiteral("failed\nServer no longer exists"));
  EXPECT_FALSE(missing.state().canSave());
  run(editor_->close());

  const std::int64_t running = addValid("Running", 50);
  addValid("Other", 200);
  connect();
  const CoreConfigData before = *rowOf(running);
  ServerEditorController& editor = open(running);
  type(textOf(validOutbound("Running", 8443)));
  ui_.holdAsks();
  ui_.confirmAnswers.push_back(true);
  start(editor.save());
  ASSERT_TRUE(waitUntil([this] { return !ui_.confirmations.empty(); }));
  // The save is still waiting for its answer here. The yes released afterwards must find the
  // editor closed and write nothing.
  run(editor_->close());
  ui_.releaseAsks();
  settle();
  EXPECT_EQ(*rowOf(running), before);
}

}  // namespace
}  // namespace tovik::test
