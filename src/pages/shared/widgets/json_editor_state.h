#pragma once

// The logic of the JSON code editor, kept apart from the widget: the syntax check 300 ms after
// the last edit (run on a worker over a snapshot of the text; a result for a text that has
// changed since is dropped), the diagnostic from the embedding screen that takes precedence over it until
// the next edit, and the suggestion strip with its highlight. The widget only renders the
// state and forwards focus, keys and taps. The text is read from the controller when needed;
// no copy of it is kept across an edit, so that the controller can change it in place. The
// tokens that completion reads are kept between keystrokes; a large text that arrives whole (a
// document opened, a large paste) is first indexed on a worker, and suggestions wait for it.

#include <QPointer>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/errors/errors.h"
#include "core/tools/json_document/json_document.h"
#include "pages/shared/page_cubit.h"
#include "pages/shared/widgets/json_editing_controller.h"
#include "service/shared/json_editing/json_editing.h"
#include "service/shared/json_editing/json_editor_kind.h"

namespace tovik {

struct JsonEditorState {
  std::optional<JsonDiagnostic> diagnostic;
  std::optional<JsonSourceRange> diagnosticRange;
  std::vector<JsonCompletion> completions;
  int selectedCompletion = 0;

  bool operator==(const JsonEditorState& other) const;
};

// The one-shot timer of the syntax check; tests give a manual one.
class JsonEditorTimer {
 public:
  virtual ~JsonEditorTimer() = default;
  // Replaces any pending shot.
  virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
  virtual void cancel() = 0;
};

std::unique_ptr<JsonEditorTimer> makeJsonEditorTimer();

class JsonEditorCubit : public PageCubit<JsonEditorState> {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kSyntaxCheckDelay{300};

  // The controller stays the caller's; the cubit only listens to it until it closes.
  JsonEditorCubit(JsonEditingController* controller, std::optional<JsonDiagnostic> diagnostic,
                  QStringList domainSuggestions, QStringList ipSuggestions, JsonEditorKind kind,
                  std::unique_ptr<JsonEditorTimer> timer = nullptr, QObject* parent = nullptr);

  // The current text's document, built once per text (and let go of before the text changes).
  const JsonDocument& document();
  // A syntax check is on its way back from its worker.
  bool syntaxCheckRunning() const { return *checksRunning_ > 0; }
  // The tokens of a large text are being indexed on a worker.
  bool indexing() const { return *indexing_ > 0; }

  // A text that differs from the indexed one by more than this many code units is indexed on a
  // worker; smaller changes are brought in where they are made.
  static constexpr qsizetype kIndexOnWorkerFrom = 64 * 1024;

  void configure(QStringList domainSuggestions, QStringList ipSuggestions, JsonEditorKind kind);
  void setFocused(bool focused);
  void updateDiagnostic(std::optional<JsonDiagnostic> diagnostic);
  void selectCompletion(int delta);
  // The highlighted suggestion when no index is given.
  void applyCompletion(std::optional<int> index = std::nullopt);
  void dismissCompletions();

 protected:
  QCoro::Task<void> disposePageResources() override;

 private:
  void editingChanged();
  void scheduleSyntaxCheck();
  QCoro::Task<void> checkSyntax();
  void publishDiagnostic();
  void updateCompletions();
  // Whether the text is too far from the indexed one to be brought in on the UI thread.
  bool needsIndexing() const;
  void prepareIndex();
  // Indexes the text on a worker (`work` none), or makes the shape the caret's place needs from
  // `work`; the result becomes the workspace that requests use.
  QCoro::Task<void> indexOnWorker(std::shared_ptr<JsonCompletionWorkspace> work);
  // A copy of the current text that nobody changes, made once per text: handed to workers, it
  // leaves the controller's text unshared, so that the next keystroke changes it in place
  // instead of copying it. Its memory is kept for the next copy.
  QString snapshot();
  JsonEditorState withDiagnostic(std::vector<JsonCompletion> completions, int selected);

  QPointer<JsonEditingController> controller_;
  QMetaObject::Connection listening_;
  QStringList domainSuggestions_;
  QStringList ipSuggestions_;
  JsonEditorKind kind_;
  std::unique_ptr<JsonEditorTimer> timer_;
  // The controller's text, or an empty one once the controller is gone.
  const QString& text() const;
  // The controller's revision of the text last seen.
  quint64 textRevision_ = 0;
  // Counts the text's changes, so that a check's result finds out whether it is still current.
  quint64 textGeneration_ = 0;
  // Shared with the running checks, which may end after the holder is gone.
  std::shared_ptr<int> checksRunning_ = std::make_shared<int>(0);
  std::shared_ptr<const JsonDocument> document_;
  std::optional<JsonDiagnostic> externalDiagnostic_;
  std::optional<JsonDiagnostic> syntaxDiagnostic_;
  bool focused_ = false;
  std::shared_ptr<JsonCompletionWorkspace> completionWork_ = std::make_shared<JsonCompletionWorkspace>();
  // Shared with the running indexing, which may end after the holder is gone.
  std::shared_ptr<int> indexing_ = std::make_shared<int>(0);
  QString snapshot_;
  std::optional<quint64> snapshotRevision_;
};

}  // namespace tovik
