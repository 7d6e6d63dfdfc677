// The JSON editor's logic on its state holder, with a hand-driven clock for the syntax check
// (the check itself runs on a worker; `advance` waits for its result).

#include "pages/shared/widgets/json_editor_state.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include "core/async/run_in_pool.h"
#include "support/run_task.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

// A clock that only moves when the test says so.
struct ManualClock {
  // Time starts at zero and is only compared with itself, so a test works in offsets from its own
  // start.
  std::chrono::milliseconds now{0};
  // The moment the pending shot falls due, on the same scale as `now`; empty while nothing is
  // pending. There is one slot, so a new start replaces the shot before it.
  std::optional<std::chrono::milliseconds> due;
  std::function<void()> fire;

  // Fires at most one shot per call, after `now` has moved by the whole step. A timer started
  // again from inside the shot therefore counts from the end of that step.
  void advance(std::chrono::milliseconds by) {
    now += by;
    if (due && *due <= now) {
      // Both fields are emptied before the call, because the shot may start the timer again and
      // clearing them afterwards would erase the new one.
      due.reset();
      auto shot = std::move(fire);
      shot();
    }
  }
};

// Holds only a reference, so the test keeps moving the clock after the timer itself has been
// handed to the cubit.
class ManualTimer : public JsonEditorTimer {
 public:
  explicit ManualTimer(ManualClock& clock) : clock_(clock) {}
  void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
    // Stored as a moment, not a delay: started at 200 ms with a delay of 300 ms, it is due at 500
    // ms.
    clock_.due = clock_.now + delay;
    clock_.fire = std::move(fire);
  }
  void cancel() override {
    clock_.due.reset();
    clock_.fire = nullptr;
  }

 private:
  ManualClock& clock_;
};

using namespace std::chrono_literals;

// Member order matters: the cubit comes last and is destroyed first, while the clock and
// controller it points to still exist.
struct Editor {
  ManualClock clock;
  JsonEditingController controller;
  std::unique_ptr<JsonEditorCubit> cubit;

  explicit Editor(const QString& text, std::optional<JsonDiagnostic> external = std::nullopt, QStringList domains = {})
      : controller(text) {
    cubit = std::make_unique<JsonEditorCubit>(&controller, std::move(external), std::move(domains), QStringList{},
                                              JsonEditorKind::raw, std::make_unique<ManualTimer>(clock));
  }

  std::optional<std::string> shown() const {
    const auto& d = cubit->state().diagnostic;
    return d ? std::optional(d->message()) : std::nullopt;
  }
  // Moves the clock, then waits for a check that it started to come back.
  void advance(std::chrono::milliseconds by) {
    // Tests that need to see a check in flight call `clock.advance` directly, since this helper
    // returns only once the check has ended.
    clock.advance(by);
    EXPECT_TRUE(test::waitUntil([this] { return !cubit->syntaxCheckRunning(); }));
  }
  // Replaces an empty range at the caret, which is an insertion. Tests that never set a selection
  // count on the caret being at the end of the text.
  void type(const QString& text) {
    const qsizetype at = controller.selectionExtent();
    controller.replace(at, at, text);
  }
};

// The keys fall at 300 ms and 500 ms. The second moves the due time from 600 to 800 ms, so nothing
// shows at 700 ms and the error returns at 800 ms.
TEST(JsonEditorStateTest, ThePanelHidesOnTheFirstKeyAndReturnsAfterTheTypingPauses) {
  Editor editor("{\"a\": ");
  editor.advance(299ms);
  EXPECT_FALSE(editor.shown());
  editor.advance(1ms);
  ASSERT_TRUE(editor.shown());
  ASSERT_TRUE(editor.cubit->state().diagnosticRange);

  editor.type("1");
  EXPECT_FALSE(editor.shown()) << "hidden at once";
  editor.advance(200ms);
  editor.type(",");
  editor.advance(200ms);
  EXPECT_FALSE(editor.shown()) << "the check waits for the last key";
  editor.advance(100ms);
  EXPECT_TRUE(editor.shown());

  editor.type("\"b\":2}");
  editor.advance(300ms);
  EXPECT_FALSE(editor.shown());
}

TEST(JsonEditorStateTest, BlankTextHasNoSyntaxError) {
  for (const QString& text : {QString(), QString("  \n\t ")}) {
    Editor editor(text);
    // The full delay passes, so the missing error is the check's answer and not a check still to
    // come.
    editor.advance(300ms);
    EXPECT_FALSE(editor.shown());
  }
}

TEST(JsonEditorStateTest, AnOutsideDiagnosticWinsUntilTheNextEdit) {
  Editor editor("{", JsonDiagnostic("Name is taken", std::nullopt, JsonPath{}));
  editor.advance(300ms);
  EXPECT_EQ(editor.shown(), "Name is taken");
  // A space leaves the text broken, so an error must still show, but now the syntax check's own.
  editor.type(" ");
  editor.advance(300ms);
  ASSERT_TRUE(editor.shown());
  EXPECT_NE(editor.shown(), "Name is taken");

  // One that cannot be placed is shown without a range.
  editor.cubit->updateDiagnostic(JsonDiagnostic("Somewhere", 999));
  EXPECT_EQ(editor.shown(), "Somewhere");
  EXPECT_FALSE(editor.cubit->state().diagnosticRange);
}

TEST(JsonEditorStateTest, SuggestionsNeedFocusACollapsedSelectionAndNoComposition) {
  const QString text = R"({"log": {"loglevel": ")";
  Editor editor(text);
  EXPECT_TRUE(editor.cubit->state().completions.empty()) << "no focus yet";
  editor.cubit->setFocused(true);
  // The number is remembered instead of written out, so the test holds when the list of
  // suggestions changes.
  const std::size_t offered = editor.cubit->state().completions.size();
  EXPECT_GT(offered, 1u);

  editor.controller.setSelection(text.size() - 2, text.size());
  EXPECT_TRUE(editor.cubit->state().completions.empty()) << "selection";
  editor.controller.setSelection(text.size(), text.size());
  EXPECT_EQ(editor.cubit->state().completions.size(), offered);
  editor.controller.setComposing(true);
  EXPECT_TRUE(editor.cubit->state().completions.empty()) << "composition";
  // Composition ends before focus is dropped, so the last empty list can only come from the lost
  // focus.
  editor.controller.setComposing(false);
  editor.cubit->setFocused(false);
  EXPECT_TRUE(editor.cubit->state().completions.empty()) << "focus lost";
}

TEST(JsonEditorStateTest, ALargeTextIsIndexedOnAWorkerAndItsSuggestionsFollow) {
  // Larger than what is indexed where it is edited; the caret's string sits in the middle.
  const QString entry = QStringLiteral("{\"tag\": \"t\", \"protocol\": \"vless\"},");
  QString half;
  while (half.size() < JsonEditorCubit::kIndexOnWorkerFrom) half += entry;
  const QString text = QStringLiteral("{\"outbounds\": [") + half + QStringLiteral("{\"protocol\": \"v\"},") + half +
                       QStringLiteral("{}]}");
  // With its closing quote, "v" occurs once, as the other entries hold "vless". Adding 2 passes
  // the opening quote and the letter, leaving the caret just before the closing quote.
  const qsizetype caret = text.indexOf(QStringLiteral("\"v\"")) + 2;
  for (const bool moveMeanwhile : {false, true}) {
    SCOPED_TRACE(moveMeanwhile ? "the caret moved to another string meanwhile" : "typed meanwhile");
    Editor editor(text);
    ASSERT_TRUE(editor.cubit->indexing()) << "indexed as the text arrives, not on the first key";
    editor.controller.setSelection(moveMeanwhile ? 0 : caret, moveMeanwhile ? 0 : caret);
    editor.cubit->setFocused(true);
    EXPECT_TRUE(editor.cubit->state().completions.empty()) << "asked before the tokens are ready";
    if (moveMeanwhile) {
      // Taken in only once the new place has its shape; then at another place again.
      ASSERT_TRUE(test::waitUntil([&] { return !editor.cubit->indexing(); }));
      editor.controller.setSelection(caret, caret);
    }
    editor.type("l");
    ASSERT_TRUE(test::waitUntil([&] { return !editor.cubit->indexing(); }));
    const auto fresh = JsonEditing::complete(editor.controller.text(), editor.controller.selectionExtent(),
                                             JsonEditorKind::raw, {}, {});
    // Two empty lists would also be equal, so the comparison below needs something to compare.
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(editor.cubit->state().completions, fresh) << "the same as a scan of the whole text gives";
  }
}

TEST(JsonEditorStateTest, TheHighlightWrapsAndEscapeHides) {
  Editor editor(R"({"log": {"loglevel": ")");
  editor.cubit->setFocused(true);
  const int count = static_cast<int>(editor.cubit->state().completions.size());
  // With a single entry, both steps would end at index 0 and wrapping could not be seen.
  ASSERT_GT(count, 1);
  editor.cubit->selectCompletion(-1);
  EXPECT_EQ(editor.cubit->state().selectedCompletion, count - 1);
  editor.cubit->selectCompletion(1);
  EXPECT_EQ(editor.cubit->state().selectedCompletion, 0);
  editor.cubit->dismissCompletions();
  EXPECT_TRUE(editor.cubit->state().completions.empty());
  EXPECT_EQ(editor.controller.text(), R"({"log": {"loglevel": ")");
}

TEST(JsonEditorStateTest, ApplyingASuggestionInsertsEscapedTextAndHidesTheStrip) {
  const QString text = R"({"routing": {"rules": [{"domain": ["a)";
  // The domain is a"b\c once C++ has read the literal; the quote and the backslash each gain a
  // backslash in the JSON text. The typed "a" is completed, not doubled.
  Editor editor(text, std::nullopt, {"a\"b\\c"});
  editor.cubit->setFocused(true);
  ASSERT_EQ(editor.cubit->state().completions.size(), 1u);
  editor.cubit->applyCompletion();
  EXPECT_EQ(editor.controller.text(), R"({"routing": {"rules": [{"domain": ["a\"b\\c)");
  EXPECT_EQ(editor.controller.selectionExtent(), editor.controller.text().size());
  EXPECT_TRUE(editor.cubit->state().completions.empty());
}

TEST(JsonEditorStateTest, AClosedHolderIgnoresItsTimerAndItsController) {
  Editor editor("{");
  test::runTask(editor.cubit->close());
  editor.advance(300ms);
  editor.type("x");
  EXPECT_FALSE(editor.shown());
}

TEST(JsonEditorStateTest, AResultForAnOlderTextNeverReplacesTheNewerState) {
  Editor editor("{\"a\": ");
  editor.clock.advance(300ms);
  ASSERT_TRUE(editor.cubit->syntaxCheckRunning()) << "the broken text's check is on its worker";
  // Fixed before that check came back.
  editor.type("1}");
  // The clock stands still here, so the fixed text's check cannot start and the wait ends with the
  // old one.
  ASSERT_TRUE(test::waitUntil([&] { return !editor.cubit->syntaxCheckRunning(); }));
  EXPECT_FALSE(editor.shown()) << "the old text's error over the new text";
  EXPECT_EQ(editor.cubit->document().text(), editor.controller.text());

  // The newer text's own check still comes back and is shown.
  editor.type(",");
  editor.advance(300ms);
  ASSERT_TRUE(editor.shown());
  const qsizetype end = editor.controller.text().size();
  ASSERT_TRUE(editor.cubit->state().diagnosticRange);
  EXPECT_LE(editor.cubit->state().diagnosticRange->start, end);
  // The text is now 9 characters long, so the start must be at 7 or later. The first broken text
  // had only 6, so a place within it would fail.
  EXPECT_GE(editor.cubit->state().diagnosticRange->start, end - 2) << "placed in the newest text";
}

TEST(JsonEditorStateTest, ClosingOrDestroyingTheHolderWhileACheckRunsIsSafe) {
  // Large enough that the check is still on its worker when the holder goes.
  QString text = QStringLiteral("[");
  // The array is never closed, so a result that got through would show an error.
  for (int i = 0; i < 20000; ++i) text += QStringLiteral("{\"name\": \"server %1\", \"port\": %1},").arg(i);
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "closed");
    Editor editor(text);
    editor.clock.advance(300ms);
    ASSERT_TRUE(editor.cubit->syntaxCheckRunning());
    if (destroy) {
      editor.cubit.reset();
    } else {
      test::runTask(editor.cubit->close());
    }
    // The worker ends and its result arrives at a holder that is closed or gone.
    workerPool(PoolKind::shortJobs).waitForDone();
    // The condition is never true: this just gives a queued result 50 ms to arrive.
    test::waitUntil([] { return false; }, 50ms);
    // After a destroy the pointer is null, and both checks below read through it.
    if (!destroy) {
      EXPECT_FALSE(editor.cubit->syntaxCheckRunning());
      EXPECT_FALSE(editor.shown());
    }
  }
}

}  // namespace
}  // namespace tovik
