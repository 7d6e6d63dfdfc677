#include "pages/shared/widgets/code_editor_plugin/code_editor_view.h"

#include <Qsci/qscilexerjson.h>
#include <Qsci/qscistyle.h>
#include <algorithm>
#include <cmath>

#include "pages/shared/widgets/code_editor_plugin/code_text_changes.h"

namespace tovik {
namespace {

// The style of the current line's number (past the component's predefined styles, clear of
// the JSON grammar's).
constexpr int kCurrentLineNumberStyle = 64;
constexpr int kGutterPadding = 5;

QColor colour(std::uint32_t argb) { return QColor::fromRgba(argb); }

}  // namespace

CodeEditorView::CodeEditorView(QWidget* parent, CodeEditorEvents events)
    : QsciScintilla(parent), events_(std::move(events)) {
  setObjectName("json-editor-code");
  setLayoutDirection(Qt::LeftToRight);
  // Drawn straight to the viewport (no line pictures of the component's own), so that the
  // owner can paint it through a left-to-right painter.
  send(SCI_SETBUFFEREDDRAW, 0UL);
  setUtf8(true);
  setWrapMode(WrapNone);
  // The horizontal bar only once a line is wider than the view: the component otherwise keeps
  // room for a 2000-pixel line and shows the bar under a few short ones. The width follows the
  // widest line drawn so far (and the widest line of a whole new text, told ahead).
  send(SCI_SETSCROLLWIDTH, 1UL);
  send(SCI_SETSCROLLWIDTHTRACKING, 1UL);
  // Line numbers are margin texts, so that the current line's number can have its own look.
  // (Turning the built-in numbers off makes the margin a symbol margin, so it goes first.)
  setMarginLineNumbers(0, false);
  setMarginType(0, TextMarginRightJustified);
  // A one-pixel margin of plain colour draws the line between the numbers and the text.
  setMarginType(1, SymbolMarginColor);
  setMarginWidth(1, 1);
  setMarginSensitivity(1, false);
  // The owner's own selection toolbar replaces the component's menu.
  send(SCI_USEPOPUP, static_cast<unsigned long>(SC_POPUP_NEVER));
  setCaretLineVisible(true);
  send(SCI_SETMARGINLEFT, 0, 13L);
  send(SCI_SETMARGINRIGHT, 0, 13L);
  lexer_ = new QsciLexerJSON(this);
  setLexer(lexer_);
  // UTF-16 offsets of line starts, kept by the component, so that a position converts without
  // walking the document.
  send(SCI_ALLOCATELINECHARACTERINDEX, static_cast<unsigned long>(SC_LINECHARACTERINDEX_UTF16));
  auto* changes = new CodeTextChanges(this);
  connect(changes, &CodeTextChanges::changing, this, [this](const CodeTextEdit& edit) {
    if (events_.changing) events_.changing(edit);
  });
  connect(changes, &CodeTextChanges::changed, this, [this] {
    if (events_.changed) events_.changed();
    refreshLineNumbers();
  });
  const auto selectionChanged = [this] {
    if (events_.selectionChanged) events_.selectionChanged();
  };
  connect(this, &QsciScintilla::cursorPositionChanged, this, selectionChanged);
  connect(this, &QsciScintilla::selectionChanged, this, selectionChanged);
  connect(this, &QsciScintilla::SCN_UPDATEUI, this, [this](int) { refreshLineNumbers(); });
}

QString CodeEditorView::text() const {
  // Decoded straight from the component's own buffer, without the intermediate copy that
  // QsciScintilla::text() makes of the whole document.
  const long length = send(SCI_GETLENGTH);
  const auto* bytes = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
  if (!bytes || length <= 0) return QString();
  return QString::fromUtf8(bytes, static_cast<qsizetype>(length));
}

void CodeEditorView::setText(const QString& text) { QsciScintilla::setText(text); }

long CodeEditorView::textLength() const { return send(SCI_GETLENGTH); }

QByteArray CodeEditorView::bytes(long from, long to) const {
  if (to <= from) return {};
  QByteArray bytes(to - from + 1, Qt::Uninitialized);
  SendScintilla(SCI_GETTEXTRANGE, from, to, bytes.data());
  bytes.chop(1);
  return bytes;
}

qsizetype CodeEditorView::utf16Offset(long position) const {
  const long line = send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
  const long lineStart = send(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  return send(SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
              static_cast<long>(SC_LINECHARACTERINDEX_UTF16)) +
         send(SCI_COUNTCODEUNITS, static_cast<unsigned long>(lineStart), position);
}

qsizetype CodeEditorView::utf16Units(long from, long to) const {
  return send(SCI_COUNTCODEUNITS, static_cast<unsigned long>(from), to);
}

long CodeEditorView::anchor() const { return send(SCI_GETANCHOR); }

long CodeEditorView::caret() const { return send(SCI_GETCURRENTPOS); }

void CodeEditorView::select(long anchor, long caret) { send(SCI_SETSEL, static_cast<unsigned long>(anchor), caret); }

int CodeEditorView::caretTop() const { return int(send(SCI_POINTYFROMPOSITION, 0UL, caret())); }

int CodeEditorView::caretLineHeight() const {
  return int(send(SCI_TEXTHEIGHT,
                  static_cast<unsigned long>(send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret())))));
}

void CodeEditorView::setLook(const QFont& font, const CodeEditorColours& colours) {
  lexer_->setDefaultFont(font);
  lexer_->setFont(font, -1);
  lexer_->setDefaultPaper(colour(colours.paper));
  lexer_->setPaper(colour(colours.paper), -1);
  lexer_->setDefaultColor(colour(colours.text));
  lexer_->setColor(colour(colours.text), -1);
  lexer_->setColor(colour(colours.property), QsciLexerJSON::Property);
  lexer_->setColor(colour(colours.string), QsciLexerJSON::String);
  lexer_->setColor(colour(colours.string), QsciLexerJSON::UnclosedString);
  lexer_->setColor(colour(colours.number), QsciLexerJSON::Number);
  lexer_->setColor(colour(colours.literal), QsciLexerJSON::Keyword);
  lexer_->setColor(colour(colours.punctuation), QsciLexerJSON::Operator);
  setMarginsFont(font);
  setMarginsBackgroundColor(colour(colours.gutterPaper));
  setMarginsForegroundColor(colour(colours.gutterText));
  setMarginBackgroundColor(1, colour(colours.gutterLine));
  setCaretForegroundColor(colour(colours.caret));
  setCaretLineBackgroundColor(colour(colours.caretLine));
  setSelectionBackgroundColor(colour(colours.selection));
  setSelectionForegroundColor(colour(colours.selectionText));
  // The numbers' width is measured again in the new font.
  numberDigits_ = 0;
  QFont heavier = font;
  heavier.setWeight(QFont::DemiBold);
  QsciStyle current(kCurrentLineNumberStyle);
  current.setFont(heavier);
  current.setColor(colour(colours.currentLineNumber));
  current.setPaper(colour(colours.gutterPaper));
  current.apply(this);
  refreshLineNumbers();
  // The room reserved for the widest line is measured again in the new font.
  if (reservedColumns_ > 0) reserveColumns(reservedColumns_);
}

void CodeEditorView::resizeEvent(QResizeEvent* event) {
  // A view that grows shorter under a caret it showed (the suggestions or the error panel open
  // below it) keeps that caret in sight now, in the turn that lays it out and draws it anyway:
  // otherwise the next keystroke scrolls it back and draws the whole view a second time.
  const int top = caretTop();
  const bool caretShown = hasFocus() && top >= 0 && top + caretLineHeight() <= textAreaHeight_;
  QsciScintilla::resizeEvent(event);
  const int height = viewport()->height();
  const bool shorter = height < textAreaHeight_;
  textAreaHeight_ = height;
  if (caretShown && shorter) ensureCursorVisible();
}

void CodeEditorView::reserveColumns(qsizetype columns) {
  reservedColumns_ = std::max(reservedColumns_, std::min<qsizetype>(columns, 1 << 20));
  // The text is monospaced: a hundred characters give the advance with its fraction, and one
  // column more keeps the width the component measures when it draws that line below it.
  static const QByteArray sample(100, '0');
  const double advance =
      double(SendScintilla(SCI_TEXTWIDTH, static_cast<unsigned long>(STYLE_DEFAULT), sample.constData())) / 100.0;
  const auto width = long(std::ceil(advance * double(reservedColumns_ + 1)));
  if (width > send(SCI_GETSCROLLWIDTH)) send(SCI_SETSCROLLWIDTH, static_cast<unsigned long>(width));
}

void CodeEditorView::refreshLineNumbers() {
  if (numbering_) return;
  numbering_ = true;
  const long lines = std::max(1L, send(SCI_GETLINECOUNT));
  // As wide as the longest number, with 5 pixels on either side; measured again only when the
  // number of digits or the look changes.
  const int digitCount = int(QByteArray::number(qlonglong(lines)).size());
  if (digitCount != numberDigits_) {
    numberDigits_ = digitCount;
    const QByteArray widest(digitCount, '9');
    const int digits =
        int(SendScintilla(SCI_TEXTWIDTH, static_cast<unsigned long>(kCurrentLineNumberStyle), widest.constData()));
    const int width = digits + 2 * kGutterPadding;
    if (marginWidth(0) != width) setMarginWidth(0, width);
  }
  const int currentLine = int(send(SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret())));
  // Only the lines on screen are numbered; lines that scroll in are numbered when they show.
  // A number or style is set only where it differs from what the line holds: each setting
  // redraws the line's gutter, and a gutter redrawn from top to bottom makes the component
  // draw the whole view again on every keystroke.
  const long first = send(SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(send(SCI_GETFIRSTVISIBLELINE)));
  const long shown = send(SCI_LINESONSCREEN) + 2;
  auto holds = [this](unsigned long line, const QByteArray& number) {
    const long length = SendScintilla(SCI_MARGINGETTEXT, line, static_cast<const char*>(nullptr));
    if (length != number.size()) return false;
    QByteArray held(length, '\0');
    SendScintilla(SCI_MARGINGETTEXT, line, held.data());
    return held == number;
  };
  for (long line = first; line < std::min(lines, first + shown); ++line) {
    const auto at = static_cast<unsigned long>(line);
    const QByteArray number = QByteArray::number(qlonglong(line + 1));
    if (!holds(at, number)) SendScintilla(SCI_MARGINSETTEXT, at, number.constData());
    const long style = line == currentLine ? kCurrentLineNumberStyle : long(STYLE_LINENUMBER);
    if (send(SCI_MARGINGETSTYLE, at) != style) send(SCI_MARGINSETSTYLE, at, style);
  }
  highlightedLine_ = currentLine;
  numbering_ = false;
}

}  // namespace tovik
