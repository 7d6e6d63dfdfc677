#include "pages/advanced/xray/runtime/xray_runtime_page.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/db/app_database.h"
#include "core/ffi/app_host_api.h"
#include "pages/advanced/xray/runtime/runtime_status_rules.h"
#include "pages/advanced/xray/xray_page_parts.h"
#include "pages/routes/page_services.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/rows/settings_rows.h"
#include "service/advanced/local_api/local_api_service.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

double rowHeight(const QWidget* page) { return isNarrowWindow(page->window()->width()) ? 56 : 48; }

SettingRow* navigationRow(const QString& key, const QString& title, std::optional<QString> subtitle, bool enabled,
                          std::function<void()> onTap, QWidget* trailing = nullptr, double minHeight = 48) {
  SettingRow::Options options;
  options.title = title;
  options.subtitle = std::move(subtitle);
  options.enabled = enabled;
  options.onTap = std::move(onTap);
  options.trailing = trailing;
  options.showChevron = trailing == nullptr;
  options.minHeight = minHeight;
  auto* row = new SettingRow(options);
  row->setObjectName(key);
  return row;
}

}  // namespace

XrayRuntimeController::Services xrayRuntimeServices(const PageServices& services) {
  XrayRuntimeController::Services s;
  s.database = &services.database();
  s.coordinator = &services.coordinator();
  s.preferences = &services.preferences();
  LocalApiService* localApi = services.localApi ? &services.localApi() : nullptr;
  if (localApi) s.reservedPort = [localApi] { return localApi->reservedPort(); };
  if (const ServiceGetter<AppHostApi> host = services.hostApi) {
    s.readVersion = [host] { return host().xrayVersion(); };
  }
  return s;
}

QWidget* createXrayRuntimePane(const PageServices& services, XrayRuntimeActions actions, QWidget* parent) {
  AppEventBus* bus = services.bus ? &services.bus() : nullptr;
  return new XrayRuntimePage(xrayRuntimeServices(services), std::move(actions), bus, false, parent);
}

QWidget* createXrayRuntimePane(const PageServices& services, QWidget* parent) {
  return createXrayRuntimePane(services, xrayRuntimeActions(), parent);
}

XrayRuntimePage::XrayRuntimePage(XrayRuntimeController::Services services, XrayRuntimeActions actions, AppEventBus* bus,
                                 bool appBar, QWidget* parent)
    : PageHost(parent), actions_(std::move(actions)), bus_(bus) {
  setObjectName(QStringLiteral("xray-runtime-page"));
  auto made = std::make_unique<XrayRuntimeController>(std::move(services), ui());
  body_ = new RebuildColumn(20);
  auto* bar = new PageAppBar(QStringLiteral("Xray"));
  auto* frame = new XrayPageFrame(bar, body_, 980);
  bar->setVisible(appBar);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
  if (bus_) connect(bus_, &AppEventBus::stateChanged, this, [this] { render(); });
  host(std::move(made));
}

void XrayRuntimePage::showEvent(QShowEvent* event) {
  PageHost::showEvent(event);
  holder().status().setVisible(true);
}

void XrayRuntimePage::hideEvent(QHideEvent* event) {
  PageHost::hideEvent(event);
  holder().status().setVisible(false);
}

void XrayRuntimePage::open(const QString& operation, XrayRuntimeActions::Open action, bool reloadOnTrue,
                           std::function<QCoro::Task<void>()> after) {
  if (!action) return;
  launch(operation, [this, action, reloadOnTrue, after]() -> QCoro::Task<void> {
    const std::optional<QVariant> result = co_await holder().guard(action(this));
    if (!holder().isPageActive()) co_return;
    if (reloadOnTrue && result && result->toBool()) co_await holder().load(false);
    if (after) co_await after();
  });
}

QWidget* XrayRuntimePage::runtimeCard() {
  const XrayRuntimePageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  auto* card = new QWidget;
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* badge = xrayText(holder().statusLabel(texts), TextToken::badge, ColorRole::mutedForeground);
  setKitRole(badge, KitRole::latencyPill);
  badge->setWordWrap(false);
  if (s.connected()) {
    setColorRole(badge, ColorRole::runningText);
  } else if (s.connection.failed()) {
    setColorRole(badge, ColorRole::destructive);
  } else if (s.runtimeBusy()) {
    setColorRole(badge, ColorRole::restartingText);
  }
  SettingRow::Options core{
      .title = QStringLiteral("Xray-core"), .subtitle = s.xrayVersion, .trailing = badge, .announceAsButton = false};
  auto* coreRow = new SettingRow(core);
  coreRow->setObjectName(QStringLiteral("xray-core-runtime"));
  column->addWidget(coreRow);
  SettingRow::Options current{.title = texts.xrayCurrentConnection(),
                              .subtitle = currentConnectionText(texts, s.connection),
                              .announceAsButton = false};
  auto* currentRow = new SettingRow(current);
  currentRow->setObjectName(QStringLiteral("xray-current-connection"));
  column->addWidget(currentRow);
  if (s.connected() && !s.uptime.isEmpty() && s.uptime != kUnknownValue) {
    SettingRow::Options uptime{.title = texts.prototypeUptime(),
                               .value = s.uptime,
                               .announceAsButton = false,
                               .valueTextDirection = Qt::LeftToRight};
    auto* uptimeRow = new SettingRow(uptime);
    uptimeRow->setObjectName(QStringLiteral("xray-uptime"));
    column->addWidget(uptimeRow);
  }
  return card;
}

void XrayRuntimePage::render() {
  const XrayRuntimePageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  if (s.loading) {
    body_->replace({new ButtonProgressIndicator(24)});
    return;
  }
  if (!s.base) {
    auto* retry = xrayButton(texts.prototypeRetry(), QStringLiteral("xray-runtime-retry"), ButtonVariant::outline);
    connect(retry, &QPushButton::clicked, this,
            [this] { launch(QStringLiteral("Load Xray runtime"), holder().load()); });
    body_->replace(
        {xrayText(texts.prototypeTemporarilyUnavailable(), TextToken::settingsRow, ColorRole::foreground), retry});
    return;
  }
  const double height = rowHeight(this);
  const bool pinging = bus_ && bus_->state().pinging;
  const bool downloading = bus_ && bus_->state().downloading;
  const auto spinner = [](bool on) -> QWidget* { return on ? new ButtonProgressIndicator(16) : nullptr; };

  QList<QWidget*> checks;
  checks << navigationRow(
      QStringLiteral("xray-diagnostics"), texts.xrayDiagnostics(),
      s.connection.failed() ? texts.prototypeConnectionFailed() : texts.xrayDiagnosticsHint(), true,
      [this] { open(QStringLiteral("Open diagnostics"), actions_.xrayDiagnostics); }, nullptr, height);
  if (!s.systemExtension) {
    checks << navigationRow(
        QStringLiteral("xray-logs"), texts.prototypeLogs(),
        s.logsEnabled() ? texts.xrayLogsEnabled() : texts.xrayLogsDisabled(), !s.busy(),
        [this] { open(QStringLiteral("Open log settings"), actions_.xrayLogs, true); }, nullptr, height);
  }
  checks << navigationRow(
      QStringLiteral("xray-configuration"), texts.prototypeRecentXrayConfiguration(),
      s.runtime ? texts.prototypeReadOnlyRuntimeConfiguration() : texts.xrayNoRuntimeConfiguration(),
      s.runtime.has_value(),
      [this] {
        const std::optional<ConfigFileViewerParams> params = holder().configParams(ui().texts());
        if (!params || !actions_.configFileViewer) return;
        auto viewer = actions_.configFileViewer;
        launch(QStringLiteral("Open configuration"),
               [this, viewer, params]() -> QCoro::Task<void> { co_await holder().guard(viewer(this, *params)); });
      },
      nullptr, height);

  QList<QWidget*> resources;
  resources << navigationRow(
      QStringLiteral("xray-routing-data"), texts.prototypeRoutingData(), std::nullopt, true,
      [this] { open(QStringLiteral("Open routing data"), actions_.routingData); }, spinner(downloading), height);
  resources << navigationRow(
      QStringLiteral("xray-data-updates"), texts.prototypeDataUpdates(), std::nullopt, true,
      [this] { open(QStringLiteral("Open data updates"), actions_.autoUpdate); }, spinner(downloading), height);
  resources << navigationRow(
      QStringLiteral("xray-speed-test"), texts.prototypeSpeedTest(), holder().speedSummary(texts), true,
      [this] {
        open(QStringLiteral("Open speed test"), actions_.ping, false,
             [this] { return holder().refreshPingSettings(); });
      },
      spinner(pinging), height);
  resources << navigationRow(
      QStringLiteral("xray-server-dialing"), texts.serverDialingTitle(), std::nullopt, !s.busy(),
      [this] { open(QStringLiteral("Open server dialing"), actions_.serverDialing); }, nullptr, height);

  auto* trailing = new QWidget;
  auto* trailingRow = new QHBoxLayout(trailing);
  trailingRow->setContentsMargins(0, 0, 0, 0);
  trailingRow->setSpacing(8);
  if (s.lanProxySaving) {
    trailingRow->addWidget(new ButtonProgressIndicator(16));
  } else {
    std::function<void(bool)> onSwitch;
    if (!s.busy() && !s.runtimeBusy()) {
      onSwitch = [this](bool value) { launch(QStringLiteral("Switch LAN proxy"), holder().setLanProxyEnabled(value)); };
    }
    auto* toggle = new AppSwitch(s.lanProxyEnabled(), bool(onSwitch), onSwitch);
    toggle->setObjectName(QStringLiteral("lan-proxy-switch"));
    toggle->setAccessibleName(texts.lanProxyTitle());
    trailingRow->addWidget(toggle);
  }
  auto* chevron = xrayText(layoutDirection() == Qt::RightToLeft ? QStringLiteral("\u2039") : QStringLiteral("\u203a"),
                           TextToken::settingsRow, ColorRole::mutedForeground);
  trailingRow->addWidget(chevron);
  QList<QWidget*> sharing;
  sharing << navigationRow(
      QStringLiteral("xray-lan-proxy"), texts.lanProxyTitle(), std::nullopt, !s.busy(),
      [this] {
        if (!actions_.lanProxy) return;
        auto lanProxy = actions_.lanProxy;
        launch(QStringLiteral("Open LAN proxy"), [this, lanProxy]() -> QCoro::Task<void> {
          co_await holder().guard(lanProxy(this));
          if (holder().isPageActive()) co_await holder().refreshLanProxy();
        });
      },
      trailing, height);
  sharing << navigationRow(
      QStringLiteral("xray-local-api"), texts.localApiTitle(), texts.localApiSummary(), true,
      [this] { open(QStringLiteral("Open local API"), actions_.localApi); }, nullptr, height);
  auto* help = new PageHelpButton(texts.lanProxyTitle(), {texts.lanProxySecurityHint(), texts.lanProxyNextStartNotice(),
                                                          texts.lanProxyProtocolHint(), texts.lanProxyRawJsonNotice()});

  QList<QWidget*> children{new SettingSection({.title = texts.prototypeRuntimeStatus()}, {runtimeCard()}),
                           new SettingSection({.title = texts.xrayChecksAndDiagnostics()}, checks),
                           new SettingSection({.title = texts.xrayConnectionResources()}, resources),
                           new SettingSection({.title = texts.xraySharingInterfaces(), .action = help}, sharing)};
  if (s.failed) {
    auto* failure = xrayText(appFailureMessage(texts, s.failure), TextToken::supporting, ColorRole::destructive, true);
    failure->setObjectName(QStringLiteral("xray-runtime-failure"));
    failure->setContentsMargins(20, 20, 20, 20);
    children << failure;
  }
  body_->replace(children);
}

}  // namespace tovik
