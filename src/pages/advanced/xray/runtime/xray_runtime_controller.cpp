/*
 * Holds the state behind the Xray runtime pages and moves it between the stored configuration, the
 * preferences and a live connection. Two sources fill the state: load() reads the stored values,
 * while followAdvanced() copies connection, version and uptime whenever the advanced holder
 * changes. Log edits stay in the state until save() stores them, whereas the LAN proxy switch is
 * stored at once through the policy editor. The saving flags keep these operations from
 * overlapping, and failures end up in the state for the page to show. Cancellation is passed on
 * instead of being recorded as a failure.
 */
#include "pages/advanced/xray/runtime/xray_runtime_controller.h"

#include <QPointer>

#include "core/async/launch.h"
#include "pages/advanced/xray/runtime/runtime_status_rules.h"
#include "service/advanced/platform_policy/platform_policy.h"
#include "service/advanced/xray/runtime/runtime_diagnostic_files.h"
#include "service/advanced/xray/runtime/runtime_log_policy.h"
#include "service/connect/coordinator/connection_coordinator.h"

namespace tovik {

namespace {
// A policy without a log section yields an empty object, so readers can look up keys with a
// fallback and the first edit can add one.
Json logSectionOf(const ConnectionConfiguration& configuration) {
  const Json policy = configuration.policy.toJson();
  return policy.contains("log") ? policy["log"] : Json::object();
}
}  // namespace

bool XrayRuntimePageState::runtimeBusy() const { return isRuntimeBusy(connection.phase); }

// A missing or non-string level reads as "warning" for display only; the log section itself is not
// changed.
QString XrayRuntimePageState::level() const {
  const Json value = log.value("level", Json());
  return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QStringLiteral("warning");
}

// Compares serialized text with the stored section, so an edit that is undone stops counting:
// "warning" to "info" is dirty, and back to "warning" is not. Before a configuration is loaded
// nothing is dirty.
bool XrayRuntimePageState::dirty() const { return base && log.dump() != logSectionOf(*base).dump(); }

XrayRuntimeController::XrayRuntimeController(Services services, PageUi& ui)
    : PageCubit(XrayRuntimePageState{}, ui), services_(std::move(services)) {
  // An offered holder is borrowed. Otherwise one is made and owned here, and the guarded pointer
  // refers to either, turning null if the borrowed one is destroyed first.
  advanced_ = services_.advanced;
  if (!advanced_) {
    AdvancedController::Dependencies dependencies;
    dependencies.xrayVersion = services_.readVersion;
    ownAdvanced_ =
        std::make_unique<AdvancedController>(*services_.database, *services_.coordinator, std::move(dependencies));
    advanced_ = ownAdvanced_.get();
  }
  advancedConnection_ = connect(advanced_.data(), &PageCubitBase::stateChanged, this, [this] { followAdvanced(); });
  // The signal reports only later changes, so the present state is copied once by hand.
  followAdvanced();
  launch(this, QStringLiteral("Load Xray runtime"), load());
}

// Disconnects before the members are destroyed. Qt's own cleanup runs later, in the QObject base,
// when a signal could already reach a half-destroyed holder.
XrayRuntimeController::~XrayRuntimeController() { disconnect(advancedConnection_); }

void XrayRuntimeController::followAdvanced() {
  if (!advanced_) return;
  const AdvancedPageState& advanced = advanced_->state();
  update([&advanced](XrayRuntimePageState& s) {
    s.connection = advanced.connection;
    s.xrayVersion = advanced.xrayVersion;
    s.uptime = advanced.uptime;
    // The runtime is replaced only by another one, never cleared. After a disconnect the last
    // configuration and its log paths therefore stay available.
    if (advanced.connection.runtime) s.runtime = advanced.connection.runtime;
  });
}

void XrayRuntimeController::fail(std::exception_ptr error) {
  update([&error](XrayRuntimePageState& s) {
    s.failed = true;
    s.failure = std::move(error);
  });
}

// Rereads everything the page edits or shows, which replaces unsaved log edits with the stored
// section. With showLoading false the sections stay visible during the read. The state is written
// in one update after all reads succeed, so a failed read leaves the earlier base and log in
// place.
QCoro::Task<void> XrayRuntimeController::load(bool showLoading) {
  update([showLoading](XrayRuntimePageState& s) {
    s.loading = showLoading;
    s.failed = false;
    s.failure = nullptr;
  });
  try {
    const ConnectionConfiguration configuration = co_await guard(services_.coordinator->configuration());
    const std::optional<ConnectionRuntime> stored = co_await guard(services_.coordinator->readCurrentRuntime());
    auto ping = std::make_shared<PingState>();
    co_await guard(ping->readFromPreferences(*services_.preferences));
    const ConnectionView view = advanced_ ? advanced_->state().connection : services_.coordinator->view();
    update([&](XrayRuntimePageState& s) {
      s.base = configuration;
      s.log = logSectionOf(configuration);
      s.systemExtension = false;  // the desktop core always writes logs the application can read
      s.pingTimeout = ping->timeout;
      s.pingUrl = ping->url;
      // The live view's runtime wins; the stored record fills in when nothing is running.
      s.runtime = view.runtime ? view.runtime : stored;
    });
  } catch (const CancelledError&) {
    // Leaves the coroutine at once, so the closing update below is skipped for a cancelled load.
    throw;
  } catch (...) {
    fail(std::current_exception());
  }
  update([](XrayRuntimePageState& s) { s.loading = false; });
}

// Stores the edited log section, asking first when the storing routine calls for confirmation. It
// does nothing while another save runs, while the connection is changing phase or before a
// configuration is loaded. An unchanged section is reported as saved without writing.
QCoro::Task<void> XrayRuntimeController::save() {
  const XrayRuntimePageState& s = state();
  if (s.busy() || s.runtimeBusy() || s.systemExtension || !s.base) co_return;
  PageUi* ui = pageUi();
  if (!s.dirty()) {
    ui->toast(ui->texts().prototypeSettingsSaved());
    co_return;
  }
  update([](XrayRuntimePageState& next) {
    next.saving = true;
    next.failed = false;
    next.failure = nullptr;
  });
  try {
    const AppLocalizations& texts = ui->texts();
    const AppConfirmationDialog question{.title = texts.prototypeSaveAndReconnect(),
                                         .message = texts.prototypeReconnectNotice(),
                                         .cancelLabel = texts.prototypeCancel(),
                                         .confirmLabel = texts.prototypeSaveAndReconnect()};
    // The save runs on after this holder closed; its question then answers no, so a closed page
    // stores nothing it did not confirm and never touches a gone holder.
    QPointer<XrayRuntimeController> self(this);
    std::function<QCoro::Task<bool>()> confirm = [self, question]() -> QCoro::Task<bool> {
      if (!self || !self->isPageActive()) co_return false;
      const bool agreed = co_await self->guard(self->pageUi()->confirm(question));
      co_return agreed;
    };
    const bool stored = co_await guard(
        saveRuntimeLogPolicy(*state().base, confirm, LogPolicyCoordinator::of(*services_.coordinator), state().log));
    // A false result means nothing was stored: the edits stay in the state and no toast appears.
    // After a successful store, load(false) makes the stored section the new base, so dirty()
    // turns false.
    if (stored) {
      co_await load(false);
      if (isPageActive()) pageUi()->toast(pageUi()->texts().prototypeSettingsSaved());
    }
  } catch (const CancelledError&) {
    throw;
  } catch (...) {
    fail(std::current_exception());
  }
  update([](XrayRuntimePageState& next) { next.saving = false; });
}

// Puts the default log section into the edited state only; it reaches storage through save().
void XrayRuntimeController::restoreDefaults() {
  if (state().busy() || state().systemExtension) return;
  const Json defaults = PlatformPolicy().toJson()["log"];
  update([&defaults](XrayRuntimePageState& s) { s.log = defaults; });
}

// Edits are refused during a save, so the section being stored does not change underneath it. A
// key that is absent is added.
void XrayRuntimeController::setLog(const std::string& key, Json value) {
  if (state().busy() || state().systemExtension) return;
  update([&](XrayRuntimePageState& s) { s.log[key] = std::move(value); });
}

// An empty choice leaves the level as it is.
void XrayRuntimeController::setLevel(const std::optional<QString>& level) {
  if (level) setLog("level", level->toStdString());
}

// Stores the switch immediately. The draft comes from the policy editor, not from this state, so
// unsaved log edits are not written along with it.
QCoro::Task<void> XrayRuntimeController::setLanProxyEnabled(bool enabled) {
  const XrayRuntimePageState& s = state();
  if (s.saving || s.lanProxySaving || s.runtimeBusy() || !s.base) co_return;
  update([](XrayRuntimePageState& next) {
    next.lanProxySaving = true;
    next.failed = false;
    next.failure = nullptr;
  });
  try {
    PolicyEditorService& editor = *services_.policyEditor;
    PolicyEditorDraft draft = co_await guard(editor.load());
    draft.policy["lanProxy"]["enabled"] = enabled;
    // The LAN proxy never changes the running tunnel, so there is nothing to ask.
    PolicyEditorService::Confirm agree = [](bool) -> QCoro::Task<bool> { co_return true; };
    // The Xray pages save without an outbound interface.
    const bool saved = co_await guard(editor.save(agree, std::move(draft), false));
    if (saved) {
      co_await refreshLanProxy();
      if (isPageActive()) pageUi()->toast(pageUi()->texts().prototypeSettingsSaved());
    }
  } catch (const CancelledError&) {
    throw;
  } catch (...) {
    fail(std::current_exception());
  }
  update([](XrayRuntimePageState& next) { next.lanProxySaving = false; });
}

// Replaces only the base configuration, unlike load(), so log edits in progress survive.
QCoro::Task<void> XrayRuntimeController::refreshLanProxy() {
  try {
    const ConnectionConfiguration configuration = co_await guard(services_.coordinator->configuration());
    update([&configuration](XrayRuntimePageState& s) { s.base = configuration; });
  } catch (const CancelledError&) {
    throw;
  } catch (...) {
    fail(std::current_exception());
  }
}

// Rereads just the timeout and address choice, for the return from the speed test page.
QCoro::Task<void> XrayRuntimeController::refreshPingSettings() {
  try {
    auto ping = std::make_shared<PingState>();
    co_await guard(ping->readFromPreferences(*services_.preferences));
    update([&ping](XrayRuntimePageState& s) {
      s.pingTimeout = ping->timeout;
      s.pingUrl = ping->url;
    });
  } catch (const CancelledError&) {
    throw;
  } catch (...) {
    fail(std::current_exception());
  }
}

QString XrayRuntimeController::statusLabel(const AppLocalizations& texts) const {
  return runtimeStatusLabel(texts, state().connection.phase);
}

QString XrayRuntimeController::speedSummary(const AppLocalizations& texts) const {
  return tovik::speedSummary(texts, state().pingTimeout, state().pingUrl);
}

// There is no path without a runtime, since the path is derived from the request that runtime was
// started with.
std::optional<QString> XrayRuntimeController::logPath(bool access) const {
  if (state().systemExtension || !state().runtime) return std::nullopt;
  return RuntimeDiagnosticFiles::logPath(state().runtime->request(), access);
}

std::optional<LogFileViewerParams> XrayRuntimeController::logParams(const AppLocalizations& texts, bool access) const {
  const std::optional<QString> path = logPath(access);
  if (!path) return std::nullopt;
  return LogFileViewerParams{access ? texts.prototypeAccessLog() : texts.prototypeErrorLog(), *path};
}

std::optional<ConfigFileViewerParams> XrayRuntimeController::configParams(const AppLocalizations& texts) const {
  if (!state().runtime) return std::nullopt;
  return ConfigFileViewerParams{texts.prototypeRecentXrayConfiguration(),
                                QString::fromStdString(state().runtime->xrayJson())};
}

// The connection is cut first, so closing the advanced holder sends no more updates here. Only an
// owned holder is closed; a borrowed one is left to its owner.
QCoro::Task<void> XrayRuntimeController::disposePageResources() {
  disconnect(advancedConnection_);
  if (ownAdvanced_) co_await ownAdvanced_->close();
}

}  // namespace tovik
