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
#include <algorithm>

#include "pages/shared/context_alert.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/widgets/utf8_offsets.h"
#include "pages/theme/color_contrast.h"

namespace tovik {
namespace {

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

AppJsonEditor::AppJsonEditor(JsonEditingController* controller, Inputs inputs, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      palette_(AppPalette::light()),
      textStyle_(inputs.textStyle ? inputs.textStyle : &AppTypography::jsonEditor()) {
  cubit_ = std::make_unique<JsonEditorCubit>(controller, std::move(inputs.diagnostic), inputs.domainSuggestions,
                                             inputs.ipSuggestions, inputs.kind);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  code_ = new QsciScintilla(this);
  code_->setObjectName("json-editor-code");
  code_->setLayoutDirection(Qt::LeftToRight);
  code_->setUtf8(true);
  code_->setWrapMode(QsciScintilla::WrapNone);
  code_->setMarginType(0, QsciScintilla::NumberMargin);
  code_->setMarginLineNumbers(0, true);
  code_->setMarginWidth(1, 0);
  code_->setCaretLineVisible(true);
  code_->SendScintilla(QsciScintilla::SCI_SETMARGINLEFT, 0, 13L);
  code_->SendScintilla(QsciScintilla::SCI_SETMARGINRIGHT, 0, 13L);
  lexer_ = new QsciLexerJSON(code_);
  code_->setLexer(lexer_);
  code_->installEventFilter(this);
  column->addWidget(code_, 1);

  strip_ = new QScrollArea(this);
  strip_->setObjectName("json-editor-completions");
  strip_->setWidgetResizable(true);
  strip_->setFrameShape(QFrame::NoFrame);
  stripRow_ = new QWidget(strip_);
  auto* stripColumn = new QVBoxLayout(stripRow_);
  stripColumn->setContentsMargins(0, 4, 0, 4);
  stripColumn->addWidget(new QLabel(KitLocalizations::current().jsonEditorSuggestions(), stripRow_));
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
  copy->setText(KitLocalizations::current().jsonEditorCopyError());
  copy->setToolTip(KitLocalizations::current().jsonEditorCopyError());
  locate_ = new QToolButton(panel_);
  locate_->setText(KitLocalizations::current().jsonEditorLocateError());
  locate_->setToolTip(KitLocalizations::current().jsonEditorLocateError());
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
  connect(code_, &QsciScintilla::textChanged, this, &AppJsonEditor::editorChanged);
  connect(code_, &QsciScintilla::cursorPositionChanged, this, &AppJsonEditor::editorChanged);
  connect(code_, &QsciScintilla::selectionChanged, this, &AppJsonEditor::editorChanged);
  connect(controller, &JsonEditingController::changed, this, &AppJsonEditor::controllerChanged);

  controllerChanged();
  applyColours();
  render();
}

AppJsonEditor::~AppJsonEditor() {
  code_->removeEventFilter(this);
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
  const QFont font = AppTypography::font(*textStyle_, AppFontFamily::mono);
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
  code_->setMarginWidth(0, QStringLiteral("00000"));
  code_->setCaretForegroundColor(palette_.primary);
  code_->setCaretLineBackgroundColor(mix(palette_.card, palette_.primary, 0.05));
  code_->setSelectionBackgroundColor(palette_.selection);
  code_->setSelectionForegroundColor(palette_.foreground);
  code_->setStyleSheet(QStringLiteral("QsciScintilla { border: 1px solid %1; border-radius: 6px; }")
                           .arg(palette_.input.name()));
}

void AppJsonEditor::editorChanged() {
  if (syncing_ || !controller_) return;
  const QString text = code_->text();
  const Utf8Offsets offsets(text);
  const long anchor = code_->SendScintilla(QsciScintilla::SCI_GETANCHOR);
  const long caret = code_->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
  syncing_ = true;
  controller_->update(text, offsets.toUtf16(anchor), offsets.toUtf16(caret));
  syncing_ = false;
  if (code_->hasFocus()) revealCaret();
}

void AppJsonEditor::controllerChanged() {
  if (syncing_ || !controller_) return;
  syncing_ = true;
  if (code_->text() != controller_->text()) code_->setText(controller_->text());
  setEditorSelection(controller_->selectionBase(), controller_->selectionExtent());
  syncing_ = false;
}

void AppJsonEditor::setEditorSelection(qsizetype base, qsizetype extent) {
  const Utf8Offsets offsets(code_->text());
  code_->SendScintilla(QsciScintilla::SCI_SETSEL, static_cast<unsigned long>(offsets.toUtf8(base)),
                       static_cast<long>(offsets.toUtf8(extent)));
}

void AppJsonEditor::render() {
  const JsonEditorState& state = cubit_->state();
  const int available = height();

  // The strip: one button per suggestion, the highlighted one on the selection colour.
  while (QLayoutItem* item = stripButtons_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (std::size_t i = 0; i < state.completions.size(); ++i) {
    const JsonCompletion& completion = state.completions[i];
    auto* button = new QPushButton(completion.value, stripRow_);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setLayoutDirection(Qt::LeftToRight);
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
    message_->setText(QString::fromStdString(state.diagnostic->message()));
    if (state.diagnosticRange) {
      const JsonSourcePosition position = cubit_->document().positionAt(state.diagnosticRange->start);
      location_->setText(KitLocalizations::current().jsonEditorErrorLocation(position.line + 1, position.column + 1));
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

void AppJsonEditor::revealCaret() {
  code_->ensureCursorVisible();
  for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    if (auto* scroller = qobject_cast<QScrollArea*>(ancestor)) {
      const long position = code_->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
      const int y = int(code_->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, position));
      const int lineHeight = int(code_->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, 0UL, 0L));
      const QPoint top = code_->viewport()->mapTo(scroller->widget(), QPoint(0, y));
      scroller->ensureVisible(top.x(), top.y() + lineHeight / 2, 0, lineHeight / 2 + 1);
      return;
    }
  }
}

bool AppJsonEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == code_) {
    if (event->type() == QEvent::FocusIn) {
      cubit_->setFocused(true);
      revealCaret();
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

void AppJsonEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  strip_->setMaximumHeight(std::min(int(0.3 * height()), 112));
  panel_->setMaximumHeight(std::min(int(0.42 * height()), 150));
}

}  // namespace tovik
