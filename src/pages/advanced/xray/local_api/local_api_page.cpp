/*
 * Builds the widgets of the local API page once and afterwards only adjusts them to the
 * controller's state. Input goes one way, from widget signals to the controller; results come back
 * through render(), which reads the whole state each time. The port field is the exception: it
 * keeps what the user types and is rewritten only when the state's serial number changes.
 */
#include "pages/advanced/xray/local_api/local_api_page.h"

#include <QHBoxLayout>
#include <QIntValidator>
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

namespace tovik {

// The controller is created first but handed over last. The handlers below call holder() only when
// they run, so they can be connected before that.
LocalApiPage::LocalApiPage(LocalApiService& service, LocalApiController::WriteClipboard writeClipboard, QWidget* parent)
    : PageHost(parent) {
  setObjectName(QStringLiteral("local-api-page"));
  auto made = std::make_unique<LocalApiController>(service, ui(), std::move(writeClipboard));
  const AppLocalizations& texts = ui().texts();

  toggle_ = new FormSwitchRow(
      {QStringLiteral("local-api-enabled"), QStringLiteral("local-api-enabled-switch")}, texts.localApiEnable(),
      texts.localApiAppRequired(), [this](bool value) { holder().setEnabled(value); }, 0);
  port_ = new QLineEdit;
  port_->setObjectName(QStringLiteral("local-api-port"));
  setKitPlaceholder(port_, QStringLiteral("18587"));
  // This only advises on-screen keyboards and does not stop other characters, so save() still has
  // to check the text.
  port_->setInputMethodHints(Qt::ImhDigitsOnly);
  // Port and endpoint keep their left-to-right order in right-to-left languages too.
  port_->setLayoutDirection(Qt::LeftToRight);
  status_ = xrayText(QString(), TextToken::badge, ColorRole::foreground);
  setKitRole(status_, KitRole::latencyPill);
  lastError_ = xrayText(QString(), TextToken::supporting, ColorRole::destructive, true);
  endpoint_ = xrayText(QString(), TextToken::rowValue, ColorRole::foreground, true);
  endpoint_->setObjectName(QStringLiteral("local-api-endpoint"));
  endpoint_->setLayoutDirection(Qt::LeftToRight);

  auto* statusRow = new QWidget;
  auto* statusLayout = new QHBoxLayout(statusRow);
  statusLayout->setContentsMargins(0, 8, 0, 8);
  statusLayout->addWidget(xrayText(texts.prototypeRuntimeStatus(), TextToken::settingsRow, ColorRole::foreground), 1);
  statusLayout->addWidget(status_);
  auto* endpointRow = new QWidget;
  auto* endpointLayout = new QHBoxLayout(endpointRow);
  endpointLayout->setContentsMargins(0, 8, 0, 8);
  endpointLayout->addWidget(xrayText(texts.localApiEndpoint(), TextToken::settingsRow, ColorRole::foreground), 1);
  endpointLayout->addWidget(endpoint_);

  auto* apiSection = new SettingSection(
      {.title = texts.localApiTitle()},
      {toggle_, labeledFormField(texts.localApiPort(), port_, QStringLiteral("local-api-port-field")), statusRow,
       lastError_, endpointRow});
  copy_ =
      newKitProgressButton(QStringLiteral("local-api-copy-token"), texts.localApiCopyToken(), ButtonVariant::outline);
  reset_ =
      newKitProgressButton(QStringLiteral("local-api-reset-token"), texts.localApiResetToken(), ButtonVariant::outline);
  auto* buttons = new QWidget;
  auto* buttonRow = new QHBoxLayout(buttons);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->addWidget(copy_);
  buttonRow->addWidget(reset_);
  buttonRow->addStretch(1);
  auto* tokenSection =
      new SettingSection({.title = texts.localApiToken(), .subtitle = texts.localApiTokenHint()}, {buttons});

  // Both sections share one parent so that render() can hide them together while there are no
  // settings to show.
  sections_ = new QWidget;
  auto* sectionColumn = new QVBoxLayout(sections_);
  sectionColumn->setContentsMargins(0, 0, 0, 0);
  sectionColumn->setSpacing(20);
  sectionColumn->addWidget(apiSection);
  sectionColumn->addWidget(tokenSection);
  loading_ = new ButtonProgressIndicator(24);
  retry_ = xrayButton(texts.prototypeRetry(), QStringLiteral("local-api-retry"), ButtonVariant::text);
  // Placed outside the sections, so the text of a failed first load is visible while they are
  // hidden.
  error_ = xrayText(QString(), TextToken::supporting, ColorRole::destructive, true);
  error_->setObjectName(QStringLiteral("local-api-error"));

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);
  column->addWidget(loading_, 0, Qt::AlignCenter);
  column->addWidget(sections_);
  column->addWidget(error_);
  column->addWidget(retry_, 0, Qt::AlignLeft);
  column->addStretch(1);

  const FormActions actions =
      makeFormActions(QStringLiteral("local-api-cancel"), QStringLiteral("local-api-save"), texts.prototypeSave());
  QPushButton* cancel = actions.cancel;
  save_ = actions.save;
  auto* frame = new XrayPageFrame(new PageAppBar(texts.localApiTitle()), body, 980, new PageActionBar({cancel, save_}));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);

  // textEdited reports only the user's typing. The setText() in render() does not emit it, so a
  // port written from the state is not sent back to the controller.
  connect(port_, &QLineEdit::textEdited, this, [this](const QString& text) { holder().setPortText(text); });
  connect(copy_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Copy token"), holder().copyToken()); });
  connect(reset_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Reset token"), holder().resetToken()); });
  connect(retry_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Load local API"), holder().load()); });
  connect(save_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Save local API"), holder().save()); });
  // Cancel has nothing to undo in the service, because the pending switch and port reach it only
  // through save().
  connect(cancel, &QPushButton::clicked, this, [this] { ui().pop(); });
  // By now every widget that render() writes to exists; keep this call after their creation.
  host(std::move(made));
}

// Three situations follow from the saved settings and the loading flag. During the first load only
// the indicator shows; if that load fails, saved is empty and loading is false, so the error and
// the retry button show; once settings are held, the sections stay, even during a later load.
void LocalApiPage::render() {
  const LocalApiPageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  const bool idle = s.idle();
  loading_->setVisible(s.loading && !s.saved);
  sections_->setVisible(s.saved.has_value());
  retry_->setVisible(!s.saved && !s.loading);
  // Any state change leads here, for example a flip of the switch. Without the serial check each
  // one would overwrite a half-typed port with the last saved one. The shown serial starts at -1
  // and the state's at 0, so the first pass sets the field as well.
  if (s.portFieldSerial != shownPortSerial_) {
    port_->setText(s.portField);
    shownPortSerial_ = s.portFieldSerial;
  }
  toggle_->showValue(s.enabled, idle);
  port_->setEnabled(!s.saving && !s.resetting && !s.copying);
  setKitText(status_, s.listening ? texts.localApiListening() : texts.localApiStopped());
  setColorRole(status_, s.listening ? ColorRole::runningText : ColorRole::mutedForeground);
  // This is the service's own last error and sits beside its status; error_ below belongs to the
  // page's latest action. Both can be visible at once.
  lastError_->setVisible(s.lastError.has_value());
  setKitText(lastError_, s.lastError.value_or(QString()));
  endpoint_->setText(s.saved ? QString::fromStdString(s.saved->endpoint()) : QString());
  const bool acting = s.saving || s.resetting || s.copying;
  // The same conditions as in copyToken(): with an empty token there is nothing to copy.
  copy_->setEnabled(!acting && s.saved && !s.saved->token.empty());
  copy_->setBusy(s.copying);
  reset_->setEnabled(!acting && s.saved);
  reset_->setBusy(s.resetting);
  error_->setVisible(s.error.has_value());
  setKitText(error_, s.error.value_or(QString()));
  // Save also waits for a running load, unlike the token buttons, which look only at the three
  // actions.
  save_->setEnabled(s.saved && idle);
  save_->setBusy(s.saving);
}

}  // namespace tovik
