/*
 * Loads a tunnel policy into a draft, applies the page's edits to it, checks them and hands the
 * draft to the service to be stored. Edits go through setValue, which replaces the draft in the
 * page state with a changed copy; the read helpers and conflict checks work from that state. DNS
 * problems stay hidden until a field has been left or a save has been tried, as visitedDnsFields_
 * and saveAttempted_ record. Detail pages opened from here get their own copy of the draft and
 * return true once saved, which makes this one reload or close.
 */
#include "pages/advanced/policy/policy_editor_controller.h"

#include <QPointer>

#include "core/errors/failure_details.h"
#include "core/ffi/app_host_api.h"
#include "service/advanced/platform_policy/platform_policy.h"
#include "service/connect/view/connection_failure.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

const char* dnsKey(TunnelDnsField field) {
  switch (field) {
    case TunnelDnsField::ipv4: return "dnsIpv4Address";
    case TunnelDnsField::ipv6: return "dnsIpv6Address";
    case TunnelDnsField::serverName: return "dnsServerName";
  }
  return "dnsIpv4Address";
}

// Gives null for a missing key or a non-object, so a comparison with false or a text fails instead
// of throwing.
Json member(const Json& object, const std::string& key) {
  if (!object.is_object()) return Json();
  const auto found = object.find(key);
  return found == object.end() ? Json() : *found;
}

std::vector<std::string> textList(const Json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const Json& entry : list) {
    if (entry.is_string()) out.push_back(entry.get<std::string>());
  }
  return out;
}

// The field a refused save points at; none for any other failure.
std::optional<TunnelDnsFailure> dnsFailureOf(const std::exception_ptr& error) {
  // Rethrowing is the way to read the type out of an exception_ptr; error must not be null.
  try {
    std::rethrow_exception(error);
  } catch (const TunnelDnsValidationException& e) {
    return TunnelDnsFailure{e.field(), QString::fromUtf8(e.what())};
  } catch (...) {
    return std::nullopt;
  }
}

bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

}  // namespace

// Without a draft the page state has none until load() succeeds, and the edit methods do nothing
// meanwhile. The service is taken from context_, as context has been moved from by then.
PolicyEditorController::PolicyEditorController(PolicyEditorContext context, std::optional<PolicyEditorDraft> draft,
                                               PageUi& ui, QObject* parent)
    : PageCubit(PolicyEditorPageState{}, ui, parent),
      context_(std::move(context)),
      service_(*context_.service) {
  PageCubit::update([&](PolicyEditorPageState& s) {
    if (draft) s.draft = draft->copy();
    s.phase = context_.coordinator->view().phase;
  });
  viewConnection_ =
      connect(context_.coordinator, &ConnectionCoordinator::viewChanged, this, [this](const ConnectionView& view) {
        PageCubit::update([&](PolicyEditorPageState& s) { s.phase = view.phase; });
      });
}

PolicyEditorController::~PolicyEditorController() { disconnect(viewConnection_); }

QCoro::Task<void> PolicyEditorController::disposePageResources() {
  disconnect(viewConnection_);
  co_return;
}

QCoro::Task<void> PolicyEditorController::load() { co_await loadDraft(std::nullopt); }

// Puts the stored policy in place of the draft and tells whether that worked; when the service
// fails, the former draft stays and the error is shown. destination is held in the state while the
// load runs.
QCoro::Task<bool> PolicyEditorController::loadDraft(std::optional<TunnelDestination> destination) {
  // The new draft starts with no DNS problem shown until a field is left or a save tried.
  visitedDnsFields_.clear();
  saveAttempted_ = false;
  PageCubit::update([&](PolicyEditorPageState& s) {
    s.busy = true;
    s.error.reset();
    s.dnsFailure.reset();
    s.loadingDestination = destination;
  });
  bool loaded = false;
  try {
    PolicyEditorDraft draft = co_await guard(service_.load());
    PageCubit::update([&](PolicyEditorPageState& s) { s.draft = std::move(draft); });
    draftLoaded();
    loaded = true;
  } catch (const CancelledError&) {
    throw;
  } catch (...) {
    const QString message = appFailureMessage(texts(), std::current_exception());
    PageCubit::update([&](PolicyEditorPageState& s) { s.error = message; });
  }
  PageCubit::update([](PolicyEditorPageState& s) {
    s.busy = false;
    s.loadingDestination.reset();
  });
  co_return loaded;
}

// Changes one key, at the top level or inside section, on a copy of the draft; while the page is
// blocked or has no draft the edit is dropped.
void PolicyEditorController::setValue(const std::string& key, Json value, const std::optional<std::string>& section) {
  if (blocked() || !state().draft) return;
  PolicyEditorDraft next = state().draft->copy();
  if (section) {
    Json& nested = next.policy[*section];
    // A section that is missing or not an object becomes an empty object, which drops what it
    // held.
    if (!nested.is_object()) nested = Json::object();
    nested[key] = std::move(value);
  } else {
    next.policy[key] = std::move(value);
  }
  // Only these keys run the DNS check again; for others the shown failure carries over.
  const bool dnsRelevant = (!section && (key == "dnsIpv4Address" || key == "dnsIpv6Address" || key == "dnsServerName" ||
                                         key == "ipv6Enabled")) ||
                           (section == "apple" && key == "dnsOverTls");
  const std::optional<TunnelDnsFailure> failure = dnsRelevant ? visibleDnsFailure(next.policy) : state().dnsFailure;
  // While a DNS problem is shown its text stays until the failing field is edited or passes.
  const std::optional<TunnelDnsFailure>& current = state().dnsFailure;
  // With the IPv4 field failing, an edit of the IPv6 address keeps the text if IPv4 still fails
  // with the same value; a new IPv4 value clears it, even one that fails too. With no DNS failure
  // shown, an edit clears any error.
  const bool keepError =
      current && failure && failure->field == current->field &&
      member(state().draft->policy, dnsKey(current->field)) == member(next.policy, dnsKey(current->field));
  PageCubit::update([&](PolicyEditorPageState& s) {
    s.draft = std::move(next);
    s.dnsFailure = failure;
    if (!keepError) s.error.reset();
  });
}

Json PolicyEditorController::value() const { return state().draft ? state().draft->policy : Json::object(); }

Json PolicyEditorController::group(const std::string& name) const {
  Json nested = member(value(), name);
  return nested.is_object() ? nested : Json::object();
}

QStringList PolicyEditorController::strings(const std::string& groupName, const std::string& key) const {
  QStringList out;
  for (const std::string& entry : textList(member(group(groupName), key))) out << QString::fromStdString(entry);
  return out;
}

// Runs the full check and lets through only a failure of a visited field or, after a save attempt,
// of any field. With only IPv6 left so far, a failure of IPv4 stays hidden.
std::optional<TunnelDnsFailure> PolicyEditorController::visibleDnsFailure(const Json& policy) const {
  if (!saveAttempted_ && visitedDnsFields_.empty()) return std::nullopt;
  try {
    PlatformPolicy::fromJson(policy).validateDns(platform(), windowsMode());
  } catch (const TunnelDnsValidationException& e) {
    if (saveAttempted_ || visitedDnsFields_.contains(e.field())) {
      return TunnelDnsFailure{e.field(), QString::fromUtf8(e.what())};
    }
  } catch (const FormatError&) {
    // A map the policy cannot read shows no DNS problem; saving reports it.
  }
  return std::nullopt;
}

void PolicyEditorController::dnsFieldLeft(TunnelDnsField field) {
  if (!isPageActive() || blocked() || !state().draft) return;
  visitedDnsFields_.insert(field);
  const std::optional<TunnelDnsFailure> failure = visibleDnsFailure(state().draft->policy);
  PageCubit::update([&](PolicyEditorPageState& s) { s.dnsFailure = failure; });
}

std::optional<QString> PolicyEditorController::dnsErrorText(const AppLocalizations& t, TunnelDnsField field) const {
  const std::optional<TunnelDnsFailure>& failure = state().dnsFailure;
  if (!failure || failure->field != field) return std::nullopt;
  switch (field) {
    case TunnelDnsField::ipv4: return t.tunnelDnsIpv4Invalid();
    case TunnelDnsField::ipv6: return t.tunnelDnsIpv6Invalid();
    case TunnelDnsField::serverName: return t.tunnelDnsServerNameRequired();
  }
  return std::nullopt;
}

bool PolicyEditorController::runtimeBusy() const {
  const ConnectionPhase phase = state().phase;
  return phase == ConnectionPhase::preparing || phase == ConnectionPhase::connecting ||
         phase == ConnectionPhase::disconnecting;
}

bool PolicyEditorController::supportsWindowsSystemVpn() const {
  return platform() == ConnectionPlatform::windows && windowsMode() == WindowsMode::msix;
}

bool PolicyEditorController::ipv6Conflict() const {
  if (!state().draft || !supportsWindowsSystemVpn()) return false;
  // IPv6 must be switched off explicitly: a missing ipv6Enabled is null, not false, and gives no
  // conflict.
  if (member(value(), "ipv6Enabled") != Json(false)) return false;
  for (const std::string& entry : textList(member(group("windows"), "excludedCidrs"))) {
    if (entry.find(':') != std::string::npos) return true;
  }
  return false;
}

// Names are compared exactly, so "Home" and "home" do not conflict; blank rows in both lists are
// no conflict either.
bool PolicyEditorController::wifiConflict() const {
  if (!state().draft) return false;
  const Json apple = group("apple");
  const std::vector<std::string> disconnect = textList(member(apple, "disconnectWifiSsids"));
  for (const std::string& name : textList(member(apple, "connectWifiSsids"))) {
    if (blank(name)) continue;
    if (std::find(disconnect.begin(), disconnect.end(), name) != disconnect.end()) return true;
  }
  return false;
}

// True on Android when the scope is "included" and its list names no app; a missing appScope does
// not count.
bool PolicyEditorController::emptyIncluded() const {
  if (!state().draft || platform() != ConnectionPlatform::android) return false;
  const Json android = group("android");
  return member(android, "appScope") == Json("included") &&
         textList(member(android, "includedAppPackageNames")).empty();
}

// Gives the first reason not to save, in this order: IPv6 ranges, Wi-Fi names, missing interface.
// save shows it and stops before the service is called.
std::optional<QString> PolicyEditorController::validationHint(const AppLocalizations& t) const {
  if (ipv6Conflict()) return t.prototypeIpv6BypassConflict();
  if (wifiConflict()) return t.prototypeWifiActionConflict();
  const bool desktop = platform() == ConnectionPlatform::windows || platform() == ConnectionPlatform::linux;
  if (validatesInterface() && desktop) {
    const Json name = member(value(), "xrayOutboundInterfaceName");
    if (!name.is_string() || blank(name.get<std::string>())) return t.prototypeChooseInterfaceBeforeSaving();
  }
  return std::nullopt;
}

// The parameter hides the method of the same name: the answer depends on what the service passes
// in. An inactive page answers no without asking.
QCoro::Task<bool> PolicyEditorController::confirmSave(bool emptyIncluded) {
  if (!isPageActive()) co_return false;
  const AppLocalizations& t = texts();
  AppConfirmationDialog dialog;
  dialog.title = t.prototypeApplyChange();
  dialog.cancelLabel = t.prototypeCancel();
  if (emptyIncluded) {
    dialog.message =
        t.prototypeNoAppsSelected() + QStringLiteral(". ") + t.prototypeDisconnectVpn() + QStringLiteral(".");
    dialog.confirmLabel = t.prototypeDisconnectVpn();
  } else {
    dialog.message = t.prototypeReconnectNotice();
    dialog.confirmLabel = t.prototypeSaveAndReconnect();
  }
  const bool confirmed = co_await guard(pageUi()->confirm(std::move(dialog)));
  co_return confirmed;
}

// Checks and stores the draft through the service and reports whether it was stored. pop closes
// the page with true; otherwise the page stays and loads the stored policy again.
QCoro::Task<bool> PolicyEditorController::save(bool pop) {
  if (blocked() || runtimeBusy() || !state().draft) co_return false;
  // Comes before saveAttempted_ is set, so a refusal here reveals no DNS problems in fields not
  // yet left.
  if (std::optional<QString> hint = validationHint(texts())) {
    PageCubit::update([&](PolicyEditorPageState& s) { s.error = *hint; });
    co_return false;
  }
  saveAttempted_ = true;
  PageCubit::update([](PolicyEditorPageState& s) {
    s.busy = true;
    s.error.reset();
    s.dnsFailure.reset();
  });
  PolicyEditorDraft draft = state().draft->copy();
  // The service's save runs on after this holder closed; its question then answers no, so a
  // closed page never stores a change it did not confirm, and never touches a gone holder.
  QPointer<PolicyEditorController> self(this);
  PolicyEditorService::Confirm confirm = [self](bool emptyScope) -> QCoro::Task<bool> {
    if (!self || !self->isPageActive()) co_return false;
    const bool confirmed = co_await self->confirmSave(emptyScope);
    co_return confirmed;
  };
  bool saved = false;
  std::exception_ptr failure;
  try {
    saved = co_await guard(service_.save(confirm, std::move(draft), context_.requireInterface));
  } catch (const CancelledError&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    const QString message = connectionFailureMessage(texts(), failure, std::nullopt, texts().buttonSaveFailed());
    const std::optional<TunnelDnsFailure> dns = dnsFailureOf(failure);
    PageCubit::update([&](PolicyEditorPageState& s) {
      s.error = message;
      s.dnsFailure = dns;
      s.busy = false;
    });
    if (dns && pageUi()->isCurrent()) emit focusDnsField(dns->field);
    co_return false;
  }
  if (saved) {
    pageUi()->toast(texts().prototypeSettingsSaved());
    if (pop) {
      PageCubit::update([](PolicyEditorPageState& s) { s.busy = false; });
      // openPlatform and openChild read this true as saved and reload or close in turn.
      if (pageUi()->isCurrent()) pageUi()->pop(QVariant(true));
      co_return true;
    }
    PageCubit::update([](PolicyEditorPageState& s) { s.busy = false; });
    // Replaces the draft with what is now stored and clears the DNS marks; a failed reload shows
    // its error, yet save still returns true.
    co_await loadDraft(std::nullopt);
  }
  // Also reached with saved false and no exception: no error is shown and the draft keeps its
  // edits.
  PageCubit::update([](PolicyEditorPageState& s) { s.busy = false; });
  co_return saved;
}

// Unsaved edits are handed on as they are; without any, the policy is loaded afresh first, so the
// page opens on what is stored.
QCoro::Task<void> PolicyEditorController::openPlatform(TunnelDestination destination) {
  if (blocked() || !state().draft) co_return;
  std::optional<PolicyEditorDraft> draft;
  if (state().draft->hasChanges()) {
    draft = state().draft->copy();
  } else {
    const bool loaded = co_await loadDraft(destination);
    // The user went elsewhere meanwhile, or the load failed: the page does not open.
    if (!loaded || state().error || !pageUi()->isCurrent() || !state().draft) co_return;
    draft = state().draft->copy();
  }
  const std::optional<bool> saved =
      co_await guard(pageUi()->push(tunnelDetailRoute(destination), TunnelDetailParams{std::move(*draft)}));
  if (saved.value_or(false)) co_await load();
}

QCoro::Task<void> PolicyEditorController::openChild(PageRoute<TunnelDetailParams, bool> route) {
  if (blocked() || !state().draft) co_return;
  const std::optional<bool> saved =
      co_await guard(pageUi()->push(std::move(route), TunnelDetailParams{state().draft->copy()}));
  // A save in the child ends this page too, and the true goes on to its opener; through a chain of
  // openChild calls it reaches the page that used openPlatform.
  if (saved.value_or(false)) pageUi()->pop(QVariant(true));
}

// Resets only the draft: the configuration stays, the policy becomes that of a new PlatformPolicy,
// and nothing is stored until save.
void PolicyEditorController::restoreDefaults() {
  if (blocked() || !state().draft) return;
  visitedDnsFields_.clear();
  saveAttempted_ = false;
  PolicyEditorDraft next(state().draft->configuration, PlatformPolicy().toJson());
  PageCubit::update([&](PolicyEditorPageState& s) {
    s.draft = std::move(next);
    s.error.reset();
    s.dnsFailure.reset();
  });
}

// Closes without a value, which the openers above take as not saved.
void PolicyEditorController::cancel() { pageUi()->pop(); }

QString PolicyEditorController::androidAppName(const QString& packageName) const {
  return state().androidAppNames.value(packageName, packageName);
}

QCoro::Task<void> PolicyEditorController::selectApps() {
  if (blocked() || !state().draft) co_return;
  const Json android = group("android");
  const Json scopeValue = member(android, "appScope");
  const QString scope = scopeValue.is_string() ? QString::fromStdString(scopeValue.get<std::string>()) : QString();
  // Any scope but "included", a missing one too, edits the excluded list. The key is fixed before
  // the page opens, so the answer goes to the list it started from.
  const std::string key = scope == QStringLiteral("included") ? "includedAppPackageNames" : "excludedAppPackageNames";
  const std::optional<QStringList> chosen =
      co_await guard(pageUi()->push(androidAppsRoute(), AndroidAppsParams{scope, strings("android", key)}));
  // No answer leaves the draft alone; an empty list is an answer and clears the selection.
  if (!chosen) co_return;
  Json list = Json::array();
  for (const QString& package : *chosen) list.push_back(package.toStdString());
  setValue(key, std::move(list), std::string("android"));
}

QCoro::Task<void> PolicyEditorController::loadAndroidAppNames() {
  try {
    auto read = context_.installedApps;
    if (!read) co_return;  // the names are a courtesy: package names stand in for them
    const std::vector<AndroidAppInfo> apps = co_await guard(read());
    QMap<QString, QString> names;
    for (const AndroidAppInfo& app : apps) {
      // Nameless apps are left out so that androidAppName falls back to the package name instead
      // of an empty one.
      if (!app.name.empty()) names.insert(QString::fromStdString(app.packageName), QString::fromStdString(app.name));
    }
    PageCubit::update([&](PolicyEditorPageState& s) { s.androidAppNames = names; });
  } catch (const CancelledError&) {
    throw;
  } catch (...) {
    const QString details = QString::fromStdString(currentFailureDetails());
    PageCubit::update([&](PolicyEditorPageState& s) { s.error = details; });
  }
}

}  // namespace tovik
