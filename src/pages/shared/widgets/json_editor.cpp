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
#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QInputMethodEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>

#include "core/async/launch.h"
#include "core/async/run_in_pool.h"
#include "core/plugins/plugin_loader.h"
#include "pages/shared/retire_widget.h"
#include "pages/shared/context_alert.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/widgets/json_editor_reveal.h"
#include "pages/shared/widgets/left_to_right_painting.h"
#include "pages/shared/widgets/utf8_offsets.h"
#include "pages/theme/color_contrast.h"
#include "pages/theme/color_manager.h"

namespace tovik {
namespace {

constexpr int kRevealDurationMs = 120;
// A text from this size on has its widest line found on a worker.
constexpr qsizetype kMeasureOnWorkerFrom = 64 * 1024;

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

std::uint32_t argb(const QColor& colour) { return colour.rgba(); }

// The characters of the text's longest line.
qsizetype widestLineColumns(const QString& text) {
  qsizetype widest = 0;
  qsizetype start = 0;
  while (start <= text.size()) {
    qsizetype end = text.indexOf(QLatin1Char('\n'), start);
    if (end < 0) end = text.size();
    widest = std::max(widest, end - start);
    start = end + 1;
  }
  return widest;
}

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

  createCodeEditor(column);
  toolbar_ = new AppJsonEditorToolbar(code_, this);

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
  connect(controller, &JsonEditingController::changed, this, &AppJsonEditor::controllerChanged);

  // The editor follows the theme in force, like every other surface of the window.
  connect(&ColorManager::instance(), &ColorManager::changed, this,
          [this] { setAppPalette(ColorManager::instance().palette()); });

  controllerChanged();
  applyColours();
  render();
}

AppJsonEditor::~AppJsonEditor() {
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  if (revealAnimation_) revealAnimation_->stop();
  // The toolbar (which removes its menu) and then the code editor go first, while what their
  // reports reach is still whole.
  delete toolbar_;
  toolbar_ = nullptr;
  if (code_) {
    QWidget* view = code_->widget();
    view->removeEventFilter(this);
    code_->textArea()->removeEventFilter(this);
    code_ = nullptr;
    delete view;
  }
  // The holder stops listening to the controller and cancels its timer.
  auto closing = cubit_->close();
  Q_UNUSED(closing);
}

void AppJsonEditor::createCodeEditor(QVBoxLayout* column) {
  CodeEditorEvents events;
  events.changing = [this](const CodeTextEdit& edit) { editorEditing(edit); };
  events.changed = [this] {
    // A change of our own (from the controller) is in step already.
    if (textChangedInEditor_) editorChanged();
  };
  events.selectionChanged = [this] { editorChanged(); };
  try {
    code_ = loadPluginInterface<CodeEditorPlugin>(kCodeEditorPlugin).createCodeEditor(this, std::move(events));
  } catch (const std::exception& failure) {
    // The editor says why it cannot edit, in place of the text, and the page around it works on.
    qWarning("Loading the code editor failed: %s", failure.what());
    auto* unavailable = new QLabel(this);
    unavailable->setObjectName("json-editor-unavailable");
    unavailable->setWordWrap(true);
    unavailable->setLayoutDirection(Qt::LeftToRight);
    setKitText(unavailable, QString::fromUtf8(failure.what()));
    column->addWidget(unavailable, 1);
    return;
  }
  QWidget* view = code_->widget();
  // Code reads left to right in every language: drawn through a left-to-right painter.
  paintLeftToRight(*code_->textArea());
  view->installEventFilter(this);
  code_->textArea()->installEventFilter(this);
  column->addWidget(view, 1);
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
  if (!code_) return;
  const HighlightTheme& theme = relativeLuminance(palette_.canvas) >= 0.5 ? kAtomOneLight : kAtomOneDark;
  CodeEditorColours colours;
  colours.paper = argb(palette_.card);
  colours.text = argb(theme.text);
  colours.property = argb(theme.property);
  colours.string = argb(theme.string);
  colours.number = argb(theme.number);
  colours.literal = argb(theme.literal);
  colours.punctuation = argb(theme.punctuation);
  colours.gutterPaper = argb(mix(palette_.card, palette_.hover, 0.76));
  colours.gutterText = argb(palette_.mutedForeground);
  colours.currentLineNumber = argb(palette_.primary);
  colours.gutterLine = argb(palette_.border);
  colours.caret = argb(palette_.primary);
  colours.caretLine = argb(mix(palette_.card, palette_.primary, 0.05));
  colours.selection = argb(palette_.selection);
  colours.selectionText = argb(palette_.foreground);
  code_->widget()->setStyleSheet(
      QStringLiteral("QsciScintilla { border: 1px solid %1; border-radius: 6px; }").arg(palette_.input.name()));
  code_->setLook(jsonEditorFont(*textStyle_, logicalDpiY()), colours);
}

void AppJsonEditor::editorEditing(const CodeTextEdit& edit) {
  if (syncing_ || !controller_ || !code_) return;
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
  const qsizetype at = code_->utf16Offset(edit.position);
  if (edit.insertedBytes > 0) pendingInsertion_ = PendingInsertion{at, edit.position, edit.insertedBytes};
  if (edit.removedBytes > 0) {
    controller_->editText(at, code_->utf16Units(edit.position, edit.position + edit.removedBytes), {});
    syncedRevision_ = controller_->revision();
  }
}

void AppJsonEditor::takeInPendingInsertion() {
  if (!pendingInsertion_ || !controller_ || !code_) return;
  const PendingInsertion insertion = *pendingInsertion_;
  pendingInsertion_.reset();
  controller_->editText(insertion.at, 0,
                        QString::fromUtf8(code_->bytes(insertion.position, insertion.position + insertion.bytes)));
  syncedRevision_ = controller_->revision();
}

void AppJsonEditor::editorChanged() {
  if (syncing_ || !controller_ || !code_) return;
  // A keystroke reports the text and then the caret; only a change that came without its edit
  // pays for reading the whole text out of the code editor.
  takeInPendingInsertion();
  const bool unread = textUnread_;
  textUnread_ = false;
  textChangedInEditor_ = false;
  const long anchor = code_->anchor();
  const long caret = code_->caret();
  const qsizetype caretAt = code_->utf16Offset(caret);
  const qsizetype anchorAt = anchor == caret ? caretAt : code_->utf16Offset(anchor);
  syncing_ = true;
  // The edits are in the controller's text already: the keystroke is announced as one change.
  if (unread) {
    controller_->update(code_->text(), anchorAt, caretAt);
  } else {
    controller_->setSelection(anchorAt, caretAt);
  }
  syncedRevision_ = controller_->revision();
  syncing_ = false;
  if (code_->widget()->hasFocus()) requestReveal();
}

void AppJsonEditor::controllerChanged() {
  if (syncing_ || !controller_ || !code_) return;
  syncing_ = true;
  // Reading the code editor's text costs a copy of the whole document: it is read only when
  // the two may differ.
  const bool inStep = !textChangedInEditor_ && controller_->revision() == syncedRevision_;
  if (!inStep && code_->text() != controller_->text()) {
    code_->setText(controller_->text());
    reserveWidthForWidestLine();
  }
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
  code_->select(long(offsets.toUtf8(base)), long(offsets.toUtf8(extent)));
}

void AppJsonEditor::reserveWidthForWidestLine() {
  // A whole new text (opening, a replaced document) has its horizontal bar made now, while it
  // opens, rather than by the keystroke that first shows its widest line: the bar's coming lays
  // the view out again and draws all of it a second time.
  const QString text = controller_->text();
  if (text.size() < kMeasureOnWorkerFrom) {
    code_->reserveColumns(widestLineColumns(text));
    return;
  }
  launch(this, QStringLiteral("Measuring the JSON text's widest line"), [this, text]() -> QCoro::Task<void> {
    const qsizetype columns = co_await runInPool(this, [text] { return widestLineColumns(text); });
    if (code_) code_->reserveColumns(columns);
  });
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
      if (code_) code_->widget()->setFocus();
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
  if (!state.diagnosticRange || !controller_ || !code_) return;
  controller_->setSelection(state.diagnosticRange->start, state.diagnosticRange->end);
  code_->widget()->setFocus();
  code_->ensureCaretVisible();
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
  if (!code_ || !code_->widget()->hasFocus() || !hostScroller()) {
    revealPending_ = false;
    return;
  }
  code_->ensureCaretVisible();
  QTimer::singleShot(0, this, &AppJsonEditor::revealInHost);
}

void AppJsonEditor::revealInHost() {
  revealPending_ = false;
  QScrollArea* scroller = hostScroller();
  if (!code_ || !code_->widget()->hasFocus() || !scroller || !scroller->widget()) return;
  QWidget* content = scroller->widget();
  QScrollBar* bar = scroller->verticalScrollBar();
  JsonEditorRevealInput in;
  in.editorTop = mapTo(content, QPoint(0, 0)).y();
  in.editorHeight = height();
  in.caretTop = code_->textArea()->mapTo(content, QPoint(0, code_->caretTop())).y();
  in.lineHeight = code_->caretLineHeight();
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
  QWidget* code = codeEditor();
  if (!code) return QWidget::eventFilter(watched, event);
  if (watched == code_->textArea() && event->type() == QEvent::ContextMenu) {
    toolbar_->show(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  if (watched == watchedWindow_ && watched != code && event->type() == QEvent::Resize) {
    if (code->hasFocus()) requestReveal();
    return QWidget::eventFilter(watched, event);
  }
  if (watched == code) {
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
          code->setFocus();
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
  if (toolbar_) toolbar_->hide();
  QWidget::hideEvent(event);
}

void AppJsonEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (code_ && code_->widget()->hasFocus()) requestReveal();
  strip_->setMaximumHeight(std::min(int(0.3 * height()), 112));
  panel_->setMaximumHeight(std::min(int(0.42 * height()), 150));
}

}  // namespace tovik
