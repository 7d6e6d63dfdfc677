/*
 * Keeps the edited values of one custom route in a page state and carries them between the page
 * and a service that loads, saves and deletes routes. A load reads the draft, the stored rows and
 * the connection configuration before it fills the state; from then on the setters and the rule
 * methods change that state in place. Each rule has a key beside it at the same index, so a rule
 * can be found again after the list has changed. Saving builds a profile from the state, and an
 * import overwrites the state through the transfer controller. Service calls may outlive the page,
 * so their callbacks test for it and closing waits for a running save.
 */
#include "pages/connect/routing/custom/custom_routing_editor_controller.h"

#include <QPointer>
#include <algorithm>

#include "core/async/launch.h"
#include "core/errors/errors.h"
#include "pages/connect/routing/custom/custom_routing_texts.h"
#include "pages/connect/routing/custom/custom_rule_opener.h"
#include "service/connect/routing/custom/custom_routing_editor_exception.h"
#include "service/connect/routing/custom/routing_profile_document.h"
#include "service/connect/xray_fragment.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// The service's calls keep it alive until they end, also after the page went.
QCoro::Task<CustomRoutingEditorDraft> loadWith(std::shared_ptr<CustomRoutingEditorService> service,
                                               std::optional<std::int64_t> id) {
  co_return co_await service->load(id);
}
QCoro::Task<std::vector<RoutingProfileData>> rowsWith(std::shared_ptr<CustomRoutingEditorService> service) {
  co_return co_await service->rows();
}
// The coordinator comes as a bare pointer, so unlike the service in the calls around it, nothing
// here keeps it alive: it has to outlive the call.
QCoro::Task<ConnectionConfiguration> editorConfigurationOf(ConnectionCoordinator* coordinator) {
  co_return co_await coordinator->configuration();
}
// Runs the save and marks `done` however it ends. The completion is shared with the controller,
// whose disposePageResources() waits on it before it closes the transfer that owns the pending
// import.
QCoro::Task<std::optional<std::int64_t>> saveWith(std::shared_ptr<CustomRoutingEditorService> service,
                                                  CustomRoutingEditorDraft draft,
                                                  CustomRoutingEditorService::Confirm confirm,
                                                  std::shared_ptr<ConfigurationImportDraft> imported,
                                                  std::shared_ptr<Completion> done) {
  std::optional<std::int64_t> id;
  try {
    id = co_await service->save(std::move(draft), std::move(confirm), std::move(imported));
  } catch (...) {
    // Set before the rethrow: a failed save that left this unset would keep the closing page
    // waiting forever.
    done->set();
    throw;
  }
  done->set();
  co_return id;
}
QCoro::Task<bool> removeRouteWith(std::shared_ptr<CustomRoutingEditorService> service, RoutingProfileData row,
                                  CustomRoutingEditorService::ConfirmDelete confirm) {
  co_return co_await service->remove(std::move(row), std::move(confirm));
}

// The texts of the delete question in its three cases: the running connection switches to smart
// routing, the route is the selected one, or neither.
struct DeleteWording {
  QString message;
  QString confirm;
};
// reconnect is tested first and wins when both flags are true, since the interrupted connection
// matters more to the user than the lost selection.
DeleteWording deleteWording(const AppLocalizations& t, bool active, bool reconnect) {
  if (reconnect) return {t.prototypeDeletingRouteReconnectNotice(), t.prototypeSwitchAndReconnect()};
  if (active) return {t.prototypeDeletedRouteSmartNotice(), t.prototypeDeleteAndUseSmartRouting()};
  return {t.prototypeRemoveRouteNotice(), t.prototypeDeleteRoute()};
}

}  // namespace

// Wires the transfer controller to this state: an import ends in replaceTemplate(), and an export
// takes the current name and the encoded preview. The callbacks hold `this`, which works because
// transfer_ is owned here. The database, the coordinator, the transfer service and the window port
// are used by reference and must outlive the controller.
CustomRoutingEditorController::CustomRoutingEditorController(SqlExecutor& database, ConnectionCoordinator& coordinator,
                                                             ConfigurationTransferService& transfer,
                                                             std::optional<std::int64_t> routeId, PageUi& ui,
                                                             Dependencies dependencies)
    : PageCubit(CustomRoutingEditorState{}, ui),
      routeId_(routeId),
      coordinator_(&coordinator),
      service_(std::make_shared<CustomRoutingEditorService>(database, coordinator, std::move(dependencies.service))),
      openRule_(std::move(dependencies.openRule)) {
  // A given opener stays as it is; the default captures the port's address, not the `ui`
  // parameter, whose reference ends with the constructor.
  if (!openRule_) {
    PageUi* port = &ui;
    openRule_ = [port](std::optional<RoutingRuleState> rule) { return openCustomRule(*port, std::move(rule)); };
  }
  ConfigurationTransferUi transferUi = std::move(dependencies.transferUi);
  if (!transferUi.texts) transferUi.texts = [port = &ui]() -> const AppLocalizations& { return port->texts(); };
  transfer_ = std::make_unique<ConfigurationTransferController>(
      ConfigurationKind::custom,
      [this](const ConfigurationImportDraft& draft) { replaceTemplate(draft.content().text, draft.name()); },
      [this] { return state().name; },
      [this] {
        const std::optional<RoutingProfileState> preview = previewState();
        return preview ? qt(preview->encode()) : QString();
      },
      transfer, std::move(transferUi));
  // The export text is empty while the route does not validate, yet its rules are still the
  // user's work: an import asks before it replaces any rule.
  transfer_->setHasContent([this] { return !state().rules.empty(); });
  // From here on each change of the transfer's state is mirrored into this one, so the page has a
  // single state to draw from.
  connect(transfer_.get(), &PageCubitBase::stateChanged, this, &CustomRoutingEditorController::transferChanged);
}

CustomRoutingEditorController::~CustomRoutingEditorController() {
  // The members are destroyed before QObject drops the connections by itself, so without this a
  // signal sent while transfer_ goes down would reach an object already half destroyed.
  if (transfer_) transfer_->disconnect(this);
}

// Copies just the busy flag; save() and remove() refuse to start while it is set.
void CustomRoutingEditorController::transferChanged() {
  const bool busy = transfer_->state().busy;
  update([busy](CustomRoutingEditorState& s) { s.transferBusy = busy; });
}

// Keys count up from 1 and are not used twice by one controller. After a load of three rules has
// taken 1, 2 and 3, an import of two rules gets 4 and 5, so a key remembered from before the
// import matches no new rule.
std::vector<std::uint64_t> CustomRoutingEditorController::freshKeys(std::size_t count) {
  std::vector<std::uint64_t> keys;
  keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i) keys.push_back(freshKey());
  return keys;
}

// Gathers everything first and fills the state in one update at the end. A failure on the way
// therefore leaves `original` as it was, and while that is empty the page shows no form and the
// editing of rules, save() and remove() do nothing.
QCoro::Task<void> CustomRoutingEditorController::load() {
  update([](CustomRoutingEditorState& s) {
    s.processing = true;
    s.error.reset();
  });
  try {
    CustomRoutingEditorDraft draft = co_await guard(loadWith(service_, routeId_));
    std::vector<RoutingProfileData> rows = co_await guard(rowsWith(service_));
    // The configuration itself is not used here; the load waits for it to be read and fails if
    // that fails.
    co_await guard(editorConfigurationOf(coordinator_));
    // A draft whose configuration is of another type gives null here. The error thrown for it is
    // caught below like any other, so the user sees the general message and not this text.
    const auto* profile = dynamic_cast<const RoutingProfileState*>(draft.configuration.get());
    if (!profile) throw FormatError("Use the advanced JSON editor");
    QString name = qt(profile->name());
    // A default name is given to a new route alone; a stored route with an empty name keeps it and
    // is left to nameError().
    if (!draft.row && name.isEmpty()) name = defaultCustomRouteName(texts(), rows);
    const std::vector<RoutingRuleState> rules = profile->rules();
    std::vector<std::uint64_t> keys = freshKeys(rules.size());
    std::optional<std::uint64_t> selected;
    if (const auto index = initiallySelectedRule(rules.size())) selected = keys[*index];
    const bool transferBusy = transfer_->state().busy;
    // Rules and keys go in together: the methods below index both lists with one position, so
    // their lengths must match in every state.
    update([&](CustomRoutingEditorState& s) {
      s.original = draft;
      s.profiles = rows;
      s.name = name;
      s.rules = rules;
      s.ruleKeys = keys;
      s.selectedRuleKey = selected;
      s.entryCount = profile->entryCount();
      s.dns = profile->dns();
      s.sniffing = profile->sniffing();
      s.selection = profile->selection();
      s.fakeDns = profile->fakeDns();
      s.fragmentOutbound = profile->fragmentOutbound();
      s.transferBusy = transferBusy;
    });
  } catch (const CancelledError&) {
    // A cancelled load leaves without another update, so `processing` stays set; the same holds
    // for save() and remove().
    co_return;
  } catch (...) {
    logUnexpectedFailure(QStringLiteral("Load custom route"));
    const QString message = texts().prototypeCannotReadCustomRoute();
    update([&](CustomRoutingEditorState& s) { s.error = message; });
  }
  update([](CustomRoutingEditorState& s) { s.processing = false; });
}

// The loaded row's id is preferred to the id the controller was opened with; it tells the check
// which of the stored routes is this one. A new route has neither, and none is passed.
std::optional<QString> CustomRoutingEditorController::nameError() const {
  const std::optional<std::int64_t> editing =
      state().original && state().original->row ? std::optional<std::int64_t>(state().original->row->id) : routeId_;
  return customRouteNameError(texts(), state().name, state().profiles, editing);
}

// With three stored routes, editing one of them gives 3 and creating another gives 4.
int CustomRoutingEditorController::routeCount() const {
  return static_cast<int>(state().profiles.size()) + (routeId_ ? 0 : 1);
}

// Builds the profile that both the export preview and save() use, so the two agree. The name is
// trimmed here and not in setName(), which lets the user type a space in the middle of a name.
RoutingProfileState CustomRoutingEditorController::profileState() const {
  const CustomRoutingEditorState& s = state();
  RoutingProfileState::Fields fields;
  fields.name = s.name.trimmed().toStdString();
  fields.id = routeId_;
  fields.entryCount = s.entryCount;
  fields.dns = s.dns;
  fields.sniffing = s.sniffing;
  fields.selection = s.selection;
  fields.fakeDns = s.fakeDns;
  fields.fragmentOutbound = s.fragmentOutbound;
  fields.rules = s.rules;
  return RoutingProfileState(std::move(fields));
}

// Validation throws FormatError for a route that is not complete yet, which is normal while
// editing and becomes none here. Other exceptions pass through to the caller.
std::optional<RoutingProfileState> CustomRoutingEditorController::previewState() const {
  RoutingProfileState profile = profileState();
  try {
    profile.validate();
  } catch (const FormatError&) {
    return std::nullopt;  // a JSON diagnostic is one as well
  }
  return profile;
}

void CustomRoutingEditorController::setName(const QString& name) {
  if (state().editingBlocked()) return;
  update([&](CustomRoutingEditorState& s) { s.name = name; });
}

void CustomRoutingEditorController::setEntryCount(std::int64_t count) {
  if (state().editingBlocked()) return;
  update([count](CustomRoutingEditorState& s) { s.entryCount = count; });
}

// Like the setters below, also takes away the message of an earlier failure, which no longer
// describes the values on screen.
void CustomRoutingEditorController::setSelection(RoutingSelectionSettings selection) {
  if (state().editingBlocked()) return;
  update([&](CustomRoutingEditorState& s) {
    s.selection = std::move(selection);
    s.error.reset();
  });
}

void CustomRoutingEditorController::setDns(RoutingDnsSettings dns) {
  if (state().editingBlocked()) return;
  update([&](CustomRoutingEditorState& s) {
    s.dns = std::move(dns);
    s.error.reset();
  });
}

void CustomRoutingEditorController::setSniffing(RoutingSniffingSettings sniffing) {
  if (state().editingBlocked()) return;
  // FakeDNS needs sniffing: it cannot be switched off while FakeDNS is on.
  if (state().fakeDns && !sniffing.enabled) return;
  update([&](CustomRoutingEditorState& s) {
    s.sniffing = std::move(sniffing);
    s.error.reset();
  });
}

// The counterpart of the test in setSniffing(): together they keep edits from reaching FakeDNS on
// with sniffing off. To switch both off, FakeDNS has to go first; to switch both on, sniffing has
// to.
void CustomRoutingEditorController::setFakeDns(bool on) {
  if (state().editingBlocked()) return;
  if (on && !state().sniffing.enabled) return;
  update([on](CustomRoutingEditorState& s) {
    s.fakeDns = on;
    s.error.reset();
  });
}

void CustomRoutingEditorController::setFragment(bool on) {
  if (state().editingBlocked()) return;
  // Switching on what is already on must not replace a loaded outbound with the default one. Off
  // and on again does: the former outbound is not kept.
  if (state().fragmentOutbound.has_value() == on) return;
  update([on](CustomRoutingEditorState& s) {
    if (on) {
      s.fragmentOutbound = XrayFragment::defaultOutbound();
    } else {
      s.fragmentOutbound.reset();
    }
    s.error.reset();
  });
}

// Moves a rule so that it ends at index `to` of the finished list. Rules A, B, C, D with from 0
// and to 2 become B, C, D after the erase and B, C, A, D after the insert. The selection needs no
// change because it is a key and not an index.
void CustomRoutingEditorController::reorder(std::size_t from, std::size_t to) {
  const CustomRoutingEditorState& s = state();
  if (!s.original || s.editingBlocked()) return;
  if (from >= s.rules.size() || to >= s.rules.size() || from == to) return;
  update([from, to](CustomRoutingEditorState& next) {
    RoutingRuleState rule = next.rules[from];
    const std::uint64_t key = next.ruleKeys[from];
    next.rules.erase(next.rules.begin() + static_cast<std::ptrdiff_t>(from));
    next.ruleKeys.erase(next.ruleKeys.begin() + static_cast<std::ptrdiff_t>(from));
    // After the erase the list is one shorter, so the highest allowed `to` is now its end, where
    // insert() is still valid.
    next.rules.insert(next.rules.begin() + static_cast<std::ptrdiff_t>(to), std::move(rule));
    next.ruleKeys.insert(next.ruleKeys.begin() + static_cast<std::ptrdiff_t>(to), key);
  });
}

// Removes the rule with its key, and moves the selection if it was on that rule.
void CustomRoutingEditorController::deleteRule(std::size_t position) {
  const CustomRoutingEditorState& s = state();
  if (!s.original || s.editingBlocked() || position >= s.rules.size()) return;
  update([position](CustomRoutingEditorState& next) {
    const bool wasSelected = next.selectedRuleKey == next.ruleKeys[position];
    next.rules.erase(next.rules.begin() + static_cast<std::ptrdiff_t>(position));
    next.ruleKeys.erase(next.ruleKeys.begin() + static_cast<std::ptrdiff_t>(position));
    if (!wasSelected) return;
    if (next.ruleKeys.empty()) {
      next.selectedRuleKey.reset();
    } else {
      // Selects the rule that took the deleted one's place, or the new last rule. With keys 1, 2,
      // 3 and position 0 that is index 0, key 2; with position 2 it is min(2, 1) = 1, again key 2.
      next.selectedRuleKey = next.ruleKeys[std::min(position, next.ruleKeys.size() - 1)];
    }
  });
}

// Runs across the whole visit to the rule page, during which the list may change. The rule and its
// key are therefore copied before the wait, and the result is matched by key instead of by
// position.
QCoro::Task<void> CustomRoutingEditorController::editRule(std::optional<std::size_t> position) {
  const CustomRoutingEditorState& s = state();
  if (!s.original || s.editingBlocked()) co_return;
  if (position && *position >= s.rules.size()) co_return;
  std::optional<RoutingRuleState> given;
  std::optional<std::uint64_t> key;
  if (position) {
    given = s.rules[*position];
    key = s.ruleKeys[*position];
    update([&](CustomRoutingEditorState& next) { next.selectedRuleKey = key; });
  }
  std::optional<RoutingRuleState> edited;
  try {
    edited = co_await guard(openRule_(given));
  } catch (const CancelledError&) {
    co_return;
  }
  // None means that the rule page was left without a result; the rule stays as it was, though its
  // row remains selected.
  if (!edited) co_return;
  update([&](CustomRoutingEditorState& next) {
    if (key) {
      // The rule may have moved meanwhile: it is found by its key.
      const auto at = std::find(next.ruleKeys.begin(), next.ruleKeys.end(), *key);
      // The rule was deleted or replaced by an import meanwhile: its edit is dropped instead of
      // landing on another rule.
      if (at == next.ruleKeys.end()) return;
      next.rules[static_cast<std::size_t>(at - next.ruleKeys.begin())] = *edited;
      next.selectedRuleKey = key;
    } else {
      // A new rule goes to the end of the ordered list and becomes the selected one.
      const std::uint64_t added = freshKey();
      next.rules.push_back(*edited);
      next.ruleKeys.push_back(added);
      next.selectedRuleKey = added;
    }
  });
}

// A position past the end gives an empty text here and in the two methods below, so a caller
// holding an old index does no harm.
QString CustomRoutingEditorController::ruleName(std::size_t position) const {
  return position < state().rules.size() ? customRuleName(texts(), state().rules[position]) : QString();
}
QString CustomRoutingEditorController::ruleSummary(std::size_t position) const {
  return position < state().rules.size() ? customRuleSummary(texts(), state().rules[position]) : QString();
}
QString CustomRoutingEditorController::ruleAction(std::size_t position) const {
  return position < state().rules.size() ? customRuleAction(texts(), state().rules[position]) : QString();
}

// Parses and checks before it touches the state, so a document that is refused leaves the edited
// route as it was. The exceptions are not caught here: they go back to the transfer controller
// that called.
void CustomRoutingEditorController::replaceTemplate(const std::string& documentText, const std::string& name) {
  RoutingProfileDocument document = RoutingProfileDocument::parse(documentText);
  if (!document.assets.empty()) throw CustomRoutingEditorException("assets");
  replaceProfileState(document.profile, qt(name));
}

// Replaces the values but not `original`: a later save still writes to the row the editor was
// opened for. The rules get new keys, which separates them from the ones they replace.
void CustomRoutingEditorController::replaceProfileState(const RoutingProfileState& profile, const QString& name) {
  std::vector<std::uint64_t> keys = freshKeys(profile.rules().size());
  std::optional<std::uint64_t> selected;
  if (const auto index = initiallySelectedRule(keys.size())) selected = keys[*index];
  update([&](CustomRoutingEditorState& s) {
    s.name = name;
    s.entryCount = profile.entryCount();
    s.dns = profile.dns();
    s.sniffing = profile.sniffing();
    s.selection = profile.selection();
    s.fakeDns = profile.fakeDns();
    s.fragmentOutbound = profile.fragmentOutbound();
    s.rules = profile.rules();
    s.ruleKeys = keys;
    s.selectedRuleKey = selected;
    s.error.reset();
  });
}

// Saves a snapshot of the state through the service. No id in return means that nothing was saved,
// for example after a declined question; the page then stays open with its values and the flags
// are cleared below.
QCoro::Task<void> CustomRoutingEditorController::save() {
  const CustomRoutingEditorState& s = state();
  if (s.processing || s.transferBusy || !s.original || nameError()) co_return;
  update([](CustomRoutingEditorState& next) {
    next.processing = true;
    next.saving = true;
    next.error.reset();
  });
  const QString trimmed = state().name.trimmed();
  // The profile is copied into the draft as a const object, so the service does not depend on the
  // state while it runs.
  CustomRoutingEditorDraft draft{state().original->row, std::make_shared<const RoutingProfileState>(profileState())};
  // A page that went answers no without asking.
  const QPointer<CustomRoutingEditorController> self(this);
  CustomRoutingEditorService::Confirm confirm = [self, trimmed]() -> QCoro::Task<bool> {
    // The service may ask after the controller is gone, so the pointer is tested before anything
    // is reached through it, and a page that is no longer active counts as a no.
    if (!self || !self->isPageActive()) co_return false;
    PageUi* ui = self->pageUi();
    const AppLocalizations& t = ui->texts();
    AppConfirmationDialog question{t.prototypeApplyChange(), t.prototypeWillUseName(trimmed),
                                   t.prototypeReconnectNotice(), t.prototypeCancel(), t.prototypeApplyAndReconnect()};
    const bool yes = co_await self->guard(ui->confirm(question));
    co_return yes;
  };
  // Created before the call, so that a page closed at any moment of the save finds it and waits.
  saveRunning_ = Completion::create();
  try {
    const std::optional<std::int64_t> id =
        co_await guard(saveWith(service_, std::move(draft), confirm, transfer_->importDraft(), saveRunning_));
    if (id) {
      // The import is completed only once the route has an id, and before the pop, which starts
      // the end of this page.
      co_await guard(transfer_->completeImport());
      // The waits above leave time for the window to show something else; the toast and the pop
      // are for the case where this page is still in front.
      if (pageUi()->isCurrent()) {
        pageUi()->toast(texts().prototypeNameSaved(trimmed));
        pageUi()->pop(QVariant::fromValue<qint64>(*id));
      }
    }
  } catch (const CancelledError&) {
    co_return;
  } catch (...) {
    const QString message = customRoutingSaveError(texts(), std::current_exception());
    update([&](CustomRoutingEditorState& next) { next.error = message; });
  }
  update([](CustomRoutingEditorState& next) {
    next.processing = false;
    next.saving = false;
  });
}

// Deletes the stored row, so a new route that has none is left alone. Edits not yet saved play no
// part: the row is the one that was loaded.
QCoro::Task<void> CustomRoutingEditorController::remove() {
  const CustomRoutingEditorState& s = state();
  if (s.processing || s.transferBusy || !s.original || !s.original->row) co_return;
  // A copy, because it is needed again after the wait, when the state may have changed.
  const RoutingProfileData row = *s.original->row;
  update([](CustomRoutingEditorState& next) {
    next.processing = true;
    next.deleting = true;
    next.error.reset();
  });
  const QPointer<CustomRoutingEditorController> self(this);
  const QString name = row.name;
  // The service decides which case applies and passes it in as the two flags; here they only
  // choose the wording.
  CustomRoutingEditorService::ConfirmDelete confirm = [self, name](bool active, bool reconnect) -> QCoro::Task<bool> {
    if (!self || !self->isPageActive()) co_return false;
    PageUi* ui = self->pageUi();
    const AppLocalizations& t = ui->texts();
    const DeleteWording wording = deleteWording(t, active, reconnect);
    AppConfirmationDialog question{t.prototypeDeleteName(name), t.prototypeCannotUndo(), wording.message,
                                   t.prototypeCancel(),         wording.confirm,         true};
    const bool yes = co_await self->guard(ui->confirm(question));
    co_return yes;
  };
  try {
    const bool deleted = co_await guard(removeRouteWith(service_, row, confirm));
    // False is a declined question, not an error: the page stays. After a deletion the row's id is
    // the page's result.
    if (deleted && pageUi()->isCurrent()) pageUi()->pop(QVariant::fromValue<qint64>(row.id));
  } catch (const CancelledError&) {
    co_return;
  } catch (...) {
    const AppLocalizations& t = texts();
    const QString message =
        appFailureMessage(t, std::current_exception(), t.actionResult(t.prototypeDelete(), t.resultFailed()));
    update([&](CustomRoutingEditorState& next) { next.error = message; });
  }
  update([](CustomRoutingEditorState& next) {
    next.processing = false;
    next.deleting = false;
  });
}

// Closes the transfer in three ordered steps: stop listening, let a running save finish, close.
QCoro::Task<void> CustomRoutingEditorController::disposePageResources() {
  // Comes first so that state changes during the close no longer update a page that is going.
  transfer_->disconnect(this);
  // A save that still runs uses the pending import: the transfer is closed once it ended.
  if (std::shared_ptr<Completion> running = saveRunning_; running && !running->isSet()) {
    // The local copy of the pointer keeps the completion alive through the wait. saveRunning_ is
    // not reset after a save, so a finished one is told by its being set.
    co_await running->wait();
  }
  co_await transfer_->close();
}

}  // namespace tovik
