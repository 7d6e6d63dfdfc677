#pragma once

// AppJsonEditor: the one JSON text editor of the application, a code editor with line numbers
// and JSON colouring (from the code editor plugin, loaded when the first editor is made), plus
// the suggestion strip and the error panel. Its logic is the
// JsonEditorCubit; this widget renders the cubit's state, keeps the code editor and the
// screen's JsonEditingController in step, and forwards focus and the strip's keys.

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/errors/errors.h"
#include "core/plugins/interfaces/code_editor_plugin.h"
#include "pages/shared/widgets/json_editing_controller.h"
#include "pages/shared/widgets/json_editor_state.h"
#include "pages/shared/widgets/json_editor_toolbar.h"
#include "pages/theme/app_palette.h"
#include "pages/theme/app_typography.h"

class QLabel;
class QFrame;
class QScrollArea;
class QHBoxLayout;
class QVBoxLayout;
class QToolButton;
class QVariantAnimation;

namespace tovik {

// The editor's text font: the token's size turned into points at `logicalDpi`.
QFont jsonEditorFont(const TextStyle& style, double logicalDpi);

class AppJsonEditor : public QWidget {
  Q_OBJECT

 public:
  struct Inputs {
    std::optional<JsonDiagnostic> diagnostic;
    JsonEditorKind kind = JsonEditorKind::raw;
    QStringList domainSuggestions;
    QStringList ipSuggestions;
    const TextStyle* textStyle = nullptr;  // default: the jsonEditor token
  };

  // The controller stays the caller's and must outlive the editor.
  AppJsonEditor(JsonEditingController* controller, Inputs inputs, QWidget* parent = nullptr);
  ~AppJsonEditor() override;

  void setDiagnostic(std::optional<JsonDiagnostic> diagnostic);
  void configure(QStringList domainSuggestions, QStringList ipSuggestions, JsonEditorKind kind);
  // Colours follow the palette (the theme in force, unless told); the highlight theme is the
  // light one on a light canvas.
  void setAppPalette(const AppPalette& palette);

  JsonEditorCubit& cubit() { return *cubit_; }
  // The code editor's widget; null when the code editor plugin could not be loaded (the editor
  // then shows why in its place).
  QWidget* codeEditor() const { return code_ ? code_->widget() : nullptr; }

  AppJsonEditorToolbar& toolbar() { return *toolbar_; }
  // The code editor's line that shows the current line's number highlighted.
  int highlightedLine() const { return code_ ? code_->highlightedLine() : -1; }

  // Selects the diagnostic's range and shows it.
  void locateError();
  void copyError();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void createCodeEditor(QVBoxLayout* column);
  void render();
  void editorChanged();
  void editorEditing(const CodeTextEdit& edit);
  void takeInPendingInsertion();
  void controllerChanged();
  void reserveWidthForWidestLine();
  void applyColours();
  void requestReveal();
  QScrollArea* hostScroller() const;
  void revealInEditor();
  void revealInHost();
  void setEditorSelection(qsizetype base, qsizetype extent);

  QPointer<JsonEditingController> controller_;
  std::unique_ptr<JsonEditorCubit> cubit_;
  AppPalette palette_;
  const TextStyle* textStyle_;
  CodeEditor* code_ = nullptr;
  QScrollArea* strip_ = nullptr;
  QWidget* stripRow_ = nullptr;
  QHBoxLayout* stripButtons_ = nullptr;
  QFrame* panel_ = nullptr;
  QLabel* location_ = nullptr;
  QLabel* message_ = nullptr;
  QToolButton* locate_ = nullptr;
  AppJsonEditorToolbar* toolbar_ = nullptr;
  QPointer<QWidget> watchedWindow_;
  QPointer<QVariantAnimation> revealAnimation_;
  bool revealPending_ = false;
  bool syncing_ = false;
  // Which text the code editor's width was last reserved for (its revision), so that a whole
  // text is measured once.
  quint64 widthRevision_ = 0;
  // The controller's revision of the text that the code editor holds (the code editor's edits
  // are carried into the controller as they come); whether the code editor's text changed
  // since; whether a change came that could not be carried over, so the whole text is read again.
  quint64 syncedRevision_ = 0;
  bool textChangedInEditor_ = false;
  bool textUnread_ = false;
  // An insertion whose bytes are not read yet: at a UTF-16 offset, from a byte position.
  struct PendingInsertion {
    qsizetype at = 0;
    long position = 0;
    long bytes = 0;
  };
  std::optional<PendingInsertion> pendingInsertion_;
};

}  // namespace tovik
