/*
 * Builds the Xray runtime page once and afterwards only updates its widgets from the holder's
 * state. Taps go either to a navigation action, whose page may cause a reload on return, or to the
 * holder, as with the LAN proxy switch. The resulting state changes come back through render(),
 * which first picks between spinner, retry view and sections and then fills the rows. The pinging
 * and downloading marks have a second source, the event bus, whose changes also call render().
 */
#include "pages/advanced/xray/runtime/xray_runtime_page.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/db/app_database.h"
#include "core/ffi/app_host_api.h"
#include "pages/advanced/advanced_page.h"
#include "pages/advanced/advanced_tab_visibility.h"
#include "pages/advanced/xray/runtime/runtime_status_rules.h"
#include "pages/advanced/xray/xray_page_parts.h"
#include "pages/shared/controls/row_busy_mark.h"
#include "pages/routes/page_services.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

// Builds a tappable row whose key becomes its object name. The row draws its own chevron only
// without a trailing widget, so a row with a busy mark or a switch has none unless that widget
// brings one.
SettingRow* navigationRow(const QString& key, const QString& title, std::function<void()> onTap,
                          QWidget* trailing = nullptr) {
  SettingRow::Options options;
  options.title = title;
  options.onTap = std::move(onTap);
  options.trailing = trailing;
  options.showChevron = trailing == nullptr;
  auto* row = new SettingRow(options);
  row->setObjectName(key);
  return row;
}

}  // namespace

// Collects borrowed pointers to the application's services. The advanced holder is left null here,
// which makes the controller create its own unless the caller fills it in.
XrayRuntimeController::Services xrayRuntimeServices(const PageServices& services) {
  XrayRuntimeController::Services s;
  s.coordinator = &services.coordinator();
  s.database = &services.database();
  s.preferences = &services.preferences();
  s.policyEditor = &services.policyEditor();
  // The getter is copied into the reader, so the reader does not depend on the services struct,
  // and the host is looked up only when the version is read. Without a host API the reader stays
  // empty.
  if (const ServiceGetter<AppHostApi> host = services.hostApi) {
    s.readVersion = [host] { return host().xrayVersion(); };
  }
  return s;
}

// The advanced holder is looked up through the parent, so the parent passed here decides whether
// the pane shares that holder or runs its own. The pane lies in a tab and hides its own bar.
QWidget* createXrayRuntimePane(const PageServices& services, XrayRuntimeActions actions, QWidget* parent) {
  AppEventBus* bus = services.bus ? &services.bus() : nullptr;
  XrayRuntimeController::Services runtime = xrayRuntimeServices(services);
  runtime.advanced = AdvancedPage::offeredController(parent);
  return new XrayRuntimePage(std::move(runtime), std::move(actions), bus, false, parent);
}

QWidget* createXrayRuntimePane(const PageServices& services, QWidget* parent) {
  return createXrayRuntimePane(services, xrayRuntimeActions(), parent);
}

XrayRuntimePage::XrayRuntimePage(XrayRuntimeController::Services services, XrayRuntimeActions actions, AppEventBus* bus,
                                 bool appBar, QWidget* parent)
    : PageHost(parent), actions_(std::move(actions)), bus_(bus) {
  setObjectName(QStringLiteral("xray-runtime-page"));
  // The holder is made before the widgets but handed to the base at the end, because its advanced
  // holder is still needed below.
  auto made = std::make_unique<XrayRuntimeController>(std::move(services), ui());
  const AppLocalizations& texts = ui().texts();
  auto* body = new QWidget;
  auto* column = xrayColumn(body, 20);
  loading_ = new ButtonProgressIndicator(24);
  column->addWidget(loading_);
  unavailable_ = new QWidget;
  auto* unavailable = xrayColumn(unavailable_, 20);
  unavailableText_ = xrayText(texts.prototypeTemporarilyUnavailable(), TextToken::settingsRow, ColorRole::foreground);
  retry_ = xrayButton(texts.prototypeRetry(), QStringLiteral("xray-runtime-retry"), ButtonVariant::outline);
  // A retry calls load() with its default, so the spinner replaces this view until the read ends.
  connect(retry_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Load Xray runtime"), holder().load()); });
  unavailable->addWidget(unavailableText_);
  unavailable->addWidget(retry_);
  column->addWidget(unavailable_);
  sections_ = buildSections();
  column->addWidget(sections_);
  failure_ = xrayText(QString(), TextToken::supporting, ColorRole::destructive, true);
  failure_->setObjectName(QStringLiteral("xray-runtime-failure"));
  failure_->setContentsMargins(20, 20, 20, 20);
  column->addWidget(failure_);
  column->addStretch(1);
  auto* bar = new PageAppBar(QStringLiteral("Xray"));
  auto* frame = new XrayPageFrame(bar, body, 980);
  // The bar is created in both cases and only hidden inside a tab, so the frame is built the same
  // way.
  bar->setVisible(appBar);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
  // The bus flags are not part of the holder's state, so a change in them needs its own render.
  if (bus_) connect(bus_, &AppEventBus::stateChanged, this, [this] { render(); });
  // The uptime ticks only while the tab is on screen. The reporter may speak last as the page
  // goes, after the holder was handed on to close: it reaches the advanced holder directly.
  const QPointer<AdvancedController> advanced(made->advanced());
  new AdvancedTabVisibility(this, [advanced](bool visible) {
    if (advanced) advanced->setVisible(visible);
  });
  // Comes last because render() uses the widgets without null checks, so they must exist before
  // the holder starts driving the page.
  host(std::move(made));
}

// Runs one navigation action and waits until its page returns. An unset action makes the tap do
// nothing. When this page is no longer active on return, nothing further runs. The reload needs a
// result that converts to true, while the follow-up runs whatever the result was, after any
// reload.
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

// Creates the card's rows with empty values; renderRuntimeCard() fills them in from the state.
QWidget* XrayRuntimePage::buildRuntimeCard() {
  const AppLocalizations& texts = ui().texts();
  auto* card = new QWidget;
  auto* column = xrayColumn(card, 0);
  badge_ = xrayText(QString(), TextToken::badge, ColorRole::mutedForeground);
  setKitRole(badge_, KitRole::latencyPill);
  badge_->setWordWrap(false);
  SettingRow::Options core{
      .title = QStringLiteral("Xray-core"), .subtitle = QString(), .trailing = badge_, .announceAsButton = false};
  coreRow_ = new SettingRow(core);
  coreRow_->setObjectName(QStringLiteral("xray-core-runtime"));
  column->addWidget(coreRow_);
  SettingRow::Options current{.title = texts.xrayCurrentConnection(), .subtitle = QString(), .announceAsButton = false};
  currentRow_ = new SettingRow(current);
  currentRow_->setObjectName(QStringLiteral("xray-current-connection"));
  column->addWidget(currentRow_);
  // The value is fixed left to right, so the digits of the uptime keep their order in a
  // right-to-left layout.
  SettingRow::Options uptime{.title = texts.prototypeUptime(),
                             .value = QString(),
                             .announceAsButton = false,
                             .valueTextDirection = Qt::LeftToRight};
  uptimeRow_ = new SettingRow(uptime);
  uptimeRow_->setObjectName(QStringLiteral("xray-uptime"));
  column->addWidget(uptimeRow_);
  return card;
}

// Creates the rows and groups them into sections. Handlers read the holder and the actions at the
// moment of the tap, so the rows need no rebuilding when the state changes.
QWidget* XrayRuntimePage::buildSections() {
  const AppLocalizations& texts = ui().texts();
  diagnosticsRow_ = navigationRow(QStringLiteral("xray-diagnostics"), texts.xrayDiagnostics(),
                                  [this] { open(QStringLiteral("Open diagnostics"), actions_.xrayDiagnostics); });
  // The log settings page has a holder of its own, so a true result is the sign for this one to
  // reread the configuration.
  logsRow_ = navigationRow(QStringLiteral("xray-logs"), texts.prototypeLogs(),
                           [this] { open(QStringLiteral("Open log settings"), actions_.xrayLogs, true); });
  // The parameters are taken at the tap and copied into the task, so the viewer shows the runtime
  // of that moment even if the state changes while it is open.
  configRow_ = navigationRow(QStringLiteral("xray-configuration"), texts.prototypeRecentXrayConfiguration(), [this] {
    const std::optional<ConfigFileViewerParams> params = holder().configParams(ui().texts());
    if (!params || !actions_.configFileViewer) return;
    auto viewer = actions_.configFileViewer;
    launch(QStringLiteral("Open configuration"),
           [this, viewer, params]() -> QCoro::Task<void> { co_await holder().guard(viewer(this, *params)); });
  });

  routingDataMark_ = new RowBusyMark;
  routingDataRow_ = navigationRow(
      QStringLiteral("xray-routing-data"), texts.prototypeRoutingData(),
      [this] { open(QStringLiteral("Open routing data"), actions_.routingData); }, routingDataMark_);
  dataUpdatesMark_ = new RowBusyMark;
  dataUpdatesRow_ = navigationRow(
      QStringLiteral("xray-data-updates"), texts.prototypeDataUpdates(),
      [this] { open(QStringLiteral("Open data updates"), actions_.autoUpdate); }, dataUpdatesMark_);
  speedMark_ = new RowBusyMark;
  speedRow_ = navigationRow(
      QStringLiteral("xray-speed-test"), texts.prototypeSpeedTest(),
      [this] {
        // The speed test page's result is not used; the ping settings are reread on each return,
        // which is enough to refresh the subtitle without a full load.
        open(QStringLiteral("Open speed test"), actions_.ping, false,
             [this] { return holder().refreshPingSettings(); });
      },
      speedMark_);
  dialingRow_ = navigationRow(QStringLiteral("xray-server-dialing"), texts.serverDialingTitle(),
                              [this] { open(QStringLiteral("Open server dialing"), actions_.serverDialing); });

  // The LAN row carries spinner, switch and chevron in one trailing widget. It needs its own
  // chevron because navigationRow() leaves out the standard one here.
  auto* trailing = new QWidget;
  auto* trailingRow = new QHBoxLayout(trailing);
  trailingRow->setContentsMargins(0, 0, 0, 0);
  trailingRow->setSpacing(8);
  lanSaving_ = new ButtonProgressIndicator(16);
  trailingRow->addWidget(lanSaving_);
  // The switch starts off and enabled as a placeholder; render() sets the real value and whether
  // it can be used.
  lanSwitch_ = new AppSwitch(false, true, [this](bool value) {
    launch(QStringLiteral("Switch LAN proxy"), holder().setLanProxyEnabled(value));
  });
  lanSwitch_->setObjectName(QStringLiteral("lan-proxy-switch"));
  lanSwitch_->setAccessibleName(texts.lanProxyTitle());
  trailingRow->addWidget(lanSwitch_);
  lanChevron_ = new KitGlyphView(KitGlyph::chevron, 18, &AppPalette::mutedForeground);
  trailingRow->addWidget(lanChevron_);
  // Tapping the row opens the LAN proxy page, while the switch inside it stores directly. On
  // return only the base configuration is reread, which is where the switch takes its value from.
  lanRow_ = navigationRow(
      QStringLiteral("xray-lan-proxy"), texts.lanProxyTitle(),
      [this] {
        if (!actions_.lanProxy) return;
        auto lanProxy = actions_.lanProxy;
        launch(QStringLiteral("Open LAN proxy"), [this, lanProxy]() -> QCoro::Task<void> {
          co_await holder().guard(lanProxy(this));
          if (holder().isPageActive()) co_await holder().refreshLanProxy();
        });
      },
      trailing);
  // Kept in a local variable because its subtitle is fixed and render() never touches it.
  auto* localApi = navigationRow(QStringLiteral("xray-local-api"), texts.localApiTitle(),
                                 [this] { open(QStringLiteral("Open local API"), actions_.localApi); });
  localApi->setSubtitle(texts.localApiSummary());
  auto* help = new PageHelpButton(texts.lanProxyTitle(), {texts.lanProxySecurityHint(), texts.lanProxyNextStartNotice(),
                                                          texts.lanProxyProtocolHint(), texts.lanProxyRawJsonNotice()});

  auto* sections = new QWidget;
  auto* column = xrayColumn(sections, 20);
  column->addWidget(new SettingSection({.title = texts.prototypeRuntimeStatus()}, {buildRuntimeCard()}));
  column->addWidget(
      new SettingSection({.title = texts.xrayChecksAndDiagnostics()}, {diagnosticsRow_, logsRow_, configRow_}));
  column->addWidget(new SettingSection({.title = texts.xrayConnectionResources()},
                                       {routingDataRow_, dataUpdatesRow_, speedRow_, dialingRow_}));
  column->addWidget(new SettingSection({.title = texts.xraySharingInterfaces(), .action = help}, {lanRow_, localApi}));
  return sections;
}

// Called from render() only after its check for a loaded configuration. The badge's text and color
// both follow the connection: settled results come first, then busy phases, and anything else is
// muted.
void XrayRuntimePage::renderRuntimeCard() {
  const XrayRuntimePageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  setKitText(badge_, holder().statusLabel(texts));
  if (s.connected()) {
    setColorRole(badge_, ColorRole::runningText);
  } else if (s.connection.failed()) {
    setColorRole(badge_, ColorRole::destructive);
  } else if (s.runtimeBusy()) {
    setColorRole(badge_, ColorRole::restartingText);
  } else {
    setColorRole(badge_, ColorRole::mutedForeground);
  }
  coreRow_->setSubtitle(s.xrayVersion);
  currentRow_->setSubtitle(currentConnectionText(texts, s.connection));
  // The row is shown only with a real value: connected with an uptime still at "—" hides it, and
  // so does any phase other than connected.
  const bool uptime = s.connected() && !s.uptime.isEmpty() && s.uptime != kUnknownValue;
  uptimeRow_->setVisible(uptime);
  if (uptime) uptimeRow_->setValue(s.uptime);
}

// Shows one of three views. Loading gives the spinner alone, no base after loading gives the retry
// view, and a base gives the sections. A failure text is added below the sections only when a base
// exists, so a failed save appears there while a failed first load leads to the retry view.
void XrayRuntimePage::render() {
  const XrayRuntimePageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  loading_->setVisible(s.loading);
  unavailable_->setVisible(!s.loading && !s.base);
  sections_->setVisible(!s.loading && s.base);
  failure_->setVisible(!s.loading && s.base && s.failed);
  // The rows are hidden at this point, so their old contents can stay until a configuration
  // arrives.
  if (s.loading || !s.base) return;
  const bool pinging = bus_ && bus_->state().pinging;
  const bool downloading = bus_ && bus_->state().downloading;

  renderRuntimeCard();
  diagnosticsRow_->setSubtitle(s.connection.failed() ? texts.prototypeConnectionFailed() : texts.xrayDiagnosticsHint());
  logsRow_->setVisible(!s.systemExtension);
  logsRow_->setSubtitle(s.logsEnabled() ? texts.xrayLogsEnabled() : texts.xrayLogsDisabled());
  // Blocked during a save, so the log settings page is not opened while the stored policy is being
  // changed.
  logsRow_->setRowEnabled(!s.busy());
  configRow_->setSubtitle(s.runtime ? texts.prototypeReadOnlyRuntimeConfiguration()
                                    : texts.xrayNoRuntimeConfiguration());
  // Matches configParams(), which has nothing to show without a runtime. The row stays usable
  // after a disconnect as long as the holder keeps the last one.
  configRow_->setRowEnabled(s.runtime.has_value());
  // One downloading flag drives both marks, so routing data and data updates appear busy together.
  routingDataMark_->setBusy(downloading);
  dataUpdatesMark_->setBusy(downloading);
  speedRow_->setSubtitle(holder().speedSummary(texts));
  speedMark_->setBusy(pinging);
  dialingRow_->setRowEnabled(!s.busy());

  // The spinner takes the switch's place while its change is being stored.
  lanSaving_->setVisible(s.lanProxySaving);
  lanSwitch_->setVisible(!s.lanProxySaving);
  // The value is shown from the stored base, so a change that was not saved falls back to the
  // earlier position. The switch is disabled under the same conditions in which
  // setLanProxyEnabled() would return without doing anything.
  lanSwitch_->showValue(s.lanProxyEnabled(), !s.busy() && !s.runtimeBusy());
  lanChevron_->setMirrored(layoutDirection() == Qt::RightToLeft);
  // Unlike the switch, the row stays enabled while the connection is changing phase, because
  // opening the page stores nothing by itself.
  lanRow_->setRowEnabled(!s.busy());

  // The text is set only for a failure; otherwise the label is hidden and its old text does not
  // matter.
  if (s.failed) setKitText(failure_, appFailureMessage(texts, s.failure));
}

}  // namespace tovik
