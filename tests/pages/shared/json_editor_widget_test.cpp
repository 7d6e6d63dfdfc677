// The JSON editor widget over its state holder: positions across the UTF-8 code editor and the
// UTF-16 text core, and the strip's keys.

#include "pages/shared/widgets/json_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <cmath>
#include <QTest>
#include <Qsci/qsciscintilla.h>

#include "pages/shared/widgets/json_editor_workspace.h"
#include "pages/shared/widgets/utf8_offsets.h"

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

TEST(AppJsonEditorTest, KeepsTheControllerAndTheCodeEditorInStep) {
  JsonEditingController controller(QString::fromUtf8("{\"név\": 1}"));
  AppJsonEditor editor(&controller, {});
  EXPECT_EQ(editor.codeEditor()->text(), controller.text());

  controller.setSelection(2, 5);  // "név"
  EXPECT_EQ(editor.codeEditor()->selectedText(), QString::fromUtf8("név"));

  editor.codeEditor()->setSelection(0, 0, 0, 1);
  EXPECT_EQ(controller.selectionBase(), 0);
  EXPECT_EQ(controller.selectionExtent(), 1);
  editor.codeEditor()->replaceSelectedText("x");
  EXPECT_EQ(controller.text(), QString::fromUtf8("x\"név\": 1}"));
}

TEST(AppJsonEditorTest, StripKeysMoveApplyAndDismiss) {
  const QString text = R"({"log": {"loglevel": ")";
  JsonEditingController controller(text);
  AppJsonEditor editor(&controller, {});
  editor.resize(600, 400);
  editor.show();
  editor.cubit().setFocused(true);
  QsciScintilla* code = editor.codeEditor();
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

  editor->codeEditor()->setFocus();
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
