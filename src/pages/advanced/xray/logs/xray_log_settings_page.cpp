/*
 * Builds the log settings form once and then shows each controller state in it. Controls pass
 * edits to the controller, and render() decides from its state what is visible, enabled or busy.
 * While loading there is just the indicator, under a system extension just a notice, and a
 * finished load without a base offers retry in place of the editor. A save that leaves nothing
 * dirty or failed closes the page.
 */
#include "pages/advanced/xray/logs/xray_log_settings_page.h"

#include <QVBoxLayout>

#include "pages/advanced/xray/xray_page_parts.h"
#include "pages/shared/widgets/form_switch_row.h"
#include "pages/shared/widgets/form_field.h"
#include "pages/shared/widgets/form_actions.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

XrayLogSettingsPage::XrayLogSettingsPage(XrayRuntimeController::Services services, OpenLog openLog, QWidget* parent)
    : PageHost(parent), openLog_(std::move(openLog)) {
  setObjectName(QStringLiteral("xray-log-settings-page"));
  auto made = std::make_unique<XrayRuntimeController>(std::move(services), ui());
  const AppLocalizations& texts = ui().texts();
  auto* body = new QWidget;
  auto* bodyColumn = xrayColumn(body, 20);
  loading_ = new ButtonProgressIndicator(24);
  bodyColumn->addWidget(loading_);
  unavailable_ = xrayText(texts.logsUnavailableSystemExtension(), TextToken::settingsRow, ColorRole::foreground);
  bodyColumn->addWidget(unavailable_);

  // The key is copied into a std::string that the returned callback owns, so the callback does not
  // depend on the pointer passed in.
  const auto setter = [this](const char* key) -> std::function<void(bool)> {
    const std::string name = key;
    return [this, name](bool value) { holder().setLog(name, value); };
  };
  record_ = new FormSwitchRow({QStringLiteral("xray-record-logs"), QStringLiteral("xray-record-logs-switch")},
                              texts.prototypeRecordXrayLogs(), texts.xrayRecordLogsHint(), setter("enabled"), 0);
  // Starts without a value; render() puts the state's level in. The first string of each pair is
  // what setLevel() receives, the second is the label.
  level_ = new SettingSelect(QVariant(),
                             {{QStringLiteral("error"), texts.prototypeErrorsOnly()},
                              {QStringLiteral("warning"), texts.prototypeWarning()},
                              {QStringLiteral("info"), QStringLiteral("Info")},
                              {QStringLiteral("debug"), QStringLiteral("Debug")}},
                             [this](const QVariant& v) { holder().setLevel(v.toString()); });
  level_->setObjectName(QStringLiteral("xray-log-level"));
  levelField_ = labeledFormField(texts.prototypeErrorLogLevel(), level_, QStringLiteral("xray-log-level-field"));
  recordDns_ = new FormSwitchRow({QStringLiteral("xray-record-dns"), QStringLiteral("xray-record-dns-switch")},
                                 texts.prototypeRecordDnsQueries(), texts.xrayRecordDnsHint(), setter("recordDns"), 0);
  maskIp_ = new FormSwitchRow({QStringLiteral("xray-mask-ip"), QStringLiteral("xray-mask-ip-switch")},
                              texts.prototypeHideLogIpAddresses(), texts.xrayMaskLogIpHint(), setter("maskIp"), 0);
  // True makes the access log row and false the error log row; the captured flag later picks the
  // same file in openLog().
  for (const bool access : {true, false}) {
    SettingRow::Options row{.title = access ? texts.prototypeAccessLog() : texts.prototypeErrorLog(),
                            .onTap = [this, access] { this->openLog(access); },
                            .showChevron = true};
    auto* shown = new SettingRow(row);
    shown->setObjectName(access ? QStringLiteral("xray-logs-access") : QStringLiteral("xray-logs-error"));
    (access ? accessLog_ : errorLog_) = shown;
  }
  restore_ = xrayButton(texts.prototypeRestoreDefaults(), QStringLiteral("xray-logs-restore"), ButtonVariant::text);
  connect(restore_, &QPushButton::clicked, this, [this] {
    holder().restoreDefaults();
    ui().toast(ui().texts().settingsDefaultsRestored());
  });
  editor_ = new QWidget;
  auto* editorColumn = xrayColumn(editor_, 20);
  editorColumn->addWidget(
      new SettingSection({.title = texts.xrayLogPreferences()}, {record_, levelField_, recordDns_, maskIp_}));
  editorColumn->addWidget(new SettingSection({.title = texts.xrayLogFiles()}, {accessLog_, errorLog_}));
  editorColumn->addWidget(restore_);
  bodyColumn->addWidget(editor_);
  failure_ = xrayText(QString(), TextToken::supporting, ColorRole::destructive, true);
  bodyColumn->addWidget(failure_);
  retry_ = xrayButton(texts.prototypeRetry(), QStringLiteral("xray-logs-retry"), ButtonVariant::outline);
  connect(retry_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Load log settings"), holder().load()); });
  bodyColumn->addWidget(retry_);
  bodyColumn->addStretch(1);
  auto* help = new PageHelpButton(texts.prototypeLogs(), {texts.prototypeManagedLogNotice()});
  const FormActions actions =
      makeFormActions(QStringLiteral("xray-logs-cancel"), QStringLiteral("xray-logs-save"), texts.prototypeSave());
  cancel_ = actions.cancel;
  save_ = actions.save;
  actionBar_ = new PageActionBar({cancel_, save_});
  appBar_ = new PageAppBar(texts.prototypeLogs(), {help});
  auto* frame = new XrayPageFrame(appBar_, body, 980, actionBar_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
  connect(cancel_, &QPushButton::clicked, this, [this] { ui().pop(); });
  connect(save_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Save log settings"), saveAndClose()); });
  // Comes last: render() uses the widget pointers without null checks, so they must all exist
  // before the controller is hosted and its state can be shown.
  host(std::move(made));
}

QCoro::Task<void> XrayLogSettingsPage::saveAndClose() {
  // A close ends the save's wait with a cancellation, so nothing below runs on a gone page.
  co_await holder().save();
  const XrayRuntimePageState& s = holder().state();
  // A save that failed or left edits unstored keeps the page open with those edits; the pop is
  // also skipped when this page is no longer active or current.
  if (holder().isPageActive() && !s.dirty() && !s.failed && ui().isCurrent()) ui().pop(QVariant(true));
}

void XrayLogSettingsPage::openLog(bool access) {
  const std::optional<LogFileViewerParams> params = holder().logParams(ui().texts(), access);
  // logParams() may have no file to offer, and the opener may be an empty function, which would
  // throw when called; in both cases a tap does nothing.
  if (params && openLog_) launch(QStringLiteral("Open log"), openLog_(this, *params));
}

void XrayLogSettingsPage::render() {
  const XrayRuntimePageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  // Editing needs a finished load, a base and no system extension; for example, a finished load
  // with no base hides the editor and the action bar but shows retry.
  const bool editable = !s.loading && s.base && !s.systemExtension;
  actionBar_->setVisible(editable);
  // While a save runs the page cannot be left: its question and its result belong to it.
  appBar_->setBackBlocked(s.busy());
  cancel_->setEnabled(!s.busy());
  save_->setLabel(s.connected() ? texts.prototypeSaveAndReconnect() : texts.prototypeSave());
  // Stricter than Cancel: a busy runtime blocks saving, though the page may still be left.
  save_->setEnabled(!s.busy() && !s.runtimeBusy());
  save_->setBusy(s.saving);
  loading_->setVisible(s.loading);
  unavailable_->setVisible(!s.loading && s.systemExtension);
  const bool shown = !s.loading && !s.systemExtension;
  editor_->setVisible(shown && editable);
  // A failure can appear beneath a usable editor: with a base present, failed shows this text
  // while retry stays hidden.
  failure_->setVisible(shown && s.failed);
  retry_->setVisible(shown && !s.base);
  if (!shown) return;
  if (s.failed) setKitText(failure_, appFailureMessage(texts, s.failure));
  // The controls below are hidden in this state, so their values can stay stale until a later
  // render shows them.
  if (!editable) return;
  const bool busy = s.busy();
  // The record switch stays visible with logging off, since it is the way to turn logging back on;
  // the preferences that depend on it are hidden.
  record_->showValue(s.logsEnabled(), !busy);
  levelField_->setVisible(s.logsEnabled());
  recordDns_->setVisible(s.logsEnabled());
  maskIp_->setVisible(s.logsEnabled());
  level_->showValue(s.level(), !busy);
  recordDns_->showValue(s.recordDns(), !busy);
  maskIp_->showValue(s.maskIp(), !busy);
  // Same query as openLog(), so a row is enabled exactly when it has parameters to open.
  accessLog_->setRowEnabled(holder().logParams(texts, true).has_value());
  errorLog_->setRowEnabled(holder().logParams(texts, false).has_value());
  restore_->setEnabled(!busy);
}

}  // namespace tovik
