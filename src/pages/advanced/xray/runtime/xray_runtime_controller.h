#pragma once

// The holder of the Xray runtime hub, the diagnostics page and the log settings page (each page
// has its own): the stored configuration and the running connection's record, the edited core
// log section with its save (asking before a reconnect), the LAN proxy switch saved in place,
// the speed-test summary, and the connection, version and uptime it follows through an advanced
// holder: the advanced page's when the hub lies in its Xray tab, else one of its own.

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/tools/json.h"
#include "pages/advanced/advanced_controller.h"
#include "pages/routes/declared_route_extras.h"
#include "pages/shared/page_cubit.h"
#include "service/advanced/policy_editor/policy_editor_service.h"
#include "service/connect/connection_configuration.h"
#include "service/connect/view/connection_view.h"
#include "service/shared/ping/ping_state.h"

namespace tovik {

class AppDatabase;
class ConnectionCoordinator;
class PreferencesKey;

struct XrayRuntimePageState {
  std::optional<ConnectionConfiguration> base;
  std::optional<ConnectionRuntime> runtime;
  ConnectionView connection;
  Json log = Json::object();
  double pingTimeout = 5;
  PingUrl pingUrl = PingUrl::cloudflare;
  QString xrayVersion = QStringLiteral("\u2014");
  QString uptime = QStringLiteral("\u2014");
  bool loading = true;
  bool failed = false;
  std::exception_ptr failure;
  bool saving = false;
  bool lanProxySaving = false;
  bool systemExtension = false;

  bool connected() const { return connection.phase == ConnectionPhase::connected; }
  bool runtimeBusy() const;
  bool busy() const { return saving || lanProxySaving; }
  bool logsEnabled() const { return log.value("enabled", Json()) == Json(true); }
  bool recordDns() const { return log.value("recordDns", Json()) == Json(true); }
  bool maskIp() const { return log.value("maskIp", Json()) == Json(true); }
  QString level() const;
  bool dirty() const;
  bool lanProxyEnabled() const { return base && base->policy.lanProxyEnabled(); }

  // Views and runtimes have no value equality: every change is published.
  bool operator==(const XrayRuntimePageState&) const { return false; }
};

class XrayRuntimeController : public PageCubit<XrayRuntimePageState> {
  Q_OBJECT

 public:
  struct Services {
    ConnectionCoordinator* coordinator = nullptr;
    // The stored configuration that a holder's own advanced holder watches.
    AppDatabase* database = nullptr;
    PreferencesKey* preferences = nullptr;
    // The application's policy editor service, which stores the LAN proxy switch.
    PolicyEditorService* policyEditor = nullptr;
    // The core library's version text ("" when unknown); none: the version stays "—".
    std::function<QCoro::Task<std::string>()> readVersion;
    // The advanced page's holder, offered to the Xray tab; none: the holder makes its own.
    AdvancedController* advanced = nullptr;
  };

  XrayRuntimeController(Services services, PageUi& ui);
  ~XrayRuntimeController() override;

  // What the connection, version and uptime come from; its page tells it whether the uptime is
  // seen (`setVisible`). None once the advanced page that offered it is gone.
  AdvancedController* advanced() const { return advanced_; }

  QCoro::Task<void> load(bool showLoading = true);
  QCoro::Task<void> save();
  void restoreDefaults();
  void setLog(const std::string& key, Json value);
  void setLevel(const std::optional<QString>& level);
  QCoro::Task<void> setLanProxyEnabled(bool enabled);
  QCoro::Task<void> refreshLanProxy();
  QCoro::Task<void> refreshPingSettings();

  QString statusLabel(const AppLocalizations& texts) const;
  QString speedSummary(const AppLocalizations& texts) const;
  std::optional<QString> logPath(bool access) const;
  // The viewer's parameters for that log; none without a path.
  std::optional<LogFileViewerParams> logParams(const AppLocalizations& texts, bool access) const;
  // The configuration viewer's parameters; none without a runtime.
  std::optional<ConfigFileViewerParams> configParams(const AppLocalizations& texts) const;

 protected:
  QCoro::Task<void> disposePageResources() override;

 private:
  void followAdvanced();
  void fail(std::exception_ptr error);

  Services services_;
  // Made only when no advanced page offered one.
  std::unique_ptr<AdvancedController> ownAdvanced_;
  QPointer<AdvancedController> advanced_;
  QMetaObject::Connection advancedConnection_;
};

}  // namespace tovik
