#include "pages/shared/widgets/json_editor_state.h"

#include <QTimer>

namespace tovik {
namespace {

bool sameDiagnostic(const std::optional<JsonDiagnostic>& a, const std::optional<JsonDiagnostic>& b) {
  if (!a || !b) return !a && !b;
  return a->message() == b->message() && a->offset() == b->offset() && a->path() == b->path();
}

class QtJsonEditorTimer : public JsonEditorTimer {
 public:
  QtJsonEditorTimer() { timer_.setSingleShot(true); }
  void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
    QObject::disconnect(connection_);
    connection_ = QObject::connect(&timer_, &QTimer::timeout, std::move(fire));
    timer_.start(delay);
  }
  void cancel() override {
    timer_.stop();
    QObject::disconnect(connection_);
  }

 private:
  QTimer timer_;
  QMetaObject::Connection connection_;
};

}  // namespace

bool JsonEditorState::operator==(const JsonEditorState& other) const {
  return sameDiagnostic(diagnostic, other.diagnostic) && diagnosticRange == other.diagnosticRange &&
         completions == other.completions && selectedCompletion == other.selectedCompletion;
}

std::unique_ptr<JsonEditorTimer> makeJsonEditorTimer() { return std::make_unique<QtJsonEditorTimer>(); }

JsonEditorCubit::JsonEditorCubit(JsonEditingController* controller, std::optional<JsonDiagnostic> diagnostic,
                                 QStringList domainSuggestions, QStringList ipSuggestions, JsonEditorKind kind,
                                 std::unique_ptr<JsonEditorTimer> timer, QObject* parent)
    : PageCubit<JsonEditorState>(JsonEditorState{}, parent),
      controller_(controller),
      domainSuggestions_(std::move(domainSuggestions)),
      ipSuggestions_(std::move(ipSuggestions)),
      kind_(kind),
      timer_(timer ? std::move(timer) : makeJsonEditorTimer()),
      text_(controller->text()) {
  listening_ = connect(controller, &JsonEditingController::changed, this, &JsonEditorCubit::editingChanged);
  updateDiagnostic(std::move(diagnostic));
  scheduleSyntaxCheck();
}

const JsonDocument& JsonEditorCubit::document() {
  if (!document_) document_ = std::make_unique<JsonDocument>(text_);
  return *document_;
}

void JsonEditorCubit::configure(QStringList domainSuggestions, QStringList ipSuggestions, JsonEditorKind kind) {
  domainSuggestions_ = std::move(domainSuggestions);
  ipSuggestions_ = std::move(ipSuggestions);
  kind_ = kind;
  updateCompletions();
}

void JsonEditorCubit::setFocused(bool focused) {
  focused_ = focused;
  updateCompletions();
}

void JsonEditorCubit::updateDiagnostic(std::optional<JsonDiagnostic> diagnostic) {
  externalDiagnostic_ = std::move(diagnostic);
  publishDiagnostic();
}

void JsonEditorCubit::editingChanged() {
  if (!controller_) return;
  if (controller_->text() != text_) {
    text_ = controller_->text();
    document_.reset();
    externalDiagnostic_.reset();
    syntaxDiagnostic_.reset();
    // The error panel goes at once; the check comes back after the typing pauses.
    emitState(JsonEditorState{});
    scheduleSyntaxCheck();
  }
  updateCompletions();
}

void JsonEditorCubit::scheduleSyntaxCheck() {
  timer_->start(kSyntaxCheckDelay, [this] {
    if (!isPageActive()) return;
    if (text_.trimmed().isEmpty()) {
      syntaxDiagnostic_.reset();
    } else {
      syntaxDiagnostic_ = document().syntaxError();
    }
    publishDiagnostic();
  });
}

JsonEditorState JsonEditorCubit::withDiagnostic(std::vector<JsonCompletion> completions, int selected) {
  JsonEditorState next;
  next.diagnostic = externalDiagnostic_ ? externalDiagnostic_ : syntaxDiagnostic_;
  if (next.diagnostic) next.diagnosticRange = document().rangeForDiagnostic(*next.diagnostic);
  next.completions = std::move(completions);
  next.selectedCompletion = selected;
  return next;
}

void JsonEditorCubit::publishDiagnostic() {
  emitState(withDiagnostic(state().completions, state().selectedCompletion));
}

void JsonEditorCubit::updateCompletions() {
  std::vector<JsonCompletion> completions;
  if (controller_ && focused_ && controller_->selectionCollapsed() && !controller_->composing()) {
    completions =
        JsonEditing::complete(text_, controller_->selectionExtent(), kind_, domainSuggestions_, ipSuggestions_);
  }
  emitState(withDiagnostic(std::move(completions), 0));
}

void JsonEditorCubit::selectCompletion(int delta) {
  const int count = static_cast<int>(state().completions.size());
  if (count == 0) return;
  const int next = ((state().selectedCompletion + delta) % count + count) % count;
  emitState(withDiagnostic(state().completions, next));
}

void JsonEditorCubit::applyCompletion(std::optional<int> index) {
  if (!controller_ || state().completions.empty() || controller_->composing()) return;
  const int at = index.value_or(state().selectedCompletion);
  if (at < 0 || at >= static_cast<int>(state().completions.size())) return;
  const JsonCompletion chosen = state().completions[std::size_t(at)];
  controller_->replace(chosen.start, chosen.end, chosen.text);
  dismissCompletions();
}

void JsonEditorCubit::dismissCompletions() { emitState(withDiagnostic({}, 0)); }

QCoro::Task<void> JsonEditorCubit::disposePageResources() {
  timer_->cancel();
  disconnect(listening_);
  co_return;
}

}  // namespace tovik
