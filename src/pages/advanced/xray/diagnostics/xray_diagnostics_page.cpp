#include "pages/advanced/xray/diagnostics/xray_diagnostics_page.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "pages/advanced/xray/runtime/runtime_status_rules.h"
#include "pages/advanced/xray/xray_page_parts.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/rows/settings_rows.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

QWidget* valueRow(const QString& key, const QString& label, const QString& value, ColorRole role, bool leftToRight) {
  auto* row = new QWidget;
  row->setObjectName(key);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 8, 0, 8);
  layout->addWidget(xrayText(label, TextToken::settingsRow, ColorRole::mutedForeground), 1);
  auto* shown = xrayText(value, TextToken::rowValue, role, true);
  shown->setObjectName(key + QStringLiteral("-value"));
  if (leftToRight) shown->setLayoutDirection(Qt::LeftToRight);
  layout->addWidget(shown);
  return row;
}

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
  refresh_ = new QToolButton;
  refresh_->setObjectName(QStringLiteral("xray-refresh-status"));
  refresh_->setText(QStringLiteral("\u21bb"));
  refresh_->setToolTip(texts.xrayRefreshStatus());
  refresh_->setAccessibleName(texts.xrayRefreshStatus());
  body_ = new RebuildColumn(20);
  auto* frame = new XrayPageFrame(new PageAppBar(texts.xrayDiagnostics(), {refresh_}), body_, 1120);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
  connect(refresh_, &QToolButton::clicked, this, [this] { launch(QStringLiteral("Refresh status"), holder().load()); });
  host(std::move(made));
}

void XrayDiagnosticsPage::showEvent(QShowEvent* event) {
  PageHost::showEvent(event);
  holder().status().setVisible(true);
}

void XrayDiagnosticsPage::hideEvent(QHideEvent* event) {
  PageHost::hideEvent(event);
  holder().status().setVisible(false);
}

void XrayDiagnosticsPage::render() {
  const XrayRuntimePageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  refresh_->setEnabled(!s.loading);
  const bool failedView = s.connection.failed();
  QList<QWidget*> children;
  children << new SettingSection(
      {.title = texts.prototypeRuntimeStatus()},
      {valueRow(QStringLiteral("xray-core-status"), texts.prototypeXrayCore(), holder().statusLabel(texts),
                failedView ? ColorRole::destructive : ColorRole::foreground, false),
       valueRow(QStringLiteral("xray-version"), texts.prototypeVersion(), s.xrayVersion, ColorRole::foreground, true),
       valueRow(QStringLiteral("xray-uptime"), texts.prototypeUptime(), s.uptime, ColorRole::foreground, true)});
  if (failedView) {
    QString message;
    if (s.connection.error) {
      message = appFailureMessage(texts, s.connection.error);
    } else if (s.connection.issue) {
      message = nativeOperationFailureTitle(texts, *s.connection.issue).value_or(texts.prototypeConnectionFailed());
    } else {
      message = texts.prototypeConnectionFailed();
    }
    children << alert(QStringLiteral("xray-connection-error"), texts.prototypeConnectionFailed() + u'\n' + message,
                      true);
  } else if (!s.loading && !s.failed) {
    children << alert(QStringLiteral("xray-no-connection-error"), texts.xrayNoConnectionError(), false);
  }
  if (s.failed) children << alert(QStringLiteral("xray-load-failure"), appFailureMessage(texts, s.failure), true);

  QWidget* configuration;
  if (!s.runtime) {
    auto* none = xrayText(texts.xrayNoRuntimeConfiguration(), TextToken::supporting, ColorRole::mutedForeground);
    none->setContentsMargins(12, 12, 12, 12);
    configuration = none;
  } else {
    SettingRow::Options row{.title = texts.prototypeRecentXrayConfiguration(),
                            .subtitle = texts.prototypeReadOnlyRuntimeConfiguration(),
                            .onTap =
                                [this] {
                                  const std::optional<ConfigFileViewerParams> params =
                                      holder().configParams(ui().texts());
                                  if (!params || !actions_.openConfig) return;
                                  launch(QStringLiteral("Open configuration"), actions_.openConfig(this, *params));
                                },
                            .showChevron = true};
    configuration = new SettingRow(row);
    configuration->setObjectName(QStringLiteral("xray-configuration"));
  }
  children << new SettingSection({.title = texts.prototypeRuntimeConfiguration()}, {configuration});

  if (!s.systemExtension && !s.loading) {
    QList<QWidget*> logs;
    for (const bool access : {false, true}) {
      const std::optional<LogFileViewerParams> params = holder().logParams(texts, access);
      SettingRow::Options row{.title = access ? texts.prototypeAccessLog() : texts.prototypeErrorLog(),
                              .subtitle = access ? texts.prototypeAccessLogHint() : texts.prototypeErrorLogHint(),
                              .onTap =
                                  [this, params] {
                                    if (params && actions_.openLog)
                                      launch(QStringLiteral("Open log"), actions_.openLog(this, *params));
                                  },
                              .enabled = params.has_value(),
                              .showChevron = true};
      auto* shown = new SettingRow(row);
      shown->setObjectName(access ? QStringLiteral("xray-access-log") : QStringLiteral("xray-error-log"));
      logs << shown;
    }
    children << new SettingSection({.title = texts.prototypeLogs()}, logs);
  }

  auto* buttons = new QWidget;
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* servers = xrayButton(texts.prototypeServers(), QStringLiteral("xray-go-servers"), ButtonVariant::outline);
  auto* connectButton = xrayButton(texts.prototypeConnect(), QStringLiteral("xray-go-connect"));
  connect(servers, &QPushButton::clicked, this, [this] {
    if (actions_.goServers) actions_.goServers(this);
  });
  connect(connectButton, &QPushButton::clicked, this, [this] {
    if (actions_.goConnect) actions_.goConnect(this);
  });
  row->addWidget(servers);
  row->addWidget(connectButton);
  row->addStretch(1);
  children << buttons;
  body_->replace(children);
}

}  // namespace tovik
