#pragma once

// What the code editor plugin offers: the code component the JSON editor is built on (line
// numbers in a gutter that marks the caret's line, JSON colouring, the component's own keys),
// as a widget behind a small interface. The component is loaded only when a screen first shows
// a JSON editor.
//
// Positions are the component's: byte offsets into the UTF-8 text it holds.

#include <QByteArray>
#include <QString>
#include <QtPlugin>
#include <cstdint>
#include <functional>

class QFont;
class QWidget;

namespace tovik {

inline constexpr char kCodeEditorPlugin[] = "tovik_code_editor";

// One change about to be made: `removedBytes` from `position` on, or `insertedBytes` at it (the
// inserted bytes are readable once the change is in). Not known while an assistive technology
// is active: the component then reports the change after the fact, and the whole text is read.
struct CodeTextEdit {
  bool known = false;
  long position = 0;
  long removedBytes = 0;
  long insertedBytes = 0;
};

// What the code editor tells its owner, on the UI thread.
struct CodeEditorEvents {
  // The text is about to change (or, not `known`, has just changed): sent inside the change.
  std::function<void(const CodeTextEdit&)> changing;
  // The text holds the change; several changes in one pass of the event loop give one call.
  std::function<void()> changed;
  // The caret or the selection moved.
  std::function<void()> selectionChanged;
};

// The look, colours as 0xAARRGGBB.
struct CodeEditorColours {
  std::uint32_t paper = 0;
  std::uint32_t text = 0;
  std::uint32_t property = 0;
  std::uint32_t string = 0;
  std::uint32_t number = 0;
  std::uint32_t literal = 0;
  std::uint32_t punctuation = 0;
  std::uint32_t gutterPaper = 0;
  std::uint32_t gutterText = 0;
  std::uint32_t currentLineNumber = 0;
  std::uint32_t gutterLine = 0;
  std::uint32_t caret = 0;
  std::uint32_t caretLine = 0;
  std::uint32_t selection = 0;
  std::uint32_t selectionText = 0;
};

class CodeEditor {
 public:
  virtual ~CodeEditor() = default;

  // The widget (owned by its parent) and the area its text is drawn on.
  virtual QWidget* widget() = 0;
  virtual QWidget* textArea() = 0;

  // The whole text, and replacing it.
  virtual QString text() const = 0;
  virtual void setText(const QString& text) = 0;
  virtual long textLength() const = 0;
  virtual QByteArray bytes(long from, long to) const = 0;
  // The UTF-16 offset of a position (at a character's start), and the UTF-16 code units between
  // two positions; neither walks the document.
  virtual qsizetype utf16Offset(long position) const = 0;
  virtual qsizetype utf16Units(long from, long to) const = 0;

  // The selection: its anchor and the caret.
  virtual long anchor() const = 0;
  virtual long caret() const = 0;
  virtual void select(long anchor, long caret) = 0;
  virtual void selectAll() = 0;
  virtual void cut() = 0;
  virtual void copy() = 0;
  virtual void paste() = 0;

  // Scrolls the caret into view; the caret line's top in the viewport and its height.
  virtual void ensureCaretVisible() = 0;
  virtual int caretTop() const = 0;
  virtual int caretLineHeight() const = 0;

  // Text font and colours; the current line's number is drawn in a heavier weight.
  virtual void setLook(const QFont& font, const CodeEditorColours& colours) = 0;
  // The line whose number the gutter shows highlighted (the caret's).
  virtual int highlightedLine() const = 0;
  // Room for a line of `columns` characters before such a line is drawn, so that the horizontal
  // scroll bar does not appear (and the view is not laid out and drawn again) in the middle of
  // typing. The room only grows.
  virtual void reserveColumns(qsizetype columns) = 0;
};

class CodeEditorPlugin {
 public:
  virtual ~CodeEditorPlugin() = default;

  // A new editor, owned by `parent`, that tells `events`.
  virtual CodeEditor* createCodeEditor(QWidget* parent, CodeEditorEvents events) = 0;
};

}  // namespace tovik

Q_DECLARE_INTERFACE(tovik::CodeEditorPlugin, "org.tovik.CodeEditorPlugin/1")
