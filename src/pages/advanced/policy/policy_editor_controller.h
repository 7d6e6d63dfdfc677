#pragma once

// The state holder of every page that edits the platform policy. Edits change only a draft (a
// deep copy of the stored policy); the draft is checked before saving and stored through the
// policy editor service, which decides whether the running tunnel must reconnect and asks the
// user through this holder. A detail page works on its own copy of the draft and closes with
// true after a save, so the page that opened it loads its draft again.

#include <QCoroTask>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/tools/json.h"
#include "pages/advanced/policy/policy_editor_state.h"
#include "pages/shared/page_cubit.h"
#include "service/advanced/policy_editor/policy_editor_service.h"
#include "service/connect/coordinator/connection_coordinator.h"

namespace tovik {

// What a policy page works with; the route builder fills it from the application's services.
struct PolicyEditorContext {
  // The application's policy editor service (required). It outlives every page: a page's close
  // ends the page's own waits, never a save the service is running.
  PolicyEditorService* service = nullptr;
  ConnectionCoordinator* coordinator = nullptr;
  // A desktop policy without an outbound interface is refused (the Xray pages save without one).
  bool requireInterface = true;
  // Each defaults to the real one of this machine.
  std::function<QCoro::Task<std::vector<AndroidAppInfo>>()> installedApps;
  std::function<QCoro::Task<std::vector<OutboundInterfaceOption>>()> interfaces;
  std::function<QCoro::Task<AppleVpnCapabilities>()> appleCapabilities;
};

class PolicyEditorController : public PageCubit<PolicyEditorPageState> {
  Q_OBJECT

 public:
  // Without a draft the holder has nothing to edit until `load`.
  PolicyEditorController(PolicyEditorContext context, std::optional<PolicyEditorDraft> draft, PageUi& ui,
                         QObject* parent = nullptr);
  ~PolicyEditorController() override;

  ConnectionPlatform platform() const { return service_.platform(); }
  WindowsMode windowsMode() const { return service_.windowsMode(); }
  bool validatesInterface() const { return context_.requireInterface; }

  // Loads a fresh draft of the stored configuration.
  QCoro::Task<void> load();

  // Writes one value into a copy of the draft (into the nested object `section` when given).
  // Ignored while busy or without a draft.
  void setValue(const std::string& key, Json value, const std::optional<std::string>& section = std::nullopt);

  // The draft's policy map (an empty object without a draft), one nested object of it, and a
  // list of texts inside a nested object.
  Json value() const;
  Json group(const std::string& name) const;
  QStringList strings(const std::string& group, const std::string& key) const;

  // The first reason the draft may not be saved, or none.
  std::optional<QString> validationHint(const AppLocalizations& texts) const;

  // True when the policy was stored. With `pop` the page closes with true afterwards; without
  // it (the pane) the draft is loaded again.
  QCoro::Task<bool> save(bool pop = true);
  // The reconnect question; true only when confirmed.
  QCoro::Task<bool> confirmSave(bool emptyIncluded);

  // Opens a tunnel detail page with a copy of the draft (a freshly loaded one when nothing is
  // edited); after it saved, the draft is loaded again.
  QCoro::Task<void> openPlatform(TunnelDestination destination);
  // Opens a page below this detail page with a copy of the draft; when it saved, this page
  // closes with true too.
  QCoro::Task<void> openChild(PageRoute<TunnelDetailParams, bool> route);

  // The default policy into the draft; nothing is stored until saved.
  void restoreDefaults();
  // Closes the page without a result.
  void cancel();

  // A DNS field lost focus: its problem is shown from now on.
  void dnsFieldLeft(TunnelDnsField field);
  std::optional<QString> dnsErrorText(const AppLocalizations& texts, TunnelDnsField field) const;

  // Android: the installed app's name (else the package), the picker, the names.
  QString androidAppName(const QString& packageName) const;
  QCoro::Task<void> selectApps();
  QCoro::Task<void> loadAndroidAppNames();

  // The error of the action bar's panel; a holder whose field shows its own error hides it there.
  virtual std::optional<QString> panelError() const { return state().error; }
  // The primary button always reads "Save" (no reconnect wording): the Xray pages' holders.
  virtual bool plainSaveLabel() const { return false; }

  // Preparing, connecting or disconnecting.
  bool runtimeBusy() const;
  bool connected() const { return state().phase == ConnectionPhase::connected; }
  bool blocked() const { return state().busy; }
  bool supportsWindowsSystemVpn() const;
  bool ipv6Conflict() const;
  bool wifiConflict() const;
  bool emptyIncluded() const;

 signals:
  // A failed save was refused for this DNS field: the page focuses it and shows it.
  void focusDnsField(TunnelDnsField field);

 protected:
  QCoro::Task<void> disposePageResources() override;
  const PolicyEditorContext& context() const { return context_; }
  const AppLocalizations& texts() const { return pageUi()->texts(); }

  // Loads a draft, marking the pane row being opened; true when a draft arrived.
  QCoro::Task<bool> loadDraft(std::optional<TunnelDestination> destination);
  // A freshly loaded draft is in the state (the load has not yet published its end).
  virtual void draftLoaded() {}

 private:
  std::optional<TunnelDnsFailure> visibleDnsFailure(const Json& policy) const;

  PolicyEditorContext context_;
  PolicyEditorService& service_;
  std::set<TunnelDnsField> visitedDnsFields_;
  bool saveAttempted_ = false;
  QMetaObject::Connection viewConnection_;
};

}  // namespace tovik
