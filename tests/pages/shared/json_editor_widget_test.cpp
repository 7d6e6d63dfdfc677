// The JSON editor widget over its state holder: positions across the UTF-8 code editor and the
// UTF-16 text core, and the strip's keys.

#include "pages/shared/widgets/json_editor.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <cmath>
#include <functional>
#include <QTest>
#include <Qsci/qsciscintilla.h>

#include "core/async/run_in_pool.h"
#include "pages/shared/widgets/json_editor_workspace.h"
#include "pages/shared/widgets/utf8_offsets.h"
#include "pages/theme/app_palette.h"
#include "pages/theme/app_typography.h"
#include "pages/theme/color_manager.h"
#include "support/code_editor_widget.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

TEST(Utf8OffsetsTest, MapsBothWaysAcrossCharacterWidths) {
  // "a", "é" (2 bytes), "€" (3 bytes), "😀" (4 bytes, a surrogate pair), a lone surrogate (3).
  const QString text = QString("a\u00e9\u20ac") + QString::fromUcs4(U"\U0001F600") + QChar(0xD800) + "z";
  const Utf8Offsets offsets(text);
  EXPECT_EQ(offsets.utf8().size(), 1 + 2 + 3 + 4 + 3 + 1);
  struct Case {
    qsizetype utf16;
    qsizetype utf8;
  };
  for (const Case c : std::vector<Case>{{0, 0}, {1, 1}, {2, 3}, {3, 6}, {5, 10}, {6, 13}, {7, 14}}) {
    EXPECT_EQ(offsets.toUtf8(c.utf16), c.utf8) << c.utf16;
    EXPECT_EQ(offsets.toUtf16(c.utf8), c.utf16) << c.utf8;
  }
  EXPECT_EQ(offsets.toUtf8(4), 6) << "inside a pair counts as its start";
  EXPECT_EQ(offsets.toUtf16(8), 3) << "inside a character counts as its start";
  EXPECT_EQ(offsets.toUtf16(99), text.size());
  EXPECT_EQ(offsets.toUtf8(-5), 0);
}

// The conversions walk ASCII four code units at a time: characters of every width placed at
// each position around those blocks map like a character-by-character count.
TEST(Utf8OffsetsTest, AgreesWithACharacterCountAroundAsciiBlocks) {
  const QString wide[] = {QString("\u00e9"), QString("\u20ac"), QString::fromUcs4(U"\U0001F600"),
                          QString(QChar(0xDC00))};
  for (const QString& character : wide) {
    for (int at = 0; at < 9; ++at) {
      const QString text = QString(at, 'a') + character + QString(11, 'b') + character + "cd";
      const QByteArray utf8 = Utf8Offsets(text).utf8();
      const Utf8Offsets offsets(text);
      qsizetype bytes = 0;
      for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool insidePair = i > 0 && i < text.size() && text[i].isLowSurrogate() && text[i - 1].isHighSurrogate();
        if (!insidePair) {
          EXPECT_EQ(offsets.toUtf8(i), bytes) << at << " " << i;
          EXPECT_EQ(offsets.toUtf16(bytes), i) << at << " " << i;
        }
        if (i == text.size()) break;
        const char16_t u = text[i].unicode();
        bytes += u < 0x80                                                                                            ? 1
                 : u < 0x800                                                                                         ? 2
                 : (QChar::isHighSurrogate(u) && !insidePair && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 4
                 : insidePair                                                                                        ? 0
                              : 3;
      }
      EXPECT_EQ(bytes, utf8.size()) << at;
    }
  }
}

TEST(AppJsonEditorTest, KeepsTheControllerAndTheCodeEditorInStep) {
  JsonEditingController controller(QString::fromUtf8("{\"név\": 1}"));
  AppJsonEditor editor(&controller, {});
  EXPECT_EQ(test::codeOf(editor)->text(), controller.text());

  controller.setSelection(2, 5);  // "név"
  EXPECT_EQ(test::codeOf(editor)->selectedText(), QString::fromUtf8("név"));

  test::codeOf(editor)->setSelection(0, 0, 0, 1);
  EXPECT_EQ(controller.selectionBase(), 0);
  EXPECT_EQ(controller.selectionExtent(), 1);
  test::codeOf(editor)->replaceSelectedText("x");
  QApplication::processEvents();  // the change reaches the controller from the event loop
  EXPECT_EQ(controller.text(), QString::fromUtf8("x\"név\": 1}"));
}

TEST(AppJsonEditorTest, TypingReachesTheControllerWithAndWithoutAssistiveTechnology) {
  const QString text = QStringLiteral("{\"a\": 1}");
  JsonEditingController controller(text);
  AppJsonEditor editor(&controller, {});
  editor.resize(500, 300);
  editor.show();
  QsciScintilla* code = test::codeOf(editor);
  code->setFocus();
  // The component's reports after each insertion: the ones it passes on to the accessibility
  // layer, counting the characters up to the change.
  QStringList insertions;
  QObject::connect(code, &QsciScintilla::SCN_MODIFIED, code,
                   [&](int, int type, const char* text, int length, int, int, int, int, int, int) {
                     if (type & QsciScintilla::SC_MOD_INSERTTEXT) insertions << QString::fromUtf8(text, length);
                   });

  // Without an assistive technology, the component's own per-change reports are left out and
  // the change follows from the event loop; undo goes the same way.
  ASSERT_FALSE(QAccessible::isActive());
  controller.setSelection(1, 1);
  QTest::keyClick(code, Qt::Key_X);
  QTest::keyClick(code, Qt::Key_Y);
  QApplication::processEvents();
  EXPECT_EQ(controller.text(), QStringLiteral("{xy\"a\": 1}"));
  EXPECT_EQ(controller.selectionExtent(), 3);
  EXPECT_TRUE(insertions.isEmpty());
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(code)->textInterface()) << "a plain widget's accessible";
  code->undo();
  QApplication::processEvents();
  EXPECT_EQ(controller.text(), text);
  EXPECT_EQ(code->text(), text);

  // With one, each change is told to it as before, and reaches the controller at once. (The
  // test platform has no accessibility of its own to switch on: the editor is told directly.)
  // (It listens from inside the code editor plugin, as the accessibility layer's observer.)
  auto* changes = dynamic_cast<QAccessible::ActivationObserver*>(code->findChild<QObject*>("code-text-changes"));
  ASSERT_TRUE(changes);
  changes->accessibilityActiveChanged(true);
  controller.setSelection(1, 1);
  QTest::keyClick(code, Qt::Key_Z);
  EXPECT_EQ(controller.text(), QStringLiteral("{z\"a\": 1}"));
  EXPECT_EQ(insertions, QStringList{QStringLiteral("z")});
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(code);
  ASSERT_TRUE(accessible->textInterface()) << "the component's own accessible";
  EXPECT_EQ(accessible->textInterface()->text(0, 2), QStringLiteral("{z"));

  // And when it goes away, the editor goes back to the quiet way.
  changes->accessibilityActiveChanged(false);
  QTest::keyClick(code, Qt::Key_W);
  QApplication::processEvents();
  EXPECT_EQ(controller.text(), QStringLiteral("{zw\"a\": 1}"));
  QTest::keyClick(code, Qt::Key_Backspace);
  QTest::keyClick(code, Qt::Key_Backspace);
  QApplication::processEvents();
  EXPECT_EQ(controller.text(), text);
  EXPECT_EQ(code->text(), text);
  EXPECT_EQ(insertions.size(), 1);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(code)->textInterface());
}

// Types text into the code component key by key, as a keyboard does.
void typeKeys(QWidget* code, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(code, &press);
  }
}

// One edit of a table of edits, named for the failure messages.
struct NamedEdit {
  const char* name;
  std::function<void()> edit;
};

TEST(AppJsonEditorTest, EditsOfEveryKindKeepTheControllersTextExact) {
  // Each edit is carried into the controller's text without reading the whole document again:
  // positions past two-, three- and four-byte characters, several lines, undo and redo.
  const QString start =
      QString::fromUtf8("{\"név\": \"€\",\n \"e\": \"") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("\"}\n");
  JsonEditingController controller(start);
  AppJsonEditor editor(&controller, {});
  editor.resize(500, 300);
  editor.show();
  QsciScintilla* code = test::codeOf(editor);
  code->setFocus();
  const auto atText = [&](const QString& text) { return controller.text().indexOf(text); };
  const auto type = [&](const QString& text) { typeKeys(code, text); };

  const std::vector<NamedEdit> cases{
      {"type after the two-byte character",
       [&] {
         controller.setSelection(atText("\": \"€"), atText("\": \"€"));
         type(QString::fromUtf8("ü1"));
       }},
      {"backspace over the four-byte character",
       [&] {
         const qsizetype after = atText(QStringLiteral("\"}"));
         controller.setSelection(after, after);
         QTest::keyClick(code, Qt::Key_Backspace);
       }},
      {"type a four-byte character", [&] { code->replaceSelectedText(QString::fromUcs4(U"\U0001F680")); }},
      {"replace a selection across lines",
       [&] {
         controller.setSelection(atText("€"), atText("\"e\""));
         code->replaceSelectedText(QString::fromUtf8("x\n\n→ y"));
       }},
      {"delete forward at the start",
       [&] {
         controller.setSelection(0, 0);
         QTest::keyClick(code, Qt::Key_Delete);
       }},
      {"a new line", [&] { QTest::keyClick(code, Qt::Key_Return); }},
      {"undo", [&] { code->undo(); }},
      {"undo twice more",
       [&] {
         code->undo();
         code->undo();
       }},
      {"redo", [&] { code->redo(); }},
      {"select all and type",
       [&] {
         code->selectAll();
         type(QStringLiteral("[]"));
       }},
      {"undo to the start",
       [&] {
         while (code->isUndoAvailable()) code->undo();
       }},
  };
  for (const NamedEdit& c : cases) {
    c.edit();
    QApplication::processEvents();
    EXPECT_EQ(controller.text(), code->text()) << c.name;
    const long caret = code->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    EXPECT_EQ(controller.selectionExtent(), QString::fromUtf8(code->text().toUtf8().left(caret)).size()) << c.name;
  }
  EXPECT_EQ(controller.text(), start);
}

TEST(AppJsonEditorTest, SuggestionsAfterEveryKindOfEditEqualAFreshIndexs) {
  // The suggestions follow the edits the code component reports, not a comparison of the whole
  // text: after each edit below, at the caret it leaves and at a value string elsewhere, they
  // equal those of an index made fresh from the controller's text. The document is large enough
  // to be indexed on a worker when it opens, as a configuration of some size is.
  const QString entry = QStringLiteral("{\"tag\": \"t\", \"protocol\": \"vless\"},\n");
  QString half;
  while (half.size() < JsonEditorCubit::kIndexOnWorkerFrom) half += entry;
  const QString start = QStringLiteral("{\"outbounds\": [\n") + half +
                        QStringLiteral("{\"protocol\": \"v\", \"tag\": \"probe\"},\n") + half +
                        QStringLiteral("{\"protocol\": \"fr\"}]}");
  JsonEditingController controller(start);
  AppJsonEditor editor(&controller, {});
  QsciScintilla* code = test::showFocused(editor, 600, 400);
  editor.cubit().setFocused(true);
  ASSERT_TRUE(test::waitUntil([&] { return !editor.cubit().indexing(); }));

  const auto caretAt = [&](qsizetype at) {
    controller.setSelection(at, at);
    QApplication::processEvents();
  };
  // The end of the probe's protocol value, which completion answers.
  const auto probe = [&] { return controller.text().indexOf(QStringLiteral("\", \"tag\": \"probe")); };
  const auto type = [&](const QString& text) { typeKeys(code, text); };
  const auto sameAsFresh = [&](const std::string& where) {
    QApplication::processEvents();
    ASSERT_TRUE(test::waitUntil([&] { return !editor.cubit().indexing(); })) << where;
    ASSERT_EQ(controller.text(), code->text()) << where;
    JsonCompletionWorkspace fresh;
    const auto expected =
        JsonEditing::complete(fresh, controller.text(), controller.selectionExtent(), JsonEditorKind::raw, {}, {});
    EXPECT_EQ(editor.cubit().state().completions, expected) << where;
  };

  const std::vector<NamedEdit> cases{
      {"type into a value",
       [&] {
         caretAt(probe());
         type(QStringLiteral("m"));
       }},
      {"delete inside it", [&] { QTest::keyClick(code, Qt::Key_Backspace); }},
      {"replace across a token",
       [&] {
         const qsizetype from = controller.text().indexOf(QStringLiteral("vless"), probe()) + 2;
         controller.setSelection(from, from + 14);  // from inside "vless" to inside the next tag's key
         QApplication::processEvents();
         type(QStringLiteral("x\"}, {\"protocol\": \"s"));
       }},
      {"a line break at the start",
       [&] {
         caretAt(0);
         QTest::keyClick(code, Qt::Key_Return);
         type(QStringLiteral("  "));
       }},
      {"delete at the start",
       [&] {
         caretAt(0);
         QTest::keyClick(code, Qt::Key_Delete);
       }},
      {"characters of two, three and four bytes",
       [&] {
         caretAt(probe() + QStringLiteral("\", \"tag\": \"probe").size());
         code->replaceSelectedText(QString::fromUtf8("é€😀"));
       }},
      {"a paste of many lines at the end",
       [&] {
         caretAt(controller.text().size());
         code->replaceSelectedText(QStringLiteral("\n") + entry.repeated(40) + QStringLiteral("{\"protocol\": \"tr"));
       }},
      {"type at the end",
       [&] {
         caretAt(controller.text().size());
         type(QStringLiteral("o"));
       }},
      {"undo", [&] { code->undo(); }},
      {"undo twice more",
       [&] {
         code->undo();
         code->undo();
       }},
      {"redo", [&] { code->redo(); }},
  };
  for (const NamedEdit& c : cases) {
    c.edit();
    sameAsFresh(std::string(c.name) + ", at the caret");
    caretAt(probe());
    sameAsFresh(std::string(c.name) + ", at the probe");
    EXPECT_FALSE(editor.cubit().state().completions.empty()) << c.name;
  }
}

TEST(AppJsonEditorTest, StripKeysMoveApplyAndDismiss) {
  const QString text = R"({"log": {"loglevel": ")";
  JsonEditingController controller(text);
  AppJsonEditor editor(&controller, {});
  editor.resize(600, 400);
  editor.show();
  editor.cubit().setFocused(true);
  QsciScintilla* code = test::codeOf(editor);
  const auto count = editor.cubit().state().completions.size();
  ASSERT_GT(count, 1u);

  QTest::keyClick(code, Qt::Key_Up);
  EXPECT_EQ(editor.cubit().state().selectedCompletion, int(count) - 1);
  QTest::keyClick(code, Qt::Key_Down);
  EXPECT_EQ(editor.cubit().state().selectedCompletion, 0);
  QTest::keyClick(code, Qt::Key_Escape);
  EXPECT_TRUE(editor.cubit().state().completions.empty());
  EXPECT_EQ(controller.text(), text);

  editor.cubit().setFocused(true);
  const QString first = editor.cubit().state().completions.front().text;
  QTest::keyClick(code, Qt::Key_Return);
  EXPECT_EQ(controller.text(), text + first) << "no line break";
  EXPECT_EQ(code->text(), controller.text());
  EXPECT_TRUE(editor.cubit().state().completions.empty());
}

TEST(AppJsonEditorTest, TypingChangesTheControllersTextInPlace) {
  // A document of some size: a keystroke must change its one copy in place, not copy it, also
  // once a syntax check has read it and the error panel's document was made from it.
  QString text = QStringLiteral("[");
  for (int i = 0; i < 2000; ++i) text += QStringLiteral("{\"name\": \"server %1\", \"port\": %1},\n").arg(i);
  text += QStringLiteral("{}]");
  JsonEditingController controller(text);
  AppJsonEditor editor(&controller, {});
  editor.resize(500, 300);
  editor.show();
  QsciScintilla* code = test::codeOf(editor);
  code->setFocus();
  const qsizetype middle = text.indexOf(QStringLiteral("server 1000"));
  controller.setSelection(middle, middle);
  const QChar* const buffer = controller.text().constData();
  // Lets the typing pause until the syntax check has run and come back.
  const auto checked = [&] {
    test::waitUntil([] { return false; }, JsonEditorCubit::kSyntaxCheckDelay * 2);
    return test::waitUntil([&] { return !editor.cubit().syntaxCheckRunning(); });
  };
  ASSERT_TRUE(checked());
  (void)editor.cubit().document();  // what the error panel reads, made from the text

  QString expected = text;
  qsizetype at = middle;
  for (const char* keys : {"abc", "d"}) {
    for (const char* key = keys; *key != 0; ++key) {
      QTest::keyClick(code, *key);
      QApplication::processEvents();
      expected.insert(at++, QLatin1Char(*key));
      EXPECT_EQ(controller.text().constData(), buffer) << "typing " << *key << " copied the text";
    }
    ASSERT_TRUE(checked());
  }
  QTest::keyClick(code, Qt::Key_Backspace);
  QApplication::processEvents();
  expected.remove(--at, 1);
  EXPECT_EQ(controller.text().constData(), buffer);
  EXPECT_EQ(controller.text(), expected);
  EXPECT_EQ(code->text(), expected);
}

TEST(AppJsonEditorTest, ClosingTheEditorWhileItsSyntaxCheckRunsIsSafe) {
  // A broken text large enough that its check is seen on its worker.
  QString text = QStringLiteral("[");
  for (int i = 0; i < 60000; ++i) text += QStringLiteral("{\"name\": \"server %1\", \"port\": %1},").arg(i);
  JsonEditingController controller(text);
  auto editor = std::make_unique<AppJsonEditor>(&controller, AppJsonEditor::Inputs{});
  ASSERT_TRUE(test::waitUntil([&] { return editor->cubit().syntaxCheckRunning(); }));
  editor.reset();
  workerPool(PoolKind::shortJobs).waitForDone();
  test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
  // The controller outlives the editor and goes on by itself.
  controller.setText(QStringLiteral("{}"));
  EXPECT_EQ(controller.text(), QStringLiteral("{}"));
}

TEST(JsonEditorWorkspaceTest, ATallHeaderStaysWithinItsCapAndShortWindowsScroll) {
  JsonEditingController controller(QStringLiteral("{}"));
  auto* header = new QWidget();
  header->setMinimumHeight(1000);  // long help text
  auto* footer = new QWidget();
  footer->setMinimumHeight(20);
  auto* editor = new OutboundJsonEditor(&controller, std::nullopt);
  JsonEditorWorkspace workspace(editor, header, footer);

  workspace.resize(1000, 800);
  workspace.show();
  QApplication::processEvents();
  EXPECT_FALSE(workspace.currentLayout().scrolls);
  EXPECT_EQ(workspace.headerArea()->height(), 187);
  EXPECT_EQ(workspace.footerArea()->height(), 20);

  test::codeOf(*editor)->setFocus();
  controller.setSelection(1, 1);
  workspace.resize(1000, 200);
  QApplication::processEvents();
  EXPECT_TRUE(workspace.currentLayout().scrolls);
  EXPECT_EQ(workspace.column()->height(), int(std::ceil(workspace.currentLayout().layoutHeight)));
  EXPECT_EQ(workspace.headerArea()->height(), 48);
  // The same editor and text survive the switch.
  EXPECT_EQ(editor->parentWidget(), workspace.column());
  EXPECT_EQ(controller.selectionExtent(), 1);
}

}  // namespace
}  // namespace tovik

namespace tovik {
namespace {

// What the code component was told: the height of a line and the paper of the text.
int lineHeight(QsciScintilla* code) { return int(code->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, 0UL)); }
QColor paper(QsciScintilla* code) {
  const long bgr =
      code->SendScintilla(QsciScintilla::SCI_STYLEGETBACK, static_cast<unsigned long>(QsciScintilla::STYLE_DEFAULT));
  return QColor(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff));
}

TEST(AppJsonEditorLook, TextIsSetAtTheTokensSizeAndFollowsTheTheme) {
  ColorManager::instance().setTheme(Brightness::light, std::nullopt);
  JsonEditingController controller(QStringLiteral("{\n  \"log\": {}\n}"));
  AppJsonEditor editor(&controller, {});
  editor.resize(400, 300);
  editor.show();
  // The token is 14 px; a line is at least that high (a point size of -1 drew lines 4 px high).
  EXPECT_GE(lineHeight(test::codeOf(editor)), AppTypography::jsonEditor().size);
  EXPECT_LE(lineHeight(test::codeOf(editor)), 2 * AppTypography::jsonEditor().size);
  EXPECT_EQ(jsonEditorFont(AppTypography::jsonEditor(), 96).pointSizeF(), 10.5);
  EXPECT_EQ(paper(test::codeOf(editor)), AppPalette::light().card);

  // The dark theme reaches an editor that is already open.
  ColorManager::instance().setTheme(Brightness::dark, std::nullopt);
  EXPECT_EQ(paper(test::codeOf(editor)), AppPalette::dark().card);
  EXPECT_GE(lineHeight(test::codeOf(editor)), AppTypography::jsonEditor().size);
  ColorManager::instance().setTheme(Brightness::light, std::nullopt);
  EXPECT_EQ(paper(test::codeOf(editor)), AppPalette::light().card);
}

TEST(AppJsonEditorLook, ANewTextOpensAtItsFirstLine) {
  JsonEditingController controller;
  AppJsonEditor editor(&controller, {});
  editor.resize(400, 200);
  editor.show();
  QStringList lines;
  for (int i = 0; i < 200; ++i) lines << QStringLiteral("  \"key%1\": %1,").arg(i);
  controller.setText(QStringLiteral("{\n") + lines.join('\n') + QStringLiteral("\n}"));
  QApplication::processEvents();
  EXPECT_EQ(controller.selectionBase(), 0);
  EXPECT_EQ(controller.selectionExtent(), 0);
  EXPECT_EQ(test::codeOf(editor)->SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE), 0);
  EXPECT_EQ(test::codeOf(editor)->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS), 0);
}

TEST(AppJsonEditorLook, ADocumentsWidestLineHasItsRoomOnceItOpens) {
  // The widest line lies far below the view. Its room, and with it the horizontal bar, comes
  // while the document opens, not with the keystroke that first brings the line into view (the
  // bar's coming lays the view out and draws all of it again). A small document is measured at
  // once, a large one on a worker.
  for (const int lines : {40, 20000}) {
    const QString wide = QStringLiteral("  \"0000\": \"") + QString(300, QLatin1Char('0')) + QStringLiteral("\"");
    QString text = QStringLiteral("{\n");
    for (int i = 0; i < lines; ++i) text += QStringLiteral("  \"k\": 1,\n");
    text += wide + QStringLiteral("\n}\n");
    JsonEditingController controller(text);
    controller.setSelection(0, 0);
    AppJsonEditor editor(&controller, {});
    editor.resize(400, 300);
    editor.show();
    QsciScintilla* code = test::codeOf(editor);
    ASSERT_TRUE(code);
    const long needed =
        code->SendScintilla(QsciScintilla::SCI_TEXTWIDTH, static_cast<unsigned long>(QsciScintilla::STYLE_DEFAULT),
                            wide.toUtf8().constData());
    EXPECT_TRUE(test::waitUntil([&] { return code->SendScintilla(QsciScintilla::SCI_GETSCROLLWIDTH) >= needed; }))
        << lines << " lines: " << code->SendScintilla(QsciScintilla::SCI_GETSCROLLWIDTH) << " of " << needed;
  }
}

TEST(AppJsonEditorTest, NumbersTheLinesOnScreenOnceShown) {
  QString text = QStringLiteral("{\n");
  for (int i = 0; i < 40; ++i) text += QStringLiteral("  \"k%1\": %1,\n").arg(i);
  text += QStringLiteral("  \"end\": 0\n}");
  JsonEditingController controller(text);
  AppJsonEditor editor(&controller, {});
  editor.resize(500, 400);
  editor.show();
  test::settle();
  QsciScintilla* code = test::codeOf(editor);
  auto marginText = [code](long line) {
    const long length = code->SendScintilla(QsciScintilla::SCI_MARGINGETTEXT, static_cast<unsigned long>(line),
                                            static_cast<const char*>(nullptr));
    QByteArray bytes(int(length), '\0');
    code->SendScintilla(QsciScintilla::SCI_MARGINGETTEXT, static_cast<unsigned long>(line), bytes.data());
    return QString::fromUtf8(bytes);
  };
  // Every line on screen carries its number, wherever the view was scrolled to.
  const long first = code->SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE);
  const long shown = code->SendScintilla(QsciScintilla::SCI_LINESONSCREEN);
  ASSERT_GT(shown, 10);
  for (long line = first; line < std::min(first + shown, 43L); ++line) {
    EXPECT_EQ(marginText(line), QString::number(line + 1)) << line;
  }
  EXPECT_GT(code->marginWidth(0), 10);
  // Lines added and taken away above: every line on screen carries its new number (the gutter
  // sets only the numbers that changed).
  for (const bool add : {true, false}) {
    if (add) {
      code->SendScintilla(QsciScintilla::SCI_INSERTTEXT, 1UL, "\n\n");
    } else {
      code->SendScintilla(QsciScintilla::SCI_DELETERANGE, 1UL, 3L);
    }
    test::settle();
    const long top = code->SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE);
    const long count = code->SendScintilla(QsciScintilla::SCI_GETLINECOUNT);
    for (long line = top; line < std::min(top + shown, count); ++line) {
      EXPECT_EQ(marginText(line), QString::number(line + 1)) << line;
    }
  }
  // The numbers are drawn: rows of the gutter hold more than their background colour.
  const QImage shot = code->grab().toImage();
  int inked = 0;
  // Inside the frame's rounded corners and above the scroll bar.
  for (int y = 8; y < code->viewport()->height() - 8; ++y) {
    const QRgb background = shot.pixel(2, y);
    for (int x = 3; x < code->marginWidth(0) - 1; ++x) inked += shot.pixel(x, y) != background ? 1 : 0;
  }
  EXPECT_GT(inked, 50);
}

}  // namespace
}  // namespace tovik
