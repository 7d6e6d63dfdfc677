// The JSON editor's own selection toolbar, the current line's number, input-method composition
// and keeping the caret in view inside a scrolling host page.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

#include "pages/shared/widgets/json_editor.h"
#include "pages/shared/widgets/json_editor_reveal.h"
#include "pages/shared/widgets/json_editor_state.h"
#include "pages/shared/widgets/json_editor_toolbar.h"
#include "support/code_editor_widget.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

using Item = JsonEditorToolbarItem;

// Gives each item a readable name in its original order, so a failed comparison prints words and a
// wrong order fails as well as a wrong set.
QStringList labelsOf(const std::vector<Item>& items) {
  QStringList out;
  for (Item item : items) {
    switch (item) {
      case Item::cut: out << "cut"; break;
      case Item::copy: out << "copy"; break;
      case Item::paste: out << "paste"; break;
      case Item::selectAll: out << "selectAll"; break;
    }
  }
  return out;
}

// Checks the choice of items apart from any widget: the four inputs go straight to the function
// and the list that comes back is compared, order included.
TEST(JsonEditorToolbarItemsTest, FollowTheSelectionAndTheClipboard) {
  struct Case {
    const char* what;
    bool collapsed;
    ClipboardStatus clipboard;
    bool empty;
    bool everything;
    QStringList items;
  };
  // Cut and copy need a selection, paste needs a clipboard known to be pasteable, and select all
  // needs text that is not yet wholly selected. An unknown clipboard status counts as nothing to
  // paste, so a collapsed caret in a filled editor then gets select all alone.
  const Case cases[] = {
      {"empty editor, clipboard with text", true, ClipboardStatus::pasteable, true, false, {"paste"}},
      {"empty editor, empty clipboard", true, ClipboardStatus::notPasteable, true, false, {}},
      {"status not known yet", true, ClipboardStatus::unknown, false, false, {"selectAll"}},
      {"part selected", false, ClipboardStatus::pasteable, false, false, {"cut", "copy", "paste", "selectAll"}},
      {"part selected, nothing to paste",
       false,
       ClipboardStatus::notPasteable,
       false,
       false,
       {"cut", "copy", "selectAll"}},
      {"everything selected", false, ClipboardStatus::pasteable, false, true, {"cut", "copy", "paste"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(labelsOf(jsonEditorToolbarItems(c.collapsed, c.clipboard, c.empty, c.everything)), c.items) << c.what;
  }
}

// Reads the open menu back through the item number each action carries in its data. The result is
// empty both without a menu and for a menu without actions, so a test that must tell these apart
// asks menu() itself.
QStringList menuItems(AppJsonEditorToolbar& toolbar) {
  QStringList out;
  if (QMenu* menu = toolbar.menu()) {
    for (QAction* action : menu->actions()) out << labelsOf({Item(action->data().toInt())});
  }
  return out;
}

// Delivers the event straight to the viewport and returns once it is handled, so the menu can be
// read on the next line. The same point is given in viewport and in global coordinates, as a real
// right click would.
void rightClick(AppJsonEditor& editor) {
  QWidget* viewport = test::codeOf(editor)->viewport();
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 10), viewport->mapToGlobal(QPoint(20, 10)));
  QApplication::sendEvent(viewport, &event);
}

TEST(AppJsonEditorToolbarTest, RightClickShowsTheEditorsOwnItemsAndSelectAllKeepsTheMenuOpen) {
  // Text on the clipboard makes paste available. It also differs from the document used below, so
  // the last check can tell that copy really replaced it.
  QGuiApplication::clipboard()->setText(QStringLiteral("{}"));
  // Each menu opens over a window that is active (an application that turns inactive closes popups).
  auto open = [](AppJsonEditor& editor) {
    editor.resize(500, 300);
    editor.show();
    QApplication::setActiveWindow(&editor);
    return QTest::qWaitForWindowActive(&editor);
  };
  {
    // The controller is declared before the editor that receives its address, so the editor is
    // destroyed first. The same order holds in the other tests.
    JsonEditingController empty;
    AppJsonEditor editor(&empty, {});
    ASSERT_TRUE(open(editor));
    rightClick(editor);
    EXPECT_EQ(menuItems(editor.toolbar()), QStringList{"paste"}) << "an empty editor offers only Paste";
  }

  JsonEditingController controller(QStringLiteral("{\"log\": {}}"));
  AppJsonEditor editor(&controller, {});
  ASSERT_TRUE(open(editor));
  // Offsets 1 to 6 cover "log" with its quotes, 5 of the 11 characters. With only a part selected,
  // select all is still on offer.
  controller.setSelection(1, 6);
  rightClick(editor);
  EXPECT_EQ(menuItems(editor.toolbar()), (QStringList{"cut", "copy", "paste", "selectAll"}));

  QMenu* menu = editor.toolbar().menu();
  ASSERT_NE(menu, nullptr);
  // Relies on select all being the last item, as the check above has just confirmed.
  QAction* selectAll = menu->actions().back();
  // A mouse click goes through the menu's own handling, which decides whether it closes.
  // Triggering the action directly would skip that and prove nothing about the menu staying open.
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(selectAll).center());
  QApplication::processEvents();
  // The base may lie at either end of the selection, so only the covered range is compared, not
  // its direction.
  EXPECT_EQ(std::min(controller.selectionBase(), controller.selectionExtent()), 0);
  EXPECT_EQ(std::max(controller.selectionBase(), controller.selectionExtent()), controller.text().size());
  ASSERT_NE(editor.toolbar().menu(), nullptr) << "Select all leaves the menu open";
  EXPECT_EQ(menuItems(editor.toolbar()), (QStringList{"cut", "copy", "paste"}));

  // Copy closes the menu and then copies.
  menu = editor.toolbar().menu();
  // Index 1 is copy in the list checked just above; a change in the order of the items would make
  // this click something else.
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(1)).center());
  QApplication::processEvents();
  EXPECT_EQ(editor.toolbar().menu(), nullptr);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), controller.text());
}

TEST(AppJsonEditorTest, TheCurrentLinesNumberIsHighlighted) {
  JsonEditingController controller(QStringLiteral("{\n  \"log\": {},\n  \"dns\": {}\n}"));
  AppJsonEditor editor(&controller, {});
  editor.resize(500, 300);
  editor.show();
  QsciScintilla* code = test::codeOf(editor);
  const auto styleOf = [code](int line) { return code->SendScintilla(QsciScintilla::SCI_MARGINGETSTYLE, line); };

  controller.setSelection(18, 18);  // inside "dns", the third line
  QApplication::processEvents();
  EXPECT_EQ(editor.highlightedLine(), 2);
  EXPECT_NE(styleOf(2), styleOf(1));
  EXPECT_EQ(styleOf(0), styleOf(1));
  EXPECT_EQ(styleOf(1), long(QsciScintilla::STYLE_LINENUMBER));

  controller.setSelection(0, 0);
  QApplication::processEvents();
  EXPECT_EQ(editor.highlightedLine(), 0);
  // The line the caret left must fall back to the plain number style, or two numbers would stay
  // highlighted.
  EXPECT_EQ(styleOf(2), long(QsciScintilla::STYLE_LINENUMBER));
  EXPECT_NE(styleOf(0), long(QsciScintilla::STYLE_LINENUMBER));
}

TEST(AppJsonEditorTest, AOnePixelBorderLineSeparatesTheNumbersFromTheText) {
  JsonEditingController controller(QStringLiteral("{\n  \"log\": {}\n}"));
  AppJsonEditor editor(&controller, {});
  editor.resize(500, 300);
  editor.show();
  QsciScintilla* code = test::codeOf(editor);
  // Both palettes go through the same editor, so the second pass also shows that an open editor
  // takes on new colours.
  for (const AppPalette& palette : {AppPalette::light(), AppPalette::dark()}) {
    editor.setAppPalette(palette);
    QApplication::processEvents();
    const QImage shot = code->viewport()->grab().toImage();
    const int numbers = code->marginWidth(0);
    ASSERT_EQ(code->marginWidth(1), 1);
    const int y = shot.height() / 2;
    // Margin 0 holds the numbers and starts at x = 0, so its width is the x of the next margin,
    // the line. With a width of 40, column 39 is gutter, 40 the line and 41 lies beyond it.
    EXPECT_EQ(shot.pixelColor(numbers, y).rgb(), palette.border.rgb()) << "the separating line";
    EXPECT_NE(shot.pixelColor(numbers - 1, y).rgb(), palette.border.rgb()) << "the gutter's own background";
    EXPECT_NE(shot.pixelColor(numbers + 1, y).rgb(), palette.border.rgb()) << "the text area";
  }
}

// The text ends just inside the opening quote of a value, where suggestions are due. Focus is set
// on the cubit directly, so the test does not depend on the window becoming active.
TEST(AppJsonEditorTest, SuggestionsWaitWhileAnInputMethodComposes) {
  const QString text = R"({"log": {"loglevel": ")";
  JsonEditingController controller(text);
  AppJsonEditor editor(&controller, {});
  editor.resize(500, 300);
  editor.show();
  editor.cubit().setFocused(true);
  ASSERT_FALSE(editor.cubit().state().completions.empty());

  // Preedit text without a commit string is a composition still under way.
  QInputMethodEvent composing(QStringLiteral("w"), {});
  QApplication::sendEvent(test::codeOf(editor), &composing);
  EXPECT_TRUE(controller.composing());
  EXPECT_TRUE(editor.cubit().state().completions.empty());
  // The suggestion list is empty here, so the call has an index with nothing behind it and must
  // leave the text alone.
  editor.cubit().applyCompletion(0);
  EXPECT_FALSE(controller.text().endsWith(QStringLiteral("debug"))) << "nothing is applied while composing";

  QInputMethodEvent committed;
  committed.setCommitString(QStringLiteral("w"));
  QApplication::sendEvent(test::codeOf(editor), &committed);
  EXPECT_FALSE(controller.composing());
  QApplication::processEvents();  // the change and the caret's move follow from the event loop
  // Exactly one "w" is expected: the committed letter replaces the composed one and is not added
  // to it.
  EXPECT_EQ(controller.text(), text + "w");
  EXPECT_EQ(controller.selectionExtent(), controller.text().size());
  EXPECT_FALSE(editor.cubit().state().completions.empty()) << "\"warning\" matches what was typed";
}

// A caret line below the view scrolls until its bottom fits: 700 + 20 - 400 = 320. At 990 the same
// sum gives 610, cut to the maximum of 600. An editor that fits the view is shown down to its own
// bottom, 300 + 200 - 400 = 100, even though its caret line was already visible.
TEST(JsonEditorRevealTest, ScrollsJustEnoughToShowTheCaretsLine) {
  struct Case {
    const char* what;
    JsonEditorRevealInput in;
    int expected;
  };
  // editorTop, editorHeight, caretTop, lineHeight, viewportTop, viewportHeight, minimum, maximum
  const Case cases[] = {
      {"caret line in view", {0, 1000, 300, 20, 200, 400, 0, 600}, 200},
      {"caret line below", {0, 1000, 700, 20, 200, 400, 0, 600}, 320},
      {"caret line above", {0, 1000, 100, 20, 200, 400, 0, 600}, 100},
      {"clamped to the range", {0, 1000, 990, 20, 500, 400, 0, 600}, 600},
      {"short editor whose bottom is out of view", {300, 200, 310, 20, 0, 400, 0, 600}, 100},
      {"short editor above the view: never backwards", {0, 200, 10, 20, 300, 400, 0, 600}, 300},
  };
  for (const Case& c : cases) EXPECT_EQ(jsonEditorRevealPosition(c.in), c.expected) << c.what;
}

// A large document opens with the caret in a string: its suggestions come from a worker once the
// text is indexed, and their strip makes the code view shorter. The caret the view scrolled to
// stays in sight, without waiting for the first key to scroll it back (and draw the whole view
// again); a view the user scrolled away from the caret stays where it was.
TEST(AppJsonEditorTest, ACaretInSightStaysInSightWhenTheSuggestionsOpenBelowIt) {
  QString text = QStringLiteral("{\n  \"outbounds\": [\n");
  // The size alone ends the loop; four times the threshold keeps the document well inside the
  // range indexed on the worker.
  for (int i = 0; text.size() < 4 * JsonEditorCubit::kIndexOnWorkerFrom; ++i) {
    text += QStringLiteral("    {\"protocol\": \"freedom\", \"tag\": \"t%1\"},\n").arg(i);
  }
  text += QStringLiteral("    {\"protocol\": \"v\"}\n  ]\n}");
  // The quoted "v" occurs once, since the filler lines hold other values, so the search can only
  // land on the last entry.
  const qsizetype inString = text.indexOf(QStringLiteral("\"v\"")) + 2;  // just after the "v"
  struct Case {
    const char* what;
    bool caretInSightFirst;
  };
  for (const Case& c :
       {Case{"caret on the last line in sight", true}, Case{"view scrolled away from the caret", false}}) {
    JsonEditingController controller(text);
    AppJsonEditor editor(&controller, {});
    QsciScintilla* code = test::showFocused(editor, 600, 400);
    // Taken before the caret enters the string, as the height to compare with once the strip has
    // opened.
    const int heightBefore = code->height();
    controller.setSelection(inString, inString);
    if (!c.caretInSightFirst) code->SendScintilla(QsciScintilla::SCI_SETFIRSTVISIBLELINE, 0UL);
    // The whole line must fit, not just its top. In a viewport 380 high with lines of 16, a top of
    // 364 counts as shown and 365 does not; a line scrolled off above has a negative top.
    const auto caretShown = [code] {
      const long position = code->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
      const int top = int(code->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, position));
      const int line = int(code->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, 0UL));
      return top >= 0 && top + line <= code->viewport()->height();
    };
    // Must run before the waits below, which let the suggestions arrive and change the view.
    ASSERT_EQ(caretShown(), c.caretInSightFirst) << c.what;
    ASSERT_TRUE(test::waitUntil([&] { return !editor.cubit().state().completions.empty(); })) << c.what;
    // The suggestions reach the state before the layout has necessarily made room for them, so the
    // smaller height is awaited separately.
    ASSERT_TRUE(test::waitUntil([&] { return code->height() < heightBefore; })) << c.what << ": the strip opens";
    QApplication::processEvents();
    EXPECT_EQ(caretShown(), c.caretInSightFirst) << c.what;
    if (!c.caretInSightFirst) {
      // The caret being out of sight is not enough here: a view that moved by a few lines would
      // also pass that check.
      EXPECT_EQ(code->SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE), 0) << c.what;
    }
  }
}

TEST(AppJsonEditorTest, MovingTheCaretBelowTheVisiblePartScrollsTheHostPage) {
  QString text = QStringLiteral("{\n");
  for (int i = 0; i < 80; ++i) text += QStringLiteral("  \"k%1\": %1,\n").arg(i);
  text += QStringLiteral("  \"end\": 0\n}");
  JsonEditingController controller(text);
  controller.setSelection(0, 0);  // opens at its first line, like a loaded document
  QScrollArea host;
  host.resize(400, 200);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  auto* editor = new AppJsonEditor(&controller, {});
  editor->setFixedHeight(900);  // taller than the host's viewport
  // The layout and the scroll area take ownership, so the editor goes with the host, which is
  // destroyed before the controller declared above it.
  column->addWidget(editor);
  host.setWidget(content);
  host.setWidgetResizable(true);
  host.show();
  QApplication::setActiveWindow(&host);
  test::codeOf(*editor)->setFocus();
  ASSERT_TRUE(test::waitUntil([&] { return test::codeOf(*editor)->hasFocus(); }));
  QScrollBar* bar = host.verticalScrollBar();
  test::waitUntil([&] { return bar->value() == 0; });
  ASSERT_EQ(bar->value(), 0);

  // Down to a line that lies below the host's viewport but inside the editor's own view.
  controller.setSelection(text.indexOf("\"k30\""), text.indexOf("\"k30\""));
  // Scrolls only within the editor's own view; the host's scroll bar has to follow by other means,
  // which is what the test waits for.
  test::codeOf(*editor)->ensureCursorVisible();
  ASSERT_TRUE(test::waitUntil([&] { return bar->value() > 0; }));
  const long position = test::codeOf(*editor)->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
  const int y = int(test::codeOf(*editor)->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, position));
  // The bar's value is the content position at the top of the host's viewport, so the caret is
  // mapped to the content's coordinates before comparing. Any movement satisfies the earlier wait;
  // this one requires the caret's top to end up inside the visible part.
  ASSERT_TRUE(test::waitUntil([&] {
    const int caret = test::codeOf(*editor)->viewport()->mapTo(content, QPoint(0, y)).y();
    return caret >= bar->value() && caret < bar->value() + host.viewport()->height();
  }));
}

}  // namespace
}  // namespace tovik
