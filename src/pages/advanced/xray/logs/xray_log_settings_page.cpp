#include "pages/advanced/xray/logs/xray_log_settings_page.h"

#include <QVBoxLayout>

#include "pages/advanced/xray/xray_page_parts.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/rows/settings_rows.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

XrayLogSettingsPage::XrayLogSettingsPage(XrayRuntimeController::Services services, OpenLog openLog, QWidget* parent)
    : PageHost(parent), openLog_(std::move(openLog)) {
  setObjectName(QStringLiteral("xray-log-settings-page"));
  auto made = std::make_unique<XrayRuntimeController>(std::move(services), ui());
  const AppLocalizations& texts = ui().texts();
  body_ = new RebuildColumn(20);
  auto* help = new PageHelpButton(texts.prototypeLogs(), {texts.prototypeManagedLogNotice()});
  cancel_ = xrayButton(texts.prototypeCancel(), QStringLiteral("xray-logs-cancel"), ButtonVariant::outline);
  save_ = xrayButton(texts.prototypeSave(), QStringLiteral("xray-logs-save"));
  actionBar_ = new PageActionBar({cancel_, save_});
  auto* frame = new XrayPageFrame(new PageAppBar(texts.prototypeLogs(), {help}), body_, 980, actionBar_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
  connect(cancel_, &QPushButton::clicked, this, [this] { ui().pop(); });
  connect(save_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Save log settings"), saveAndClose()); });
  host(std::move(made));
}

QCoro::Task<void> XrayLogSettingsPage::saveAndClose() {
  co_await holder().save();
  const XrayRuntimePageState& s = holder().state();
  if (holder().isPageActive() && !s.dirty() && !s.failed && ui().isCurrent()) ui().pop(QVariant(true));
}

void XrayLogSettingsPage::render() {
  const XrayRuntimePageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  const bool editable = !s.loading && s.base && !s.systemExtension;
  actionBar_->setVisible(editable);
  cancel_->setEnabled(!s.busy());
  save_->setText(s.connected() ? texts.prototypeSaveAndReconnect() : texts.prototypeSave());
  save_->setAccessibleName(save_->text());
  save_->setEnabled(!s.busy() && !s.runtimeBusy());
  if (s.loading) {
    body_->replace({new ButtonProgressIndicator(24)});
    return;
  }
  if (s.systemExtension) {
    body_->replace({xrayText(texts.logsUnavailableSystemExtension(), TextToken::settingsRow, ColorRole::foreground)});
    return;
  }
  QList<QWidget*> children;
  if (editable) {
    const bool busy = s.busy();
    const auto setter = [this, busy](const char* key) -> std::function<void(bool)> {
      if (busy) return {};
      const std::string name = key;
      return [this, name](bool value) { holder().setLog(name, value); };
    };
    QList<QWidget*> preferences;
    preferences << xrayToggleField(QStringLiteral("xray-record-logs"), texts.prototypeRecordXrayLogs(),
                                   texts.xrayRecordLogsHint(), s.logsEnabled(), setter("enabled"));
    if (s.logsEnabled()) {
      std::function<void(QVariant)> onLevel;
      if (!busy) onLevel = [this](const QVariant& v) { holder().setLevel(v.toString()); };
      auto* level = new SettingSelect(s.level(),
                                      {{QStringLiteral("error"), texts.prototypeErrorsOnly()},
                                       {QStringLiteral("warning"), texts.prototypeWarning()},
                                       {QStringLiteral("info"), QStringLiteral("Info")},
                                       {QStringLiteral("debug"), QStringLiteral("Debug")}},
                                      onLevel);
      level->setObjectName(QStringLiteral("xray-log-level"));
      preferences << xrayLabeledField(texts.prototypeErrorLogLevel(), level, QStringLiteral("xray-log-level-field"));
      preferences << xrayToggleField(QStringLiteral("xray-record-dns"), texts.prototypeRecordDnsQueries(),
                                     texts.xrayRecordDnsHint(), s.recordDns(), setter("recordDns"));
      preferences << xrayToggleField(QStringLiteral("xray-mask-ip"), texts.prototypeHideLogIpAddresses(),
                                     texts.xrayMaskLogIpHint(), s.maskIp(), setter("maskIp"));
    }
    children << new SettingSection({.title = texts.xrayLogPreferences()}, preferences);
    QList<QWidget*> files;
    for (const bool access : {true, false}) {
      const std::optional<LogFileViewerParams> params = holder().logParams(texts, access);
      SettingRow::Options row{.title = access ? texts.prototypeAccessLog() : texts.prototypeErrorLog(),
                              .onTap =
                                  [this, params] {
                                    if (params && openLog_) launch(QStringLiteral("Open log"), openLog_(this, *params));
                                  },
                              .enabled = params.has_value(),
                              .showChevron = true};
      auto* shown = new SettingRow(row);
      shown->setObjectName(access ? QStringLiteral("xray-logs-access") : QStringLiteral("xray-logs-error"));
      files << shown;
    }
    children << new SettingSection({.title = texts.xrayLogFiles()}, files);
    auto* restore =
        xrayButton(texts.prototypeRestoreDefaults(), QStringLiteral("xray-logs-restore"), ButtonVariant::text);
    restore->setEnabled(!busy);
    connect(restore, &QPushButton::clicked, this, [this] {
      holder().restoreDefaults();
      ui().toast(ui().texts().settingsDefaultsRestored());
    });
    children << restore;
  }
  if (s.failed)
    children << xrayText(appFailureMessage(texts, s.failure), TextToken::supporting, ColorRole::destructive, true);
  if (!s.base) {
    auto* retry = xrayButton(texts.prototypeRetry(), QStringLiteral("xray-logs-retry"), ButtonVariant::outline);
    connect(retry, &QPushButton::clicked, this,
            [this] { launch(QStringLiteral("Load log settings"), holder().load()); });
    children << retry;
  }
  body_->replace(children);
}

}  // namespace tovik
