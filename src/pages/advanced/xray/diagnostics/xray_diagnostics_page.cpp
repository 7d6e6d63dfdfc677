/*
 * Shows the state of the core held by XrayRuntimeController and offers ways to its logs, its
 * configuration and other pages. The constructor builds the widgets once and hands the controller
 * over last; render() then fills texts and switches visibility from the current state. Opening a
 * log or the configuration asks the controller for parameters at the moment of the tap and passes
 * them to a callback from XrayDiagnosticsActions, so the page does not itself know the viewers.
 * Page visibility is reported to the advanced controller, apart from the render path.
 */
#include "pages/advanced/xray/diagnostics/xray_diagnostics_page.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "pages/advanced/xray/runtime/runtime_status_rules.h"
#include "pages/advanced/xray/xray_page_parts.h"
#include "pages/main/page_visibility.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

// A label and its value on one line; the value label is named after the row's key.
QWidget* valueRow(const QString& key, const QString& label, bool leftToRight, QLabel*& value) {
  auto* row = new QWidget;
  row->setObjectName(key);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 8, 0, 8);
  layout->addWidget(xrayText(label, TextToken::settingsRow, ColorRole::mutedForeground), 1);
  value = xrayText(QString(), TextToken::rowValue, ColorRole::foreground, true);
  value->setObjectName(key + QStringLiteral("-value"));
  // Version and uptime keep their left-to-right order even when the interface language runs right
  // to left.
  if (leftToRight) value->setLayoutDirection(Qt::LeftToRight);
  layout->addWidget(value);
  return row;
}

// Makes a callout label whose text colour and frame both follow destructive. Labels made with an
// empty text get theirs from render(), which also decides which of them appear.
QLabel* alert(const QString& key, const QString& text, bool destructive) {
  auto* label =
      xrayText(text, TextToken::supporting, destructive ? ColorRole::destructive : ColorRole::foreground, true);
  label->setObjectName(key);
  setKitRole(label, destructive ? KitRole::errorCallout : KitRole::callout);
  label->setContentsMargins(14, 10, 14, 10);
  return label;
}

}  // namespace

XrayDiagnosticsPage::XrayDiagnosticsPage(XrayRuntimeController::Services services, XrayDiagnosticsActions actions,
                                         QWidget* parent)
    : PageHost(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("xray-diagnostics-page"));
  auto made = std::make_unique<XrayRuntimeController>(std::move(services), ui());
  const AppLocalizations& texts = ui().texts();
  auto* refreshSlot = new QWidget;
  auto* refreshLayout = new QHBoxLayout(refreshSlot);
  refreshLayout->setContentsMargins(0, 0, 0, 0);
  refresh_ = new QToolButton;
  refresh_->setObjectName(QStringLiteral("xray-refresh-status"));
  refresh_->setIcon(kitThemeIcon(KitGlyph::refresh, &AppPalette::iconForeground));
  setKitToolTip(refresh_, texts.xrayRefreshStatus());
  refresh_->setAccessibleName(texts.xrayRefreshStatus());
  refreshing_ = new ButtonProgressIndicator(16);
  refreshing_->setObjectName(QStringLiteral("xray-refresh-progress"));
  refreshing_->setAccessibleName(texts.xrayRefreshStatus());
  refreshLayout->addWidget(refresh_);
  refreshLayout->addWidget(refreshing_, 0, Qt::AlignCenter);

  auto* body = new QWidget;
  auto* column = xrayColumn(body, 20);
  column->addWidget(
      new SettingSection({.title = texts.prototypeRuntimeStatus()},
                         {valueRow(QStringLiteral("xray-core-status"), texts.prototypeXrayCore(), false, status_),
                          valueRow(QStringLiteral("xray-version"), texts.prototypeVersion(), true, version_),
                          valueRow(QStringLiteral("xray-uptime"), texts.prototypeUptime(), true, uptime_)}));
  connectionError_ = alert(QStringLiteral("xray-connection-error"), QString(), true);
  noError_ = alert(QStringLiteral("xray-no-connection-error"), texts.xrayNoConnectionError(), false);
  loadFailure_ = alert(QStringLiteral("xray-load-failure"), QString(), true);
  // Hidden from the start, so no alert shows before render() has a state to judge by.
  for (QLabel* shown : {connectionError_, noError_, loadFailure_}) {
    shown->hide();
    column->addWidget(shown);
  }

  noConfiguration_ = xrayText(texts.xrayNoRuntimeConfiguration(), TextToken::supporting, ColorRole::mutedForeground);
  noConfiguration_->setContentsMargins(12, 12, 12, 12);
  SettingRow::Options configuration{
      .title = texts.prototypeRecentXrayConfiguration(),
      .subtitle = texts.prototypeReadOnlyRuntimeConfiguration(),
      .onTap =
          [this] {
            // Asked for at the tap, not when the row is built, so the viewer gets what the
            // controller knows now; without parameters or a callback the tap does nothing.
            const std::optional<ConfigFileViewerParams> params = holder().configParams(ui().texts());
            if (!params || !actions_.openConfig) return;
            launch(QStringLiteral("Open configuration"), actions_.openConfig(this, *params));
          },
      .showChevron = true};
  configuration_ = new SettingRow(configuration);
  configuration_->setObjectName(QStringLiteral("xray-configuration"));
  column->addWidget(
      new SettingSection({.title = texts.prototypeRuntimeConfiguration()}, {noConfiguration_, configuration_}));

  QList<QWidget*> logs;
  // false comes first, so the error log row stands above the access log row; access is captured by
  // value, giving each row its own log.
  for (const bool access : {false, true}) {
    SettingRow::Options row{.title = access ? texts.prototypeAccessLog() : texts.prototypeErrorLog(),
                            .subtitle = access ? texts.prototypeAccessLogHint() : texts.prototypeErrorLogHint(),
                            .onTap = [this, access] { openLog(access); },
                            .showChevron = true};
    auto* shown = new SettingRow(row);
    shown->setObjectName(access ? QStringLiteral("xray-access-log") : QStringLiteral("xray-error-log"));
    (access ? accessLog_ : errorLog_) = shown;
    logs << shown;
  }
  logs_ = new SettingSection({.title = texts.prototypeLogs()}, logs);
  column->addWidget(logs_);

  auto* buttons = new QWidget;
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* servers = xrayButton(texts.prototypeServers(), QStringLiteral("xray-go-servers"), ButtonVariant::outline);
  auto* connectButton = xrayButton(texts.prototypeConnect(), QStringLiteral("xray-go-connect"));
  connect(servers, &QPushButton::clicked, this, [this] {
    // Calling an empty std::function throws std::bad_function_call, so an action left unset is
    // skipped.
    if (actions_.goServers) actions_.goServers(this);
  });
  connect(connectButton, &QPushButton::clicked, this, [this] {
    if (actions_.goConnect) actions_.goConnect(this);
  });
  row->addWidget(servers);
  row->addWidget(connectButton);
  row->addStretch(1);
  column->addWidget(buttons);
  column->addStretch(1);

  auto* frame = new XrayPageFrame(new PageAppBar(texts.xrayDiagnostics(), {refreshSlot}), body, 1120);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
  connect(refresh_, &QToolButton::clicked, this, [this] { launch(QStringLiteral("Refresh status"), holder().load()); });
  // The uptime ticks only while the page is seen; the reporter reaches the advanced holder
  // directly, as it may speak last after the page handed its holder on to close.
  const QPointer<AdvancedController> advanced(made->advanced());
  // The QPointer turns null when the advanced controller is destroyed, and a later report is then
  // dropped.
  new PageVisibility(this, [advanced](bool visible) {
    if (advanced) advanced->setVisible(visible);
  });
  // Comes last: it empties made, which is still needed above to reach advanced(), and render()
  // relies on all the widgets being there.
  host(std::move(made));
}

// Looks the parameters up afresh, with the same holder call that render() uses to enable the rows,
// so a log without parameters is not opened.
void XrayDiagnosticsPage::openLog(bool access) {
  const std::optional<LogFileViewerParams> params = holder().logParams(ui().texts(), access);
  if (params && actions_.openLog) launch(QStringLiteral("Open log"), actions_.openLog(this, *params));
}

void XrayDiagnosticsPage::render() {
  const XrayRuntimePageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  // The button and the progress indicator stand in for each other: one of them is visible at a
  // time, and the button cannot start a second refresh while one runs.
  refresh_->setEnabled(!s.loading);
  refresh_->setVisible(!s.loading);
  refreshing_->setVisible(s.loading);
  const bool failedView = s.connection.failed();
  setKitText(status_, holder().statusLabel(texts));
  setColorRole(status_, failedView ? ColorRole::destructive : ColorRole::foreground);
  version_->setText(s.xrayVersion);
  uptime_->setText(s.uptime);

  connectionError_->setVisible(failedView);
  if (failedView) {
    QString message;
    // The most specific source wins: a captured error first, then the native issue, whose title
    // falls back to the general text when it has none.
    if (s.connection.error) {
      message = appFailureMessage(texts, s.connection.error);
    } else if (s.connection.issue) {
      message = nativeOperationFailureTitle(texts, *s.connection.issue).value_or(texts.prototypeConnectionFailed());
    } else {
      message = texts.prototypeConnectionFailed();
    }
    setKitText(connectionError_, texts.prototypeConnectionFailed() + u'\n' + message);
  }
  // Saying there is no error needs a finished, successful load: during a load or after a failed
  // one, the connection state held here may be out of date.
  noError_->setVisible(!failedView && !s.loading && !s.failed);
  // Independent of the connection alert: a failed load and a failed connection can both show at
  // once.
  loadFailure_->setVisible(s.failed);
  if (s.failed) setKitText(loadFailure_, appFailureMessage(texts, s.failure));

  noConfiguration_->setVisible(!s.runtime);
  configuration_->setVisible(s.runtime.has_value());

  // The logs stay hidden under a system extension, and also during each load, so otherwise the
  // section returns once loading ends.
  logs_->setVisible(!s.systemExtension && !s.loading);
  errorLog_->setRowEnabled(holder().logParams(texts, false).has_value());
  accessLog_->setRowEnabled(holder().logParams(texts, true).has_value());
}

}  // namespace tovik
