#pragma once

// The JSON editor's code view: the code component set up for JSON (left to right, no wrap,
// line numbers as margin texts so that the caret's line number has its own look, the component's
// menu left out), with its changes told through CodeTextChanges.

#include <Qsci/qsciscintilla.h>

#include "core/plugins/interfaces/code_editor_plugin.h"

class QsciLexerJSON;

namespace tovik {

class CodeTextChanges;

class CodeEditorView : public QsciScintilla, public CodeEditor {
 public:
  CodeEditorView(QWidget* parent, CodeEditorEvents events);

  QWidget* widget() override { return this; }
  QWidget* textArea() override { return QsciScintilla::viewport(); }
  QString text() const override;
  void setText(const QString& text) override;
  long textLength() const override;
  QByteArray bytes(long from, long to) const override;
  qsizetype utf16Offset(long position) const override;
  qsizetype utf16Units(long from, long to) const override;
  long anchor() const override;
  long caret() const override;
  void select(long anchor, long caret) override;
  using QsciScintilla::selectAll;
  void selectAll() override { QsciScintilla::selectAll(true); }
  void cut() override { QsciScintilla::cut(); }
  void copy() override { QsciScintilla::copy(); }
  void paste() override { QsciScintilla::paste(); }
  void ensureCaretVisible() override { ensureCursorVisible(); }
  int caretTop() const override;
  int caretLineHeight() const override;
  void setLook(const QFont& font, const CodeEditorColours& colours) override;
  int highlightedLine() const override { return highlightedLine_; }
  void reserveColumns(qsizetype columns) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refreshLineNumbers();
  long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const {
    return SendScintilla(message, wParam, lParam);
  }

  CodeEditorEvents events_;
  QsciLexerJSON* lexer_ = nullptr;
  bool numbering_ = false;
  int highlightedLine_ = -1;
  // The digits of the line count the gutter's width was measured for (0: measure again).
  int numberDigits_ = 0;
  // The widest line's characters that room is kept for.
  qsizetype reservedColumns_ = 0;
  // The text area's height at the last resize, to tell whether the caret's line was in sight.
  int textAreaHeight_ = 0;
};

}  // namespace tovik
