#include "pages/shared/widgets/json_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qsciscintilla.h>
#include <Qsci/qscistyle.h>
#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QInputMethodEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>

#include "pages/shared/retire_widget.h"
#include "pages/shared/context_alert.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/widgets/code_text_changes.h"
#include "pages/shared/widgets/json_editor_reveal.h"
#include "pages/shared/widgets/left_to_right_painting.h"
#include "pages/shared/widgets/utf8_offsets.h"
#include "pages/theme/color_contrast.h"
#include "pages/theme/color_manager.h"

namespace tovik {
namespace {

// The style of the current line's number (past the component's predefined styles, clear of
// the JSON grammar's).
constexpr int kCurrentLineNumberStyle = 64;
constexpr int kGutterPadding = 5;
constexpr int kRevealDurationMs = 120;

QColor mix(const QColor& from, const QColor& to, double t) {
  return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                          float(from.greenF() + (to.greenF() - from.greenF()) * t),
                          float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

// The JSON colours of the two highlight themes the editor follows (their root background is
// left out: the editor's own background shows).
struct HighlightTheme {
  QColor text, property, string, number, literal, punctuation;
};
const HighlightTheme kAtomOneLight{QColor(0x383a42), QColor(0x986801), QColor(0x50a14f),
                                   QColor(0x986801), QColor(0x0184bc), QColor(0x383a42)};
const HighlightTheme kAtomOneDark{QColor(0xabb2bf), QColor(0xd19a66), QColor(0x98c379),
                                  QColor(0xd19a66), QColor(0x56b6c2), QColor(0xabb2bf)};

}  // namespace

QFont jsonEditorFont(const TextStyle& style, double logicalDpi) {
  QFont font = AppTypography::font(style, AppFontFamily::mono);
  // The code component sizes its text by the point size alone; a font given in pixels would
  // reach it as a point size of -1 and draw text a few pixels high.
  if (font.pixelSize() > 0) font.setPointSizeF(font.pixelSize() * 72.0 / (logicalDpi > 0 ? logicalDpi : 96.0));
  return font;
}

AppJsonEditor::AppJsonEditor(JsonEditingController* controller, Inputs inputs, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      palette_(ColorManager::instance().palette()),
      textStyle_(inputs.textStyle ? inputs.textStyle : &AppTypography::jsonEditor()) {
  cubit_ = std::make_unique<JsonEditorCubit>(controller, std::move(inputs.diagnostic), inputs.domainSuggestions,
                                             inputs.ipSuggestions, inputs.kind);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  code_ = new QsciScintilla(this);
  code_->setObjectName("json-editor-code");
  code_->setLayoutDirection(Qt::LeftToRight);
  // Code reads left to right in every language: drawn straight to the viewport (no line
  // pictures of the component's own) through a left-to-right painter.
  code_->SendScintilla(QsciScintilla::SCI_SETBUFFEREDDRAW, 0UL);
  paintLeftToRight(*code_->viewport());
  code_->setUtf8(true);
  code_->setWrapMode(QsciScintilla::WrapNone);
  // The horizontal bar only once a line is wider than the view: the component otherwise keeps
  // room for a 2000-pixel line and shows the bar under a few short ones. The width follows the
  // widest line drawn so far.
  code_->SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTH, 1UL);
  code_->SendScintilla(QsciScintilla::SCI_SETSCROLLWIDTHTRACKING, 1UL);
  // Line numbers are margin texts, so that the current line's number can have its own look.
  // (Turning the built-in numbers off makes the margin a symbol margin, so it goes first.)
  code_->setMarginLineNumbers(0, false);
  code_->setMarginType(0, QsciScintilla::TextMarginRightJustified);
  // A one-pixel margin of plain colour draws the line between the numbers and the text.
  code_->setMarginType(1, QsciScintilla::SymbolMarginColor);
  code_->setMarginWidth(1, 1);
  code_->setMarginSensitivity(1, false);
  // The editor's own selection toolbar replaces the component's menu.
  code_->SendScintilla(QsciScintilla::SCI_USEPOPUP, static_cast<unsigned long>(QsciScintilla::SC_POPUP_NEVER));
  code_->setCaretLineVisible(true);
  code_->SendScintilla(QsciScintilla::SCI_SETMARGINLEFT, 0, 13L);
  code_->SendScintilla(QsciScintilla::SCI_SETMARGINRIGHT, 0, 13L);
  lexer_ = new QsciLexerJSON(code_);
  code_->setLexer(lexer_);
  code_->installEventFilter(this);
  code_->viewport()->installEventFilter(this);
  toolbar_ = new AppJsonEditorToolbar(code_, this);
  column->addWidget(code_, 1);

  strip_ = new QScrollArea(this);
  strip_->setObjectName("json-editor-completions");
  strip_->setWidgetResizable(true);
  strip_->setFrameShape(QFrame::NoFrame);
  stripRow_ = new QWidget(strip_);
  auto* stripColumn = new QVBoxLayout(stripRow_);
  stripColumn->setContentsMargins(0, 4, 0, 4);
  auto* suggestions = new QLabel(stripRow_);
  setKitText(suggestions, KitLocalizations::current().jsonEditorSuggestions());
  stripColumn->addWidget(suggestions);
  stripButtons_ = new QHBoxLayout();
  stripColumn->addLayout(stripButtons_);
  strip_->setWidget(stripRow_);
  strip_->hide();
  column->addWidget(strip_);

  panel_ = new QFrame(this);
  panel_->setObjectName("json-editor-diagnostic");
  panel_->setFrameShape(QFrame::StyledPanel);
  auto* panelColumn = new QVBoxLayout(panel_);
  panelColumn->setContentsMargins(8, 8, 8, 8);
  auto* panelRow = new QHBoxLayout();
  location_ = new QLabel(panel_);
  auto* copy = new QToolButton(panel_);
  setKitText(copy, KitLocalizations::current().jsonEditorCopyError());
  setKitToolTip(copy, KitLocalizations::current().jsonEditorCopyError());
  locate_ = new QToolButton(panel_);
  setKitText(locate_, KitLocalizations::current().jsonEditorLocateError());
  setKitToolTip(locate_, KitLocalizations::current().jsonEditorLocateError());
  panelRow->addWidget(location_, 1);
  panelRow->addWidget(copy);
  panelRow->addWidget(locate_);
  panelColumn->addLayout(panelRow);
  message_ = new QLabel(panel_);
  message_->setWordWrap(true);
  message_->setLayoutDirection(Qt::LeftToRight);
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  panelColumn->addWidget(message_);
  panel_->hide();
  column->addWidget(panel_);

  connect(copy, &QToolButton::clicked, this, &AppJsonEditor::copyError);
  connect(locate_, &QToolButton::clicked, this, &AppJsonEditor::locateError);
  connect(cubit_.get(), &JsonEditorCubit::stateChanged, this, &AppJsonEditor::render);
  // UTF-16 offsets of line starts, kept by the component, so that a byte position converts
  // without walking the document.
  code_->SendScintilla(QsciScintilla::SCI_ALLOCATELINECHARACTERINDEX,
                       static_cast<unsigned long>(QsciScintilla::SC_LINECHARACTERINDEX_UTF16));
  auto* changes = new CodeTextChanges(code_);
  connect(changes, &CodeTextChanges::changing, this, &AppJsonEditor::editorEditing);
  connect(changes, &CodeTextChanges::changed, this, [this] {
    // A change of our own (from the controller) is in step already.
    if (textChangedInEditor_) editorChanged();
    refreshLineNumbers();
  });
  connect(code_, &QsciScintilla::cursorPositionChanged, this, &AppJsonEditor::editorChanged);
  connect(code_, &QsciScintilla::selectionChanged, this, &AppJsonEditor::editorChanged);
  connect(controller, &JsonEditingController::changed, this, &AppJsonEditor::controllerChanged);
  connect(code_, &QsciScintilla::SCN_UPDATEUI, this, [this](int) { refreshLineNumbers(); });

  // The editor follows the theme in force, like every other surface of the window.
  connect(&ColorManager::instance(), &ColorManager::changed, this,
          [this] { setAppPalette(ColorManager::instance().palette()); });

  controllerChanged();
  applyColours();
  render();
}

AppJsonEditor::~AppJsonEditor() {
  code_->removeEventFilter(this);
  code_->viewport()->removeEventFilter(this);
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  if (revealAnimation_) revealAnimation_->stop();
  toolbar_->hide();
  // The holder stops listening to the controller and cancels its timer.
  auto closing = cubit_->close();
  Q_UNUSED(closing);
}

void AppJsonEditor::setDiagnostic(std::optional<JsonDiagnostic> diagnostic) {
  cubit_->updateDiagnostic(std::move(diagnostic));
}

void AppJsonEditor::configure(QStringList domainSuggestions, QStringList ipSuggestions, JsonEditorKind kind) {
  cubit_->configure(std::move(domainSuggestions), std::move(ipSuggestions), kind);
}

void AppJsonEditor::setAppPalette(const AppPalette& palette) {
  palette_ = palette;
  applyColours();
  render();
}

void AppJsonEditor::applyColours() {
  const HighlightTheme& theme = relativeLuminance(palette_.canvas) >= 0.5 ? kAtomOneLight : kAtomOneDark;
  const QFont font = jsonEditorFont(*textStyle_, logicalDpiY());
  lexer_->setDefaultFont(font);
  lexer_->setFont(font, -1);
  lexer_->setDefaultPaper(palette_.card);
  lexer_->setPaper(palette_.card, -1);
  lexer_->setDefaultColor(theme.text);
  lexer_->setColor(theme.text, -1);
  lexer_->setColor(theme.property, QsciLexerJSON::Property);
  lexer_->setColor(theme.string, QsciLexerJSON::String);
  lexer_->setColor(theme.string, QsciLexerJSON::UnclosedString);
  lexer_->setColor(theme.number, QsciLexerJSON::Number);
  lexer_->setColor(theme.literal, QsciLexerJSON::Keyword);
  lexer_->setColor(theme.punctuation, QsciLexerJSON::Operator);
  code_->setMarginsFont(font);
  code_->setMarginsBackgroundColor(mix(palette_.card, palette_.hover, 0.76));
  code_->setMarginsForegroundColor(palette_.mutedForeground);
  code_->setMarginBackgroundColor(1, palette_.border);
  code_->setCaretForegroundColor(palette_.primary);
  code_->setCaretLineBackgroundColor(mix(palette_.card, palette_.primary, 0.05));
  code_->setSelectionBackgroundColor(palette_.selection);
  code_->setSelectionForegroundColor(palette_.foreground);
  code_->setStyleSheet(
      QStringLiteral("QsciScintilla { border: 1px solid %1; border-radius: 6px; }").arg(palette_.input.name()));
  applyLineNumberStyle();
  refreshLineNumbers();
}

void AppJsonEditor::applyLineNumberStyle() {
  numberDigits_ = 0;  // the numbers' width is measured again in the new font
  QFont font = jsonEditorFont(*textStyle_, logicalDpiY());
  font.setWeight(QFont::DemiBold);
  QsciStyle current(kCurrentLineNumberStyle);
  current.setFont(font);
  current.setColor(palette_.primary);
  current.setPaper(mix(palette_.card, palette_.hover, 0.76));
  current.apply(code_);
}

void AppJsonEditor::refreshLineNumbers() {
  if (numbering_) return;
  numbering_ = true;
  const long lines = std::max(1L, code_->SendScintilla(QsciScintilla::SCI_GETLINECOUNT));
  // As wide as the longest number, with 5 pixels on either side; measured again only when the
  // number of digits or the look changes.
  const int digitCount = int(QByteArray::number(qlonglong(lines)).size());
  if (digitCount != numberDigits_) {
    numberDigits_ = digitCount;
    const QByteArray widest(digitCount, '9');
    const int digits = int(code_->SendScintilla(
        QsciScintilla::SCI_TEXTWIDTH, static_cast<unsigned long>(kCurrentLineNumberStyle), widest.constData()));
    const int width = digits + 2 * kGutterPadding;
    if (code_->marginWidth(0) != width) code_->setMarginWidth(0, width);
  }
  const long caret = code_->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
  const int currentLine =
      int(code_->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret)));
  // Only the lines on screen are numbered; lines that scroll in are numbered when they show.
  // A number or style is set only where it differs from what the line holds: each setting
  // redraws the line's gutter, and a gutter redrawn from top to bottom makes the component
  // draw the whole view again on every keystroke.
  const long first =
      code_->SendScintilla(QsciScintilla::SCI_DOCLINEFROMVISIBLE,
                           static_cast<unsigned long>(code_->SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE)));
  const long shown = code_->SendScintilla(QsciScintilla::SCI_LINESONSCREEN) + 2;
  auto holds = [this](unsigned long line, const QByteArray& number) {
    const long length = code_->SendScintilla(QsciScintilla::SCI_MARGINGETTEXT, line, static_cast<const char*>(nullptr));
    if (length != number.size()) return false;
    QByteArray held(length, '\0');
    code_->SendScintilla(QsciScintilla::SCI_MARGINGETTEXT, line, held.data());
    return held == number;
  };
  for (long line = first; line < std::min(lines, first + shown); ++line) {
    const auto at = static_cast<unsigned long>(line);
    const QByteArray number = QByteArray::number(qlonglong(line + 1));
    if (!holds(at, number)) code_->SendScintilla(QsciScintilla::SCI_MARGINSETTEXT, at, number.constData());
    const long style = line == currentLine ? kCurrentLineNumberStyle : long(QsciScintilla::STYLE_LINENUMBER);
    if (code_->SendScintilla(QsciScintilla::SCI_MARGINGETSTYLE, at) != style)
      code_->SendScintilla(QsciScintilla::SCI_MARGINSETSTYLE, at, style);
  }
  highlightedLine_ = currentLine;
  numbering_ = false;
}

qsizetype AppJsonEditor::utf16At(long position) const {
  const long line = code_->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
  const long lineStart = code_->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
  return code_->SendScintilla(QsciScintilla::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
                              static_cast<long>(QsciScintilla::SC_LINECHARACTERINDEX_UTF16)) +
         code_->SendScintilla(QsciScintilla::SCI_COUNTCODEUNITS, static_cast<unsigned long>(lineStart), position);
}

void AppJsonEditor::editorEditing(const CodeTextEdit& edit) {
  if (syncing_ || !controller_) return;
  textChangedInEditor_ = true;
  if (!edit.known || textUnread_) {
    // Read whole with the next report.
    textUnread_ = true;
    pendingInsertion_.reset();
    return;
  }
  // Each edit is carried into the controller's text, in place, as it comes: a keystroke neither
  // decodes nor copies the whole document. The text of an insertion is read once it is in.
  takeInPendingInsertion();
  const qsizetype at = utf16At(edit.position);
  if (edit.insertedBytes > 0) pendingInsertion_ = PendingInsertion{at, edit.position, edit.insertedBytes};
  if (edit.removedBytes > 0) {
    const long units =
        code_->SendScintilla(QsciScintilla::SCI_COUNTCODEUNITS, static_cast<unsigned long>(edit.position),
                             edit.position + edit.removedBytes);
    controller_->editText(at, units, {});
    syncedRevision_ = controller_->revision();
  }
}

void AppJsonEditor::takeInPendingInsertion() {
  if (!pendingInsertion_ || !controller_) return;
  const PendingInsertion insertion = *pendingInsertion_;
  pendingInsertion_.reset();
  QByteArray bytes(insertion.bytes + 1, Qt::Uninitialized);
  code_->SendScintilla(QsciScintilla::SCI_GETTEXTRANGE, insertion.position, insertion.position + insertion.bytes,
                       bytes.data());
  controller_->editText(insertion.at, 0, QString::fromUtf8(bytes.constData(), insertion.bytes));
  syncedRevision_ = controller_->revision();
}

void AppJsonEditor::editorChanged() {
  if (syncing_ || !controller_) return;
  // A keystroke reports the text and then the caret; only a change that came without its edit
  // pays for reading the whole text out of the code editor.
  takeInPendingInsertion();
  const bool unread = textUnread_;
  textUnread_ = false;
  textChangedInEditor_ = false;
  const long anchor = code_->SendScintilla(QsciScintilla::SCI_GETANCHOR);
  const long caret = code_->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
  const qsizetype caretAt = utf16At(caret);
  const qsizetype anchorAt = anchor == caret ? caretAt : utf16At(anchor);
  syncing_ = true;
  // The edits are in the controller's text already: the keystroke is announced as one change.
  if (unread) {
    controller_->update(codeText(), anchorAt, caretAt);
  } else {
    controller_->setSelection(anchorAt, caretAt);
  }
  syncedRevision_ = controller_->revision();
  syncing_ = false;
  if (code_->hasFocus()) requestReveal();
}

QString AppJsonEditor::codeText() const {
  // Decoded straight from the component's own buffer, without the intermediate copy that
  // QsciScintilla::text() makes of the whole document.
  const auto length = code_->SendScintilla(QsciScintilla::SCI_GETLENGTH);
  const auto* bytes = static_cast<const char*>(code_->SendScintillaPtrResult(QsciScintilla::SCI_GETCHARACTERPOINTER));
  if (!bytes || length <= 0) return QString();
  return QString::fromUtf8(bytes, static_cast<qsizetype>(length));
}

void AppJsonEditor::controllerChanged() {
  if (syncing_ || !controller_) return;
  syncing_ = true;
  // Reading the code editor's text costs a copy of the whole document: it is read only when
  // the two may differ.
  const bool inStep = !textChangedInEditor_ && controller_->revision() == syncedRevision_;
  if (!inStep && codeText() != controller_->text()) code_->setText(controller_->text());
  textChangedInEditor_ = false;
  textUnread_ = false;
  pendingInsertion_.reset();
  syncedRevision_ = controller_->revision();
  setEditorSelection(controller_->selectionBase(), controller_->selectionExtent());
  syncing_ = false;
}

void AppJsonEditor::setEditorSelection(qsizetype base, qsizetype extent) {
  // The code editor holds the controller's text here.
  const Utf8Offsets offsets(controller_->text());
  code_->SendScintilla(QsciScintilla::SCI_SETSEL, static_cast<unsigned long>(offsets.toUtf8(base)),
                       static_cast<long>(offsets.toUtf8(extent)));
}

void AppJsonEditor::render() {
  const JsonEditorState& state = cubit_->state();
  const int available = height();

  // The strip: one button per suggestion, the highlighted one on the selection colour.
  retireLayoutItems(stripButtons_);
  for (std::size_t i = 0; i < state.completions.size(); ++i) {
    const JsonCompletion& completion = state.completions[i];
    auto* button = new QPushButton(stripRow_);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setLayoutDirection(Qt::LeftToRight);
    setKitText(button, completion.value);
    button->setAccessibleName(KitLocalizations::current().jsonEditorSuggestion(completion.value));
    const bool selected = int(i) == state.selectedCompletion;
    button->setProperty("selected", selected);
    if (selected) button->setStyleSheet(QStringLiteral("background: %1;").arg(palette_.selection.name()));
    const int index = int(i);
    connect(button, &QPushButton::clicked, this, [this, index] {
      cubit_->applyCompletion(index);
      code_->setFocus();
    });
    stripButtons_->addWidget(button);
    if (selected) strip_->ensureWidgetVisible(button);
  }
  stripButtons_->addStretch(1);
  strip_->setVisible(!state.completions.empty());
  strip_->setMaximumHeight(std::min(int(0.3 * available), 112));

  // The error panel.
  panel_->setVisible(state.diagnostic.has_value());
  panel_->setMaximumHeight(std::min(int(0.42 * available), 150));
  if (state.diagnostic) {
    setKitText(message_, QString::fromStdString(state.diagnostic->message()));
    if (state.diagnosticRange) {
      const JsonSourcePosition position = cubit_->document().positionAt(state.diagnosticRange->start);
      setKitText(location_,
                 KitLocalizations::current().jsonEditorErrorLocation(position.line + 1, position.column + 1));
    }
    location_->setVisible(state.diagnosticRange.has_value());
    locate_->setVisible(state.diagnosticRange.has_value());
  }
}

void AppJsonEditor::locateError() {
  const JsonEditorState& state = cubit_->state();
  if (!state.diagnosticRange || !controller_) return;
  controller_->setSelection(state.diagnosticRange->start, state.diagnosticRange->end);
  code_->setFocus();
  code_->ensureCursorVisible();
}

void AppJsonEditor::copyError() {
  const JsonEditorState& state = cubit_->state();
  if (!state.diagnostic) return;
  const QString message = QString::fromStdString(state.diagnostic->message());
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(message);
  const auto& texts = KitLocalizations::current();
  if (clipboard->text() == message) {
    ContextAlert::showToast(this, texts.actionResult(texts.jsonEditorCopyError(), texts.resultSuccess()));
  } else {
    ContextAlert::showToast(this, texts.prototypeCopyFailed());
  }
}

void AppJsonEditor::requestReveal() {
  // Coalesced: while one reveal is on its way, further requests add nothing.
  if (revealPending_) return;
  revealPending_ = true;
  QTimer::singleShot(0, this, &AppJsonEditor::revealInEditor);
}

QScrollArea* AppJsonEditor::hostScroller() const {
  for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    if (auto* scroller = qobject_cast<QScrollArea*>(ancestor)) return scroller;
  }
  return nullptr;
}

void AppJsonEditor::revealInEditor() {
  if (!code_->hasFocus() || !hostScroller()) {
    revealPending_ = false;
    return;
  }
  code_->ensureCursorVisible();
  QTimer::singleShot(0, this, &AppJsonEditor::revealInHost);
}

void AppJsonEditor::revealInHost() {
  revealPending_ = false;
  QScrollArea* scroller = hostScroller();
  if (!code_->hasFocus() || !scroller || !scroller->widget()) return;
  QWidget* content = scroller->widget();
  QScrollBar* bar = scroller->verticalScrollBar();
  JsonEditorRevealInput in;
  in.editorTop = mapTo(content, QPoint(0, 0)).y();
  in.editorHeight = height();
  const long position = code_->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
  const long line = code_->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
  const int y = int(code_->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, position));
  in.caretTop = code_->viewport()->mapTo(content, QPoint(0, y)).y();
  in.lineHeight = int(code_->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, static_cast<unsigned long>(line)));
  in.viewportTop = bar->value();
  in.viewportHeight = scroller->viewport()->height();
  in.minimum = bar->minimum();
  in.maximum = bar->maximum();
  const int target = jsonEditorRevealPosition(in);
  if (target == bar->value()) return;
  if (revealAnimation_) revealAnimation_->stop();
  auto* animation = new QVariantAnimation(this);
  animation->setStartValue(bar->value());
  animation->setEndValue(target);
  animation->setDuration(kRevealDurationMs);
  animation->setEasingCurve(QEasingCurve::InOutCubic);
  QPointer<QScrollBar> guard(bar);
  connect(animation, &QVariantAnimation::valueChanged, bar, [guard](const QVariant& value) {
    if (guard) guard->setValue(value.toInt());
  });
  revealAnimation_ = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool AppJsonEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == code_->viewport() && event->type() == QEvent::ContextMenu) {
    toolbar_->show(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  if (watched == watchedWindow_ && watched != code_ && event->type() == QEvent::Resize) {
    if (code_->hasFocus()) requestReveal();
    return QWidget::eventFilter(watched, event);
  }
  if (watched == code_) {
    if (event->type() == QEvent::FocusIn) {
      cubit_->setFocused(true);
      if (QWidget* top = window(); top && top != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = top;
        if (top != this) top->installEventFilter(this);
      }
      requestReveal();
    } else if (event->type() == QEvent::InputMethod && controller_) {
      // Suggestions wait while an input method composes text.
      const auto* input = static_cast<QInputMethodEvent*>(event);
      controller_->setComposing(!input->preeditString().isEmpty());
    } else if (event->type() == QEvent::ContextMenu) {
      toolbar_->show(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    } else if (event->type() == QEvent::ShortcutOverride && !cubit_->state().completions.empty() &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      // Escape closes the suggestions first, before any page-wide Escape.
      event->accept();
      return true;
    } else if (event->type() == QEvent::FocusOut) {
      cubit_->setFocused(false);
    } else if (event->type() == QEvent::KeyPress && !cubit_->state().completions.empty()) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->modifiers() & ~Qt::KeypadModifier) return QWidget::eventFilter(watched, event);
      switch (key->key()) {
        case Qt::Key_Up: cubit_->selectCompletion(-1); return true;
        case Qt::Key_Down: cubit_->selectCompletion(1); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
          cubit_->applyCompletion();
          code_->setFocus();
          return true;
        case Qt::Key_Escape: cubit_->dismissCompletions(); return true;
        default: break;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void AppJsonEditor::hideEvent(QHideEvent* event) {
  // A view that leaves the screen takes its menu with it.
  toolbar_->hide();
  QWidget::hideEvent(event);
}

void AppJsonEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (code_->hasFocus()) requestReveal();
  strip_->setMaximumHeight(std::min(int(0.3 * height()), 112));
  panel_->setMaximumHeight(std::min(int(0.42 * height()), 150));
}

}  // namespace tovik
