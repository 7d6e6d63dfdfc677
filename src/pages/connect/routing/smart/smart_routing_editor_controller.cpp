/*
 * Carries the smart options from one read to one save. load() keeps what the service returned as
 * original and copies its smart options into draft; edits and both pickers replace draft through
 * withKey(), and save() hands the original configuration and the draft back to the service. The
 * busy flag keeps a new edit, picker or save from starting while a load or save runs. Service
 * calls and picker pages are awaited through guard(), and a cancellation ends the coroutine
 * without another state change. The preview methods compute their text from the current state on
 * request and store nothing.
 */
#include "pages/connect/routing/smart/smart_routing_editor_controller.h"

#include <QDebug>
#include <QPointer>

#include "core/async/cancellation_signal.h"
#include "core/async/launch.h"
#include "pages/connect/routing/direct_regions/direct_regions_routes.h"
#include "pages/connect/routing/exit_picker/server_exit_picker_routes.h"
#include "pages/connect/routing/smart/smart_routing_texts.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

// Only an absent text becomes nullopt; an empty string stays a present, empty QString.
std::optional<QString> qtext(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return QString::fromStdString(*text);
}

// The question before a running connection is changed, in the words of the apply-and-reconnect
// dialog.
AppConfirmationDialog reconnectQuestion(const AppLocalizations& texts) {
  return AppConfirmationDialog{texts.prototypeApplyChange(), texts.prototypeWillUseName(texts.prototypeSmartRouting()),
                               texts.prototypeReconnectNotice(), texts.prototypeCancel(),
                               texts.prototypeApplyAndReconnect()};
}

// The service's calls keep it alive until they end, also after the page went.
QCoro::Task<SmartRoutingEditorDraft> loadWith(std::shared_ptr<SmartRoutingEditorService> service) {
  co_return co_await service->load();
}
QCoro::Task<RegionCatalog> regionsWith(std::shared_ptr<SmartRoutingEditorService> service) {
  co_return co_await service->regions();
}
QCoro::Task<std::optional<std::string>> serverNameWith(std::shared_ptr<SmartRoutingEditorService> service,
                                                       std::optional<std::int64_t> id) {
  co_return co_await service->serverName(id);
}
// The arguments are taken by value so they live in this coroutine's frame; a reference to the
// caller's locals could dangle if the caller ends first.
QCoro::Task<bool> saveWith(std::shared_ptr<SmartRoutingEditorService> service,
                           SmartRoutingEditorService::ConfirmReconnect confirm, ConnectionConfiguration loaded,
                           SmartRoutingSettings draft) {
  co_return co_await service->save(std::move(confirm), std::move(loaded), std::move(draft));
}

}  // namespace

SmartRoutingEditorController::SmartRoutingEditorController(SqlExecutor& database, ConnectionCoordinator& coordinator,
                                                           PageUi& ui,
                                                           SmartRoutingEditorService::Dependencies dependencies)
    : PageCubit(SmartRoutingEditorState{}, ui),
      service_(std::make_shared<SmartRoutingEditorService>(database, coordinator, std::move(dependencies))) {}

QCoro::Task<void> SmartRoutingEditorController::load() {
  update([](SmartRoutingEditorState& s) {
    s.busy = true;
    s.error.reset();
  });
  try {
    SmartRoutingEditorDraft loaded = co_await guard(loadWith(service_));
    // Taken before loaded is moved into the state below; reading it afterwards would see
    // moved-from values.
    const SmartRoutingSettings stored = loaded.configuration.connection.smart;
    const std::optional<QString> exitName = qtext(loaded.finalExitName);
    update([&](SmartRoutingEditorState& s) {
      s.original = std::move(loaded);
      s.finalExitName = exitName;
      s.draft = stored;
      s.error.reset();
    });
  } catch (const CancelledError&) {
    // Leaves without the last update, so after a cancellation busy stays set and the state is not
    // touched again.
    co_return;
  } catch (...) {
    // original keeps its old value on failure; after a failed first load it is still empty, which
    // is what makes the page offer Retry.
    logUnexpectedFailure(QStringLiteral("Load smart routing"));
    showUnavailable();
  }
  update([](SmartRoutingEditorState& s) { s.busy = false; });
}

// Writes the draft to JSON, overwrites one key and parses the whole again, so the new value is
// checked by the options' own parser. The draft itself is untouched; the caller assigns the
// result.
SmartRoutingSettings SmartRoutingEditorController::withKey(const std::string& key, Json value) const {
  Json json = state().draft.toJson();
  json[key] = std::move(value);
  return SmartRoutingSettings::fromJson(json);
}

void SmartRoutingEditorController::updateOption(const std::string& key, Json value) {
  if (!state().original || state().busy) return;
  try {
    // Built before update(), so a value that fromJson() refuses throws while the draft is still
    // the old one.
    SmartRoutingSettings next = withKey(key, std::move(value));
    update([&](SmartRoutingEditorState& s) {
      s.draft = std::move(next);
      s.error.reset();
    });
  } catch (...) {
    // Only a control that hands over a value the options cannot hold gets here.
    const QString message = appFailureMessage(texts(), std::current_exception());
    update([&](SmartRoutingEditorState& s) { s.error = message; });
  }
}

QCoro::Task<void> SmartRoutingEditorController::chooseFinalExit() {
  if (state().busy || !state().original) co_return;
  try {
    ServerExitPickerParams params;
    params.finalExitId = state().draft.finalExitId();
    params.entryIds = entryIds();
    const auto route = serverExitPickerRoute();
    const std::optional<ServerExitChoice> choice = co_await guard(pageUi()->push(route, params));
    // Two levels of optional: no choice at all means the picker ended without a result and nothing
    // changes, while a choice without an id clears the final exit.
    if (!choice) co_return;
    std::optional<std::string> name;
    if (choice->finalExitId) {
      // The lookup also proves that the server still exists; without a name the draft keeps its
      // former exit and the error line is shown.
      name = co_await guard(serverNameWith(service_, choice->finalExitId));
      if (!name) throw std::runtime_error("The chosen final exit is gone");
    }
    SmartRoutingSettings next =
        withKey("finalExitId", choice->finalExitId ? Json(*choice->finalExitId) : Json(nullptr));
    // Id and name change in one update, so no render pairs the new id with the old name.
    update([&](SmartRoutingEditorState& s) {
      s.draft = std::move(next);
      s.finalExitName = qtext(name);
      s.error.reset();
    });
  } catch (const CancelledError&) {
    co_return;
  } catch (...) {
    logUnexpectedFailure(QStringLiteral("Choose the final exit"));
    showUnavailable();
  }
}

QCoro::Task<void> SmartRoutingEditorController::chooseRegions() {
  if (state().busy) co_return;
  try {
    DirectRegionsParams params;
    for (const std::string& code : state().draft.directRegions()) params.regions << QString::fromStdString(code);
    const auto route = directRegionsRoute();
    const std::optional<QStringList> chosen = co_await guard(pageUi()->push(route, params));
    // An empty list is a real choice and clears the regions; only a missing result leaves the
    // draft alone.
    if (!chosen) co_return;
    // Read after the picker closes and stored together with the new codes, because directPreview()
    // and rulesFor() work from original->catalog.
    RegionCatalog catalog = co_await guard(regionsWith(service_));
    // Unlike chooseFinalExit(), this method starts even when nothing is loaded, so original is
    // tested here before its catalog is replaced.
    if (!state().original) throw std::runtime_error("The smart routing options are not loaded");
    Json codes = Json::array();
    for (const QString& code : *chosen) codes.push_back(code.toStdString());
    SmartRoutingSettings next = withKey("directRegions", std::move(codes));
    update([&](SmartRoutingEditorState& s) {
      s.original->catalog = std::move(catalog);
      s.draft = std::move(next);
      s.error.reset();
    });
  } catch (const CancelledError&) {
    co_return;
  } catch (...) {
    logUnexpectedFailure(QStringLiteral("Choose direct regions"));
    showUnavailable();
  }
}

QCoro::Task<void> SmartRoutingEditorController::save() {
  if (state().busy || !state().original) co_return;
  update([](SmartRoutingEditorState& s) {
    s.busy = true;
    s.error.reset();
  });
  // Copies fix what is saved at this moment, whatever the state holds while the service is still
  // working.
  const ConnectionConfiguration loaded = state().original->configuration;
  const SmartRoutingSettings draft = state().draft;
  // A page that went answers no without asking; a close while the question is open ends the
  // save with the cancellation, so nothing is stored.
  const QPointer<SmartRoutingEditorController> self(this);
  SmartRoutingEditorService::ConfirmReconnect confirm = [self]() -> QCoro::Task<bool> {
    if (!self || !self->isPageActive()) co_return false;
    PageUi* ui = self->pageUi();
    const bool yes = co_await self->guard(ui->confirm(reconnectQuestion(ui->texts())));
    co_return yes;
  };
  try {
    const bool saved = co_await guard(saveWith(service_, confirm, loaded, draft));
    // When the service returns false the page stays open with its draft. pop() hands true to the
    // opener as the route's bool result, and runs only while this page is the current one.
    if (saved && pageUi()->isCurrent()) {
      pageUi()->toast(texts().prototypeSettingsSaved());
      pageUi()->pop(QVariant(true));
    }
  } catch (const CancelledError&) {
    co_return;
  } catch (...) {
    // A failed save keeps the page and the draft, and the busy reset below lets the user try
    // again.
    const QString message = appFailureMessage(texts(), std::current_exception(), texts().buttonSaveFailed());
    update([&](SmartRoutingEditorState& s) { s.error = message; });
  }
  update([](SmartRoutingEditorState& s) { s.busy = false; });
}

void SmartRoutingEditorController::showUnavailable() {
  const QString message = texts().prototypeTemporarilyUnavailable();
  update([&](SmartRoutingEditorState& s) { s.error = message; });
}

// The rules are compiled from the draft and the loaded catalog, so before the first load the list
// is empty.
std::vector<XrayRoutingRule> SmartRoutingEditorController::rulesFor(const std::string& tag) const {
  if (!state().original) return {};
  return smartRulesFor(state().draft, state().original->catalog, tag);
}

// Before a load there is no selection and the draft's own count is returned. The tovik:: prefix is
// needed here and in the preview methods below, since the member's name hides the free function.
std::int64_t SmartRoutingEditorController::effectiveEntryCount() const {
  std::optional<ServerSelection> selection;
  if (state().original) selection = state().original->configuration.connection.selection;
  return tovik::effectiveEntryCount(selection, state().draft);
}

// A selection of server 7 gives {7}; a source or automatic selection gives an empty list, as does
// a server selection without an id.
std::vector<std::int64_t> SmartRoutingEditorController::entryIds() const {
  if (!state().original) return {};
  const ServerSelection& selection = state().original->configuration.connection.selection;
  if (selection.kind == SelectionKind::server && selection.id) return {*selection.id};
  return {};
}

// The final exit's name comes from the state and not from original, because chooseFinalExit()
// renews only the former.
QString SmartRoutingEditorController::vpnPath() const {
  ServerSelection selection;
  std::optional<QString> name;
  if (state().original) {
    selection = state().original->configuration.connection.selection;
    name = qtext(state().original->selectionName);
  }
  return tovik::vpnPath(texts(), selection, name, effectiveEntryCount(), state().draft.finalExitId(),
                        state().finalExitName);
}

// A null catalog, as before the first load, leaves the regions out of the text.
QString SmartRoutingEditorController::directPreview() const {
  return tovik::directPreview(texts(), state().draft, state().original ? &state().original->catalog : nullptr);
}

// Asks the compiled rules, not the blockAds option, so ad domains are named only when some rule
// really carries the "block" tag.
QString SmartRoutingEditorController::blockPreview() const {
  return tovik::blockPreview(texts(), !rulesFor("block").empty());
}

// Names every chosen region, also one the catalog does not support; directPreview() leaves those
// out.
QString SmartRoutingEditorController::regionsSummary() const {
  return tovik::regionsSummary(texts(), state().draft.directRegions());
}

}  // namespace tovik
