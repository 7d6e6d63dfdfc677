#include "pages/shared/widgets/json_editor_state.h"

#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "core/async/launch.h"
#include "core/async/run_in_pool.h"

namespace tovik {
namespace {

bool sameDiagnostic(const std::optional<JsonDiagnostic>& a, const std::optional<JsonDiagnostic>& b) {
  if (!a || !b) return !a && !b;
  return a->message() == b->message() && a->offset() == b->offset() && a->path() == b->path();
}

// Counts a worker's job while it runs, and counts it down however the wait ends, without
// touching a holder that may be gone by then.
struct Running {
  std::shared_ptr<int> count;
  explicit Running(std::shared_ptr<int> c) : count(std::move(c)) { ++*count; }
  ~Running() { --*count; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
};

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
      textRevision_(controller->revision()) {
  listening_ = connect(controller, &JsonEditingController::changed, this, &JsonEditorCubit::editingChanged);
  // The document shares the controller's text: it goes before the text is changed in place, or
  // the change would copy the whole text.
  connect(controller, &JsonEditingController::textAboutToChange, this, [this] { document_.reset(); });
  updateDiagnostic(std::move(diagnostic));
  scheduleSyntaxCheck();
  prepareIndex();
}

const QString& JsonEditorCubit::text() const {
  static const QString none;
  return controller_ ? controller_->text() : none;
}

const JsonDocument& JsonEditorCubit::document() {
  if (!document_) document_ = std::make_shared<const JsonDocument>(text());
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
  // A caret move leaves the revision as it was: told apart without reading megabytes.
  if (controller_->revision() != textRevision_) {
    textRevision_ = controller_->revision();
    ++textGeneration_;
    document_.reset();
    externalDiagnostic_.reset();
    syntaxDiagnostic_.reset();
    // The error panel goes at once; the check comes back after the typing pauses.
    emitState(JsonEditorState{});
    scheduleSyntaxCheck();
    prepareIndex();
  }
  updateCompletions();
}

void JsonEditorCubit::scheduleSyntaxCheck() {
  timer_->start(kSyntaxCheckDelay, [this] {
    if (!isPageActive()) return;
    launch(this, QStringLiteral("Syntax check"), [this]() -> QCoro::Task<void> { co_await checkSyntax(); });
  });
}

QCoro::Task<void> JsonEditorCubit::checkSyntax() {
  // (trimmed() would copy a text with trailing white space: several megabytes per check.)
  const bool blank = std::all_of(text().cbegin(), text().cend(), [](QChar c) { return c.isSpace(); });
  if (blank) {
    syntaxDiagnostic_.reset();
    publishDiagnostic();
    co_return;
  }
  // The worker reads a copy of its own and hands back the whole document, with what the error
  // panel asks of it already worked out.
  const quint64 generation = textGeneration_;
  auto check = [text = snapshot()]() -> std::shared_ptr<const JsonDocument> {
    auto checked = std::make_shared<const JsonDocument>(text);
    if (const auto& error = checked->syntaxError()) {
      if (const auto range = checked->rangeForDiagnostic(*error)) checked->positionAt(range->start);
    }
    return checked;
  };
  std::shared_ptr<const JsonDocument> checked;
  {
    const Running running(checksRunning_);
    checked = co_await guard(runInPool(this, std::move(check)));
  }
  // Typed on since: the text this result belongs to is gone; the next check has been scheduled.
  if (generation != textGeneration_) co_return;
  document_ = std::move(checked);
  syntaxDiagnostic_ = document_->syntaxError();
  publishDiagnostic();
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

QString JsonEditorCubit::snapshot() {
  if (!controller_) return {};
  if (snapshotRevision_ == controller_->revision()) return snapshot_;
  const QString& current = text();
  if (snapshot_.isDetached() && snapshot_.capacity() >= current.size()) {
    // The last copy is no one else's any more: written over in place, without fresh memory
    // (a new copy of a large text costs more in page faults than in copying).
    snapshot_.resize(current.size());
    std::copy(current.cbegin(), current.cend(), snapshot_.data());
  } else {
    snapshot_.clear();
    snapshot_.reserve(current.size() + current.size() / 8 + 64);
    snapshot_.append(current);
  }
  snapshotRevision_ = controller_->revision();
  return snapshot_;
}

bool JsonEditorCubit::needsIndexing() const {
  const qsizetype indexed = completionWork_->tokens().text().size();
  return std::abs(text().size() - indexed) >= kIndexOnWorkerFrom;
}

QCoro::Task<void> JsonEditorCubit::indexOnWorker(std::shared_ptr<JsonCompletionWorkspace> work) {
  {
    const Running running(indexing_);
    if (!work) {
      work = co_await guard(runInPool(
          this, [text = snapshot(), caret = controller_->selectionExtent(), revision = controller_->revision()] {
            return JsonCompletionWorkspace::prepared(text, caret, revision);
          }));
    }
    // Edits made meanwhile are brought in here, around where they were made; a caret that stands
    // in a string without its shape has the shape made on the worker (nothing else uses the
    // workspace until it is taken in). A few rounds at most: typing that goes on moves the
    // place again.
    for (int round = 0; round < 3 && controller_; ++round) {
      const qsizetype caret = controller_->selectionExtent();
      if (work->readyAt(text(), caret, controller_->revision(), controller_->recentEdits())) break;
      work = co_await guard(runInPool(this, [work, caret] {
        work->prepareAt(caret);
        return work;
      }));
    }
  }
  completionWork_ = std::move(work);
  updateCompletions();
}

void JsonEditorCubit::prepareIndex() {
  // A document that opens is indexed before the editor is used, not on its first key or click.
  if (controller_ && !indexing() && needsIndexing()) {
    launch(this, QStringLiteral("Indexing the JSON text"), indexOnWorker(nullptr));
  }
}

void JsonEditorCubit::updateCompletions() {
  std::vector<JsonCompletion> completions;
  if (controller_ && focused_ && controller_->selectionCollapsed() && !controller_->composing()) {
    // While a large text is indexed on a worker, suggestions follow once it is done.
    prepareIndex();
    const qsizetype caret = controller_->selectionExtent();
    if (!indexing()) {
      if (text().size() >= kIndexOnWorkerFrom &&
          !completionWork_->readyAt(text(), caret, controller_->revision(), controller_->recentEdits())) {
        // The caret entered a string of a large text whose shape is not made yet (a click, a
        // quote typed): the walk over all of its tokens is made on a worker.
        launch(this, QStringLiteral("Indexing the JSON text"), indexOnWorker(completionWork_));
      } else {
        completions = JsonEditing::complete(*completionWork_, text(), caret, kind_, domainSuggestions_, ipSuggestions_,
                                            controller_->revision(), controller_->recentEdits());
      }
    }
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
