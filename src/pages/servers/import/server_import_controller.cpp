/*
 * Runs the import flow as a stack of steps driven by coroutines. pushStep() shows a step and
 * suspends; popTop() removes it and hands a result to the waiting coroutine, or pops the page when
 * no step waits. Text from a file, a paste or a link goes through importText(), which treats
 * subscription links apart from the other lines; those lines, and JSON directly, go through
 * preview() and commit(). closingFlow_ tells resumed coroutines to keep popping, committedResult
 * holds what is already stored, and jsonRevision_ exposes runs whose JSON has changed since. The
 * subscription form has its own path in subscribe() and loadSubscription().
 */
#include "pages/servers/import/server_import_controller.h"

#include <QDebug>
#include <QVariant>
#include <algorithm>
#include <utility>

#include "core/async/completion.h"
#include "core/async/launch.h"
#include "core/db/subscription_dao.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "core/errors/failure_details.h"
#include "pages/servers/import/servers_import_params.h"
#include "pages/servers/subscription/subscription_format_confirmation.h"
#include "service/servers/subscription/subscription_messages.h"
#include "service/servers/subscription/subscription_validator.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

// The window port's file picker, as the import service asks for a file.
class PageFilePicker : public ImportFilePicker {
 public:
  PageFilePicker(PageUi& ui, std::function<bool()> open) : ui_(ui), open_(std::move(open)) {}
  QCoro::Task<std::optional<QString>> pickOpenPath(QString filter) override {
    // An inactive page answers as if nothing had been picked, so no dialog opens for it.
    if (!open_()) co_return std::nullopt;
    OpenFileRequest request{ui_.texts().prototypeImportFile(), {filter}};
    std::optional<QString> path = co_await ui_.pickFile(std::move(request));
    co_return path;
  }

 private:
  PageUi& ui_;
  std::function<bool()> open_;
};

// A null error counts as not cancelled, so callers can test the stored pointer straight away. They
// do it before they touch the state, because a cancelled wait may mean that the page is gone.
bool cancelled(const std::exception_ptr& error) { return error && isCancellationFailure(error); }

}  // namespace

// One suspended step. popTop() fills result and then sets done; a step that ends through disposal
// keeps the empty result.
struct ServerImportController::StepWait {
  std::shared_ptr<Completion> done = Completion::create();
  Outcome result;
};

QString ServerImportController::jsonTemplate() { return QStringLiteral("{\n  \"outbounds\": []\n}"); }

// services.database and services.subscriptions must be set, as both are dereferenced here; bus may
// be null, and downloading() then answers false. A subscriptionId turns the subscription form into
// an editor of that row: subscribe() saves it instead of inserting a new one.
ServerImportController::ServerImportController(Services services, PageUi& ui,
                                               std::optional<std::int64_t> subscriptionId)
    : PageCubit(ServerImportPageState{}, ui),
      database_(*services.database),
      subscriptions_(*services.subscriptions),
      bus_(services.bus),
      subscriptionId_(subscriptionId),
      jsonField_(std::make_unique<JsonEditingController>()) {
  ServerImportService::Dependencies deps = std::move(services.import);
  if (!deps.database) deps.database = services.database;
  if (!deps.subscriptions) deps.subscriptions = services.subscriptions;
  if (!deps.filePicker) {
    deps.filePicker = std::make_shared<PageFilePicker>(ui, [this] { return isPageActive(); });
  }
  import_ = std::make_unique<ServerImportService>(std::move(deps));
  connect(jsonField_.get(), &JsonEditingController::changed, this, &ServerImportController::jsonChanged);
}

ServerImportController::~ServerImportController() = default;

bool ServerImportController::downloading() const { return bus_ && bus_->state().downloading; }

QCoro::Task<void> ServerImportController::disposePageResources() {
  // Goes first, so that a late text change no longer reaches jsonChanged() while the page is taken
  // down.
  jsonField_->disconnect(this);
  // Steps still waiting end with the holder: their guarded waits have already ended, and setting
  // the completions lets the inner waits finish instead of staying suspended for ever.
  for (const auto& wait : std::exchange(stepWaits_, {})) wait->done->set();
  co_return;
}

// --- inputs ---------------------------------------------------------------------------------

void ServerImportController::changed(ServerImportPageState next, std::optional<SubscriptionFormField> field) {
  // The next state is not emitted yet, so old and new text can be compared here. A problem about
  // the url, for example, stays while the name is edited and goes with the first change of the
  // url. Inputs that cannot have such a problem pass no field.
  const ServerImportPageState& now = state();
  // A field error that came back from a submit goes once its field's text changes.
  if (field && now.subscriptionFieldProblem && subscriptionResultField(*now.subscriptionFieldProblem) == field) {
    const bool moved = *field == SubscriptionFormField::name ? next.name != now.name : next.url != now.url;
    if (moved) next.subscriptionFieldProblem.reset();
  }
  emitState(std::move(next));
}

void ServerImportController::setInputText(const QString& text) {
  if (!isPageActive() || text == state().inputText) return;
  ServerImportPageState next = state();
  next.inputText = text;
  changed(std::move(next), std::nullopt);
}

void ServerImportController::setName(const QString& text) {
  if (!isPageActive() || text == state().name) return;
  ServerImportPageState next = state();
  next.name = text;
  changed(std::move(next), SubscriptionFormField::name);
}

void ServerImportController::setUrl(const QString& text) {
  if (!isPageActive() || text == state().url) return;
  ServerImportPageState next = state();
  next.url = text;
  changed(std::move(next), SubscriptionFormField::url);
}

void ServerImportController::setSecretKey(const QString& text) {
  if (!isPageActive() || text == state().secretKey) return;
  ServerImportPageState next = state();
  next.secretKey = text;
  changed(std::move(next), std::nullopt);
}

void ServerImportController::setPublicKey(const QString& text) {
  if (!isPageActive() || text == state().publicKey) return;
  ServerImportPageState next = state();
  next.publicKey = text;
  changed(std::move(next), std::nullopt);
}

void ServerImportController::jsonChanged() {
  // A signal without a change of text stops here and leaves jsonRevision_ alone, so a running
  // preview of that text still counts as current.
  if (!isPageActive() || jsonField_->text() == state().jsonInput) return;
  // A run that started from an older text neither shows its failure nor closes the step.
  ++jsonRevision_;
  update([this](ServerImportPageState& s) {
    s.jsonInput = jsonField_->text();
    s.error.reset();
    s.jsonDiagnostic.reset();
  });
}

void ServerImportController::touchSubscriptionField(SubscriptionFormField field) {
  if (!isPageActive() || state().touchedSubscriptionFields.contains(field)) return;
  update([field](ServerImportPageState& s) { s.touchedSubscriptionFields.insert(field); });
}

// --- steps ----------------------------------------------------------------------------------

QCoro::Task<ServerImportController::Outcome> ServerImportController::pushStep(ServerImportStep step) {
  // Suspends until popTop() ends the step. The local pointer keeps the wait alive after popTop()
  // has taken it off stepWaits_. The wait is queued before the step appears in the state, so a pop
  // caused by that update finds it instead of closing the page.
  auto wait = std::make_shared<StepWait>();
  stepWaits_.push_back(wait);
  update([&step](ServerImportPageState& s) { s.steps.push_back(step); });
  co_await guard(wait->done->wait());
  Outcome result = wait->result;
  co_return result;
}

// Ends the topmost level; with no step waiting that is the page itself, which returns the result
// as a QVariant or returns nothing. Closing a page from its form therefore takes two calls: the
// first wakes open() or openText() with the result, and that coroutine makes the second.
void ServerImportController::popTop(Outcome result) {
  if (!isPageActive()) return;
  if (stepWaits_.empty()) {
    pageUi()->pop(result ? std::optional<QVariant>(QVariant::fromValue(*result)) : std::nullopt);
    return;
  }
  std::shared_ptr<StepWait> wait = stepWaits_.back();
  stepWaits_.pop_back();
  update([](ServerImportPageState& s) {
    if (!s.steps.empty()) s.steps.pop_back();
  });
  // The result has to be in place before done is set, since the waiting coroutine reads it when it
  // resumes.
  wait->result = std::move(result);
  wait->done->set();
}

// Picks what the page returns: the step's own outcome first, then a result already stored, and
// last the subscriptions that came in. Closing after a partly failed import thus still reports
// what was added.
ServerImportController::Outcome ServerImportController::finalResult(const Outcome& outcome) const {
  if (outcome) return outcome;
  if (state().committedResult) return state().committedResult;
  return subscriptionResult();
}

ServerImportController::Outcome ServerImportController::subscriptionResult() const {
  const std::int64_t count = state().importedSubscriptionCount();
  if (count == 0) return std::nullopt;
  ServerImportResult result;
  result.serverCount = state().importedSubscriptionNodes();
  result.subscriptionCount = count;
  return result;
}

// Leaves the whole flow from the step on top. Just one level is popped here; closingFlow_ makes
// the coroutines that resume, such as importText() and then open(), return and pop the next one.
// It has to be set before popTop() wakes them.
void ServerImportController::closeFlow() {
  if (!isPageActive() || state().locked()) return;
  closingFlow_ = true;
  Outcome result = state().committedResult;
  // With a preview open the outcome can go back to importText(), which adds the subscription
  // servers itself. Handing them over here as well would count them twice: 5 servers would be
  // reported as 10.
  if (!result && !previewOpen_) result = subscriptionResult();
  popTop(std::move(result));
}

// Goes back one level, except from a preview whose content is already stored: going back to the
// form there would offer the same import again, so the whole flow closes with the stored result.
void ServerImportController::closePage() {
  if (!isPageActive() || state().locked()) return;
  if (!previewOpen_ || !state().committedResult) {
    popTop(std::nullopt);
    return;
  }
  closeFlow();
}

void ServerImportController::showFailure(const std::exception_ptr& error, const QString& label) {
  const QString message = appFailureMessage(texts(), error, label);
  update([&message](ServerImportPageState& s) { s.error = message; });
}

// --- the choices ----------------------------------------------------------------------------

QCoro::Task<void> ServerImportController::open(ServerImportAction action) {
  // Starts one choice and stays suspended until its form or import has ended. activeAction serves
  // as the lock for that whole time: a second choice is turned away here, and openText() makes the
  // same test.
  if (!isPageActive() || state().busy || state().activeAction) co_return;
  closingFlow_ = false;
  update([action](ServerImportPageState& s) {
    s.error.reset();
    s.committedResult.reset();
    s.activeAction = action;
  });
  Outcome outcome;
  if (action == ServerImportAction::file) {
    update([](ServerImportPageState& s) {
      s.busy = true;
      s.openingAction = ServerImportAction::file;
    });
    std::optional<QString> text;
    std::exception_ptr failure;
    try {
      text = co_await guard(import_->pickTextFile());
    } catch (...) {
      failure = std::current_exception();
    }
    if (cancelled(failure)) std::rethrow_exception(failure);
    update([](ServerImportPageState& s) {
      s.busy = false;
      s.openingAction.reset();
    });
    if (failure) showFailure(failure, texts().prototypeCannotReadContent());
    // No text means a failed read or a picker closed without a choice; the page then stays on its
    // choices.
    if (text && !closingFlow_) {
      try {
        outcome = co_await importText(*text);
      } catch (...) {
        failure = std::current_exception();
      }
      if (cancelled(failure)) std::rethrow_exception(failure);
      // Anything that escaped the import (for example imports refused while data is cleared)
      // reads like a file that could not be read.
      if (failure) showFailure(failure, texts().prototypeCannotReadContent());
    }
  } else {
    // Only an empty field gets the template, so JSON typed on an earlier visit to this step
    // survives.
    if (action == ServerImportAction::json && jsonField_->text().isEmpty()) {
      jsonField_->replace(0, 0, jsonTemplate());
    }
    outcome = co_await pushStep(ServerImportStep{ServerImportStep::Kind::form, action, nullptr});
  }
  update([](ServerImportPageState& s) { s.activeAction.reset(); });
  // With neither an outcome nor a closing flow the user just went back, and the page stays open.
  if (outcome || closingFlow_) popTop(finalResult(outcome));
}

QCoro::Task<void> ServerImportController::openText(QString text, bool fromLink) {
  // Enters the flow with the text at hand. Text from a link waits in the paste form for detect(),
  // other text is imported at once. fromLink_ also makes preview() show plain servers before they
  // are stored, and importText() ask before it imports several links or links mixed with other
  // lines.
  if (!isPageActive() || state().busy || state().activeAction) co_return;
  closingFlow_ = false;
  fromLink_ = fromLink;
  update([](ServerImportPageState& s) { s.activeAction = ServerImportAction::paste; });
  Outcome outcome;
  std::exception_ptr failure;
  try {
    if (fromLink) {
      // Nothing is imported from a link until the user submits it.
      setInputText(text);
      outcome = co_await pushStep(ServerImportStep{ServerImportStep::Kind::form, ServerImportAction::paste, nullptr});
    } else {
      outcome = co_await importText(std::move(text));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (cancelled(failure)) std::rethrow_exception(failure);
  if (!failure && (outcome || closingFlow_)) popTop(finalResult(outcome));
  update([](ServerImportPageState& s) { s.activeAction.reset(); });
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> ServerImportController::detect(ServerImportAction action) {
  // Submits the paste or JSON form while open() or openText() is still suspended on that step.
  // With 3 plain servers pasted after open(), importText() stores them and returns serverCount 3,
  // popTop() here ends the form with that result, and open() resumes and pops the page with it.
  if (!isPageActive() || state().busy) co_return;
  const int revision = jsonRevision_;
  Outcome outcome;
  if (action == ServerImportAction::json) {
    const QString text = state().jsonInput;
    // The text is copied into the lambda, so the run works on what was there at the press even if
    // the user types on.
    auto load = [this, text]() { return import_->preview(text); };
    outcome = co_await preview(std::move(load), true);
  } else {
    std::exception_ptr failure;
    try {
      outcome = co_await importText(state().inputText);
    } catch (...) {
      failure = std::current_exception();
    }
    if (cancelled(failure)) std::rethrow_exception(failure);
    if (failure) {
      qWarning().noquote() << "Import of pasted text failed:" << QString::fromStdString(failureDetails(failure));
      co_return;
    }
  }
  if (action != ServerImportAction::json || revision == jsonRevision_) {
    if (outcome || closingFlow_) popTop(finalResult(outcome));
  }
}

// --- the decision tree ----------------------------------------------------------------------

QCoro::Task<ServerImportController::Outcome> ServerImportController::importText(QString text) {
  // Returns an outcome when the step may close and nothing when it should stay. One subscription
  // link alone leads to the subscription form; other sets of links are imported right here, and
  // the remaining lines are previewed after them. Without links there is just the preview.
  ServerImportDetection detection;
  try {
    detection = ServerImportService::detect(text);
  } catch (...) {
    showFailure(std::current_exception(), texts().prototypeCannotReadContent());
    co_return std::nullopt;
  }
  update([](ServerImportPageState& s) { s.committedResult.reset(); });
  const QString otherLines = detection.localText();
  const bool otherBlank = otherLines.trimmed().isEmpty();

  // One subscription link alone opens the form with it; the user submits it.
  if (detection.subscriptions.size() == 1 && otherBlank) {
    const VelmoraSubscriptionLink link = detection.subscriptions.front();
    // The form opens as for a new generic subscription; a mode or keys left from an earlier entry
    // would otherwise be submitted with this link.
    update([&link](ServerImportPageState& s) {
      s.busy = true;
      s.openingAction = s.activeAction.value_or(ServerImportAction::subscription);
      s.subscriptionImports.clear();
      s.panel = SubscriptionPanel::generic;
      s.mode.reset();
      s.name = link.name;
      s.url = link.url;
      s.secretKey.clear();
      s.publicKey.clear();
    });
    update([](ServerImportPageState& s) {
      s.busy = false;
      s.openingAction.reset();
    });
    if (closingFlow_) co_return std::nullopt;
    Outcome result =
        co_await pushStep(ServerImportStep{ServerImportStep::Kind::form, ServerImportAction::subscription, nullptr});
    co_return result;
  }

  if (!detection.subscriptions.empty()) {
    // Asked before importSubscriptions() runs, so a no leaves both the links and the other lines
    // alone.
    if (fromLink_) {
      const AppLocalizations& t = texts();
      AppConfirmationDialog question;
      question.title = t.prototypeImportPreview();
      question.message = t.prototypeImportServersSubtitle();
      question.cancelLabel = t.prototypeCancel();
      question.confirmLabel = t.prototypeConfirmAndContinue();
      const bool confirmed = co_await guard(pageUi()->confirm(question));
      if (!confirmed) co_return std::nullopt;
    }
    update([](ServerImportPageState& s) {
      s.busy = true;
      s.error.reset();
      s.subscriptionImports.clear();
    });
    std::exception_ptr failure;
    try {
      // A link imported with servers earlier on this page is not imported again.
      std::vector<VelmoraSubscriptionLink> links;
      for (const auto& link : detection.subscriptions) {
        const bool known = std::any_of(importedLinks_.begin(), importedLinks_.end(),
                                       [&link](const auto& entry) { return entry.first == link.url; });
        if (!known) links.push_back(link);
      }
      // The i-th import is taken to belong to the i-th link. Failed entries stay out of
      // importedLinks_, so the next press tries them again: if A succeeds and B fails, the second
      // run sends B alone, and its report still has both.
      const std::vector<ServerSubscriptionImport> imports =
          co_await guard(import_->importSubscriptions(links, confirmOrdinary()));
      std::map<std::int64_t, SubscriptionMode> modes = state().subscriptionImportModes;
      std::vector<ServerSubscriptionImport> failed;
      for (std::size_t i = 0; i < imports.size(); ++i) {
        const ServerSubscriptionImport& entry = imports[i];
        if (!importSucceeded(entry)) {
          failed.push_back(entry);
          continue;
        }
        if (i < links.size()) importedLinks_.emplace_back(links[i].url, entry);
        const std::int64_t id = entry.result.subscriptionId;
        // The old mode is dropped first, so a failed read leaves none instead of an outdated one.
        modes.erase(id);
        if (id <= 0) continue;
        std::optional<SubscriptionData> row;
        std::exception_ptr readFailure;
        try {
          row = co_await guard(SubscriptionDao(database_).searchRow(id));
        } catch (...) {
          readFailure = std::current_exception();
        }
        if (cancelled(readFailure)) std::rethrow_exception(readFailure);
        // Without the mode the import is reported as saved, which is still true.
        if (readFailure)
          qDebug().noquote() << "Imported subscription's mode unread:"
                             << QString::fromStdString(failureDetails(readFailure));
        if (row) {
          if (const auto mode = subscriptionModeFromString(row->mode)) modes[id] = *mode;
        }
      }
      // Built from the links imported on this page so far and not just in this run, so a retry
      // keeps the earlier successes; this run's failures come last.
      std::vector<ServerSubscriptionImport> report;
      for (const auto& entry : importedLinks_) report.push_back(entry.second);
      report.insert(report.end(), failed.begin(), failed.end());
      update([&report, &modes](ServerImportPageState& s) {
        s.subscriptionImports = report;
        s.subscriptionImportModes = modes;
      });
    } catch (...) {
      failure = std::current_exception();
    }
    if (cancelled(failure)) std::rethrow_exception(failure);
    // Released before the rethrow, so a failed run does not leave the page busy.
    update([](ServerImportPageState& s) { s.busy = false; });
    if (failure) std::rethrow_exception(failure);
  }

  Outcome previewOutcome;
  if (!otherBlank) {
    auto load = [this, detection]() { return import_->previewDetection(detection); };
    previewOutcome = co_await preview(std::move(load), false);
  }

  const std::int64_t imported = state().importedSubscriptionCount();
  if (!previewOutcome && imported == 0) co_return std::nullopt;
  ServerImportResult result;
  // Both sources are added up: 2 subscriptions with 5 servers between them and 3 servers from the
  // preview give serverCount 8 and subscriptionCount 2.
  result.serverCount = state().importedSubscriptionNodes() + (previewOutcome ? previewOutcome->serverCount : 0);
  result.rawCount = previewOutcome ? previewOutcome->rawCount : 0;
  result.customRouteCount = previewOutcome ? previewOutcome->customRouteCount : 0;
  result.subscriptionCount = imported;
  // The other lines were stored, or the flow is closing: the step may go even if a link failed.
  if (!otherBlank && (previewOutcome || closingFlow_)) co_return result;
  const auto& entries = state().subscriptionImports;
  const bool anyFailed = std::any_of(entries.begin(), entries.end(), [](const auto& e) { return !importSucceeded(e); });
  if (otherBlank && !anyFailed) {
    QString message = texts().prototypeSubscriptionsImported(imported);
    if (imported == 1) {
      const auto one = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return importSucceeded(e); });
      message = subscriptionImportSummary(texts(), state(), *one);
    }
    pageUi()->toast(message);
    co_return result;
  }
  // Some links failed, or lines that previewed without result: the step stays with the report.
  update([&result](ServerImportPageState& s) { s.committedResult = result; });
  co_return std::nullopt;
}

void ServerImportController::discard(std::shared_ptr<ServerImportPreview> preview) {
  // Null is allowed, since a load that threw leaves nothing to release.
  if (!preview) return;
  // Runs to its end even when the holder goes meanwhile.
  launch(nullptr, QStringLiteral("Discard import preview"), [preview]() { return preview->dispose(); });
}

QCoro::Task<ServerImportController::Outcome> ServerImportController::preview(
    std::function<QCoro::Task<ServerImportPreview>()> load, bool manual) {
  // Loads a preview and takes one of three ways: no items ends with a message, plain servers are
  // committed at once, and raw items, custom routes or content from a link open a preview step.
  // With manual set, as for JSON, a failed load also gets a diagnostic and is shown only while the
  // text is still the one that was loaded.
  const std::optional<int> revision = manual ? std::optional<int>(jsonRevision_) : std::nullopt;
  update([](ServerImportPageState& s) {
    s.busy = true;
    s.error.reset();
    s.jsonDiagnostic.reset();
    s.committedResult.reset();
  });
  std::shared_ptr<ServerImportPreview> loaded;
  std::exception_ptr failure;
  try {
    loaded = std::make_shared<ServerImportPreview>(co_await guard(load()));
    if (!loaded->hasItems()) {
      discard(loaded);
      update([this](ServerImportPageState& s) {
        s.error = texts().prototypeNoSupportedLinks();
        s.busy = false;
      });
      co_return std::nullopt;
    }
    if (!fromLink_ && loaded->raw.empty() && loaded->customRoutes.empty()) {
      // Plain servers are stored at once.
      Outcome result = co_await commit(*loaded, revision, true);
      // Released in both cases: a commit() that failed has dealt with its error and returned no
      // result.
      discard(loaded);
      update([](ServerImportPageState& s) { s.busy = false; });
      co_return result;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // discard() touches nothing of the page, so it may run before the test for a cancellation.
    discard(loaded);
    if (cancelled(failure)) std::rethrow_exception(failure);
    // Once the JSON has changed, the message and the diagnostic would describe text that is gone,
    // so just busy is released.
    if (!revision || *revision == jsonRevision_) {
      const std::optional<JsonDiagnostic> diagnostic = manual ? JsonDiagnostic::fromError(failure) : std::nullopt;
      const QString message = appFailureMessage(texts(), failure, texts().buttonAddFailed());
      update([&diagnostic, &message](ServerImportPageState& s) {
        s.jsonDiagnostic = diagnostic;
        s.error = message;
      });
    }
    update([](ServerImportPageState& s) { s.busy = false; });
    co_return std::nullopt;
  }
  update([](ServerImportPageState& s) { s.busy = false; });
  previewOpen_ = true;
  const ServerImportAction action = state().activeAction.value_or(ServerImportAction::paste);
  Outcome result;
  try {
    // Suspended until confirm() or a close pops the step; going back without a commit gives an
    // empty outcome.
    result = co_await pushStep(ServerImportStep{ServerImportStep::Kind::preview, action, loaded});
  } catch (...) {
    failure = std::current_exception();
  }
  discard(loaded);
  // A cancelled wait means the holder may be gone: touch nothing of it.
  if (cancelled(failure)) std::rethrow_exception(failure);
  previewOpen_ = false;
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

// The preview is taken by value, so it stays valid across the wait. Apart from a cancellation, a
// failed import does not throw from here: it becomes the state's error and the caller gets an
// empty outcome. A jsonRevision adds a diagnostic and drops the error if the JSON has changed
// meanwhile; confirm() passes none.
QCoro::Task<ServerImportController::Outcome> ServerImportController::commit(ServerImportPreview preview,
                                                                            std::optional<int> jsonRevision,
                                                                            bool toast) {
  std::exception_ptr failure;
  ServerImportResult result;
  try {
    result = co_await guard(import_->commit(preview));
  } catch (...) {
    failure = std::current_exception();
  }
  if (cancelled(failure)) std::rethrow_exception(failure);
  if (failure) {
    if (!jsonRevision || *jsonRevision == jsonRevision_) {
      const std::optional<JsonDiagnostic> diagnostic = jsonRevision ? JsonDiagnostic::fromError(failure) : std::nullopt;
      const QString label = subscriptionId_ ? texts().buttonSaveFailed() : texts().buttonAddFailed();
      const QString message = appFailureMessage(texts(), failure, label);
      update([&diagnostic, &message](ServerImportPageState& s) {
        s.jsonDiagnostic = diagnostic;
        s.error = message;
      });
    }
    co_return std::nullopt;
  }
  if (toast) {
    const AppLocalizations& t = texts();
    auto names = [](const auto& items) {
      QStringList out;
      for (const auto& item : items) out << QString::fromStdString(item.name);
      return out.join(QStringLiteral(", "));
    };
    // The first match gives the one toast: servers by number, then raw items by name, then custom
    // routes by name. An import of 2 servers and 1 raw item mentions just the 2 servers.
    if (result.serverCount >= 1) {
      pageUi()->toast(t.prototypeUsableNodes(result.serverCount));
    } else if (result.rawCount >= 1) {
      pageUi()->toast(t.prototypeNameSaved(names(preview.raw)));
    } else if (preview.customRoutes.empty()) {
      pageUi()->toast(t.prototypeImportedLinks());
    } else {
      pageUi()->toast(t.prototypeNameSaved(names(preview.customRoutes)));
    }
  }
  co_return result;
}

// Works in two presses: the first commits and leaves the step open with committedResult, the
// second pops the step with that result instead of storing the items again. After a failed commit
// there is no result, so the next press tries once more.
QCoro::Task<void> ServerImportController::confirm() {
  if (!isPageActive() || state().busy) co_return;
  const ServerImportStep* step = state().currentStep();
  if (!step || step->kind != ServerImportStep::Kind::preview || !step->preview) co_return;
  if (state().committedResult) {
    popTop(state().committedResult);
    co_return;
  }
  // A shared pointer of its own keeps the preview alive, because step points into the state, which
  // the updates below change.
  const std::shared_ptr<const ServerImportPreview> preview = step->preview;
  update([](ServerImportPageState& s) {
    s.busy = true;
    s.error.reset();
  });
  const Outcome result = co_await commit(*preview, std::nullopt, false);
  update([&result](ServerImportPageState& s) {
    if (result) s.committedResult = result;
    s.busy = false;
  });
}

// --- the subscription form ------------------------------------------------------------------

SubscriptionService::ConfirmOrdinary ServerImportController::confirmOrdinary() {
  // The callback outlives this call and may run when the page is gone. The QPointer is null once
  // the controller is deleted, and the answer is then no.
  const QPointer<ServerImportController> self(this);
  return [self](SubscriptionData row) -> QCoro::Task<bool> {
    if (!self || !self->isPageActive()) co_return false;
    bool confirmed = false;
    try {
      confirmed = co_await self->guard(confirmOrdinarySubscription(*self->pageUi(), row.name));
    } catch (...) {
      // Closed while the question was open: the answer is no.
      logUnexpectedFailure(QStringLiteral("Subscription format question"));
      confirmed = false;
    }
    co_return confirmed;
  };
}

// The url is normalized for both uses, the name is trimmed only for a submit.
// showSubscriptionFieldProblem() counts on that when it compares the trimmed name in the state
// with input.name.
SubscriptionInput ServerImportController::formInput(bool trimName) const {
  const ServerImportPageState& s = state();
  SubscriptionInput input;
  input.name = trimName ? s.name.trimmed() : s.name;
  input.url = SubscriptionUrl::normalize(s.url);
  input.ageSecretKey = s.secretKey;
  input.agePublicKey = s.publicKey;
  input.panel = s.panel;
  input.mode = s.mode;
  return input;
}

std::optional<SubscriptionUpdateResult> ServerImportController::subscriptionValidation() const {
  return SubscriptionValidator::validate(formInput(false));
}

QString ServerImportController::subscriptionError(const AppLocalizations& texts, SubscriptionUpdateResult result,
                                                  std::exception_ptr error) {
  return subscriptionFailureMessage(texts, result, std::move(error));
}

std::optional<QString> ServerImportController::subscriptionFieldError(const AppLocalizations& texts,
                                                                      SubscriptionFormField field) const {
  const ServerImportPageState& s = state();
  if (!s.touchedSubscriptionFields.contains(field)) return std::nullopt;
  std::optional<SubscriptionUpdateResult> candidate;
  // A problem that a submit reported for this field goes before the live check, as the service may
  // refuse a value that the check accepts. The check gives one problem for the whole form; if that
  // belongs to another field, this one shows none.
  if (s.subscriptionFieldProblem && subscriptionResultField(*s.subscriptionFieldProblem) == field) {
    candidate = s.subscriptionFieldProblem;
  } else {
    candidate = subscriptionValidation();
  }
  if (!candidate || subscriptionResultField(*candidate) != field) return std::nullopt;
  return subscriptionError(texts, *candidate);
}

// True means that the problem belongs to a field and is dealt with, so callers set the general
// error only on false. input has to be the one that was submitted.
bool ServerImportController::showSubscriptionFieldProblem(SubscriptionUpdateResult result,
                                                          const SubscriptionInput& input) {
  const std::optional<SubscriptionFormField> field = subscriptionResultField(result);
  if (!field) return false;
  // The user changed the field meanwhile: the answer is about a text no longer there.
  const bool stale = *field == SubscriptionFormField::url ? SubscriptionUrl::normalize(state().url) != input.url
                                                          : state().name.trimmed() != input.name;
  // Counts as dealt with: no field is marked and no general error appears for the old text.
  if (stale) return true;
  // The serial makes a repeated focus request a new value: a url that fails twice gives serial 1
  // and then 2, where the field alone would look unchanged.
  const int serial = ++focusSerial_;
  update([&](ServerImportPageState& s) {
    s.touchedSubscriptionFields.insert(*field);
    s.error.reset();
    s.subscriptionFieldProblem = result;
    s.focus = SubscriptionFieldFocus{*field, serial};
  });
  return true;
}

bool ServerImportController::canSubmit(ServerImportAction action) const {
  const ServerImportPageState& s = state();
  if (s.busy || s.loadFailed) return false;
  switch (action) {
    case ServerImportAction::subscription: return !subscriptionValidation().has_value();
    case ServerImportAction::paste: return !s.inputText.trimmed().isEmpty();
    case ServerImportAction::json: return !s.jsonInput.trimmed().isEmpty();
    // open() picks and imports a file without a form, so there is nothing to submit.
    case ServerImportAction::file: return false;
  }
  return false;
}

QCoro::Task<void> ServerImportController::subscribe() {
  // Submits the subscription form. A new subscription ends the step with its counts, a saved one
  // closes the page with its id, and a refused one leaves the form open. The success paths release
  // busy themselves, because they return before the last line does it.
  if (!isPageActive() || state().busy || state().loadFailed) co_return;
  update([](ServerImportPageState& s) {
    s.busy = true;
    s.error.reset();
  });
  const bool editing = subscriptionId_.has_value();
  std::exception_ptr failure;
  try {
    const SubscriptionInput input = formInput(true);
    if (const auto validation = SubscriptionValidator::validate(input)) {
      if (!showSubscriptionFieldProblem(*validation, input)) {
        const QString message = subscriptionError(texts(), *validation);
        update([&message](ServerImportPageState& s) { s.error = message; });
      }
    } else if (!editing) {
      const SubscriptionInsertResult result =
          co_await guard(subscriptions_.insertSubscription(input, confirmOrdinary()));
      if (cancelled(result.error)) {
        // A cancelled download shows nothing.
      } else if (result.result == SubscriptionUpdateResult::success && result.count > 0) {
        // Stays empty when the row is missing or cannot be read, which leaves the plain toast; the
        // insert has already succeeded by then.
        QString mode;
        std::exception_ptr readFailure;
        try {
          const std::optional<SubscriptionData> row =
              co_await guard(SubscriptionDao(database_).searchRow(result.subscriptionId));
          if (row) mode = row->mode;
        } catch (...) {
          readFailure = std::current_exception();
        }
        if (cancelled(readFailure)) std::rethrow_exception(readFailure);
        if (readFailure)
          qDebug().noquote() << "New subscription's mode unread:"
                             << QString::fromStdString(failureDetails(readFailure));
        const AppLocalizations& t = texts();
        QString message = t.prototypeSubscriptionSaved();
        if (mode == QStringLiteral("providerManaged")) message = t.providerConfigurationCount(result.count);
        if (mode == QStringLiteral("appManaged")) message = t.prototypeUsableNodes(result.count);
        pageUi()->toast(message);
        ServerImportResult added;
        added.serverCount = result.count;
        added.subscriptionId = result.subscriptionId;
        update([](ServerImportPageState& s) { s.busy = false; });
        // Goes to the coroutine that pushed the form: open(), or importText() when a single link
        // led here.
        popTop(added);
        co_return;
      } else if (!showSubscriptionFieldProblem(result.result, input)) {
        const QString message = subscriptionFailureMessage(texts(), result.result, result.error);
        update([&message](ServerImportPageState& s) { s.error = message; });
      }
    } else {
      const std::int64_t id = *subscriptionId_;
      const SubscriptionUpdateResult result = co_await guard(subscriptions_.saveSubscriptionInput(id, input));
      if (result == SubscriptionUpdateResult::success) {
        const AppLocalizations& t = texts();
        // The save is done at this point, and the notes become the lines of one toast. A count of
        // 0 together with an invalid selection gives three lines; a failed availability check adds
        // its message without turning the save into a failure.
        QStringList notes{t.prototypeSubscriptionSaved()};
        std::exception_ptr readFailure;
        try {
          const SubscriptionModeAvailability availability = co_await guard(subscriptions_.modeAvailability(id));
          if (availability.count == 0) notes << t.subscriptionModeNeedsRefresh();
          if (!availability.selectionValid) notes << t.subscriptionModeNeedsReselection();
        } catch (...) {
          readFailure = std::current_exception();
        }
        if (cancelled(readFailure)) std::rethrow_exception(readFailure);
        if (readFailure) notes << appFailureMessage(t, readFailure, t.prototypeCannotReadContent());
        pageUi()->toast(notes.join(QLatin1Char('\n')));
        update([](ServerImportPageState& s) { s.busy = false; });
        // Pops the page directly and not through popTop(), because an edit returns the row's id
        // and not a ServerImportResult.
        pageUi()->pop(QVariant::fromValue<qint64>(id));
        co_return;
      }
      if (!showSubscriptionFieldProblem(result, input)) {
        const QString message = subscriptionError(texts(), result);
        update([&message](ServerImportPageState& s) { s.error = message; });
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (cancelled(failure)) std::rethrow_exception(failure);
  if (failure) showFailure(failure, editing ? texts().buttonSaveFailed() : texts().buttonAddFailed());
  update([](ServerImportPageState& s) { s.busy = false; });
}

QCoro::Task<void> ServerImportController::loadSubscription() {
  if (!subscriptionId_ || !isPageActive() || state().busy) co_return;
  // A copy, as it has to keep the texts from before the wait. If the user types a name during the
  // load, it differs from the copy and stays, while the untouched url is taken from the row.
  const ServerImportPageState before = state();
  update([](ServerImportPageState& s) {
    s.busy = true;
    s.loadingSubscription = true;
  });
  std::exception_ptr failure;
  try {
    const std::optional<SubscriptionData> row = co_await guard(SubscriptionDao(database_).searchRow(*subscriptionId_));
    if (!row) throw FormatError("Subscription no longer exists");
    // A field the user typed into during the load keeps what was typed.
    update([&before, &row](ServerImportPageState& s) {
      if (s.name == before.name) s.name = row->name;
      if (s.url == before.url) s.url = row->url;
      if (s.secretKey == before.secretKey) s.secretKey = row->ageSecretKey.value_or(QString());
      if (s.publicKey == before.publicKey) s.publicKey = row->agePublicKey.value_or(QString());
    });
    // The texts are filled in by now, so a row with an unknown panel or mode still shows them.
    // Both values are parsed before either is set.
    const std::optional<SubscriptionPanel> panel = subscriptionPanelFromString(row->panel);
    if (!panel) throw FormatError("Unsupported subscription panel");
    const std::optional<SubscriptionMode> mode = subscriptionModeFromString(row->mode);
    if (!mode) throw FormatError("Unsupported subscription mode");
    update([&panel, &mode](ServerImportPageState& s) {
      s.panel = *panel;
      s.mode = mode;
    });
  } catch (...) {
    failure = std::current_exception();
  }
  if (cancelled(failure)) std::rethrow_exception(failure);
  if (failure) {
    const QString message = appFailureMessage(texts(), failure, texts().prototypeCannotReadContent());
    update([&message](ServerImportPageState& s) {
      // Blocks canSubmit() and subscribe(), so a form that was not fully loaded cannot overwrite
      // the row.
      s.loadFailed = true;
      s.error = message;
    });
  }
  update([](ServerImportPageState& s) {
    s.busy = false;
    s.loadingSubscription = false;
  });
}

}  // namespace tovik
