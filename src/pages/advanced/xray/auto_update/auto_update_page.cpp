/*
 * Builds the automatic updates form once and then shows each controller state in it. Input goes
 * one way: a switch or interval choice calls the controller, which changes its state, and render()
 * puts that state back into the controls. Three views share the body and render() shows one at a
 * time: progress while loading, a retry view when no settings could be loaded, and the form, with
 * a failure text under it when needed. Save runs the controller's save(), and Cancel closes the
 * page without storing the edits.
 */
#include "pages/advanced/xray/auto_update/auto_update_page.h"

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
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

// Each choice carries the enum's integer. The selects' callbacks turn it back with
// AutoUpdateInterval(v.toInt()), and render() selects by the same integer, so all of them must
// keep using this form.
std::vector<std::pair<QVariant, QString>> intervalChoices(const AppLocalizations& texts) {
  return {{int(AutoUpdateInterval::oneDay), texts.prototypeEveryDay()},
          {int(AutoUpdateInterval::threeDays), texts.prototypeEveryThreeDays()},
          {int(AutoUpdateInterval::oneWeek), texts.prototypeEveryWeek()}};
}

}  // namespace

AutoUpdatePage::AutoUpdatePage(PreferencesKey& preferences, QWidget* parent) : PageHost(parent) {
  setObjectName(QStringLiteral("auto-update-page"));
  // Made first but handed to host() only at the end, because render() dereferences the controls
  // built in between.
  auto made = std::make_unique<AutoUpdateController>(preferences, ui());
  const AppLocalizations& texts = ui().texts();
  auto* body = new QWidget;
  auto* bodyColumn = xrayColumn(body, 20);
  loading_ = new ButtonProgressIndicator(24);
  bodyColumn->addWidget(loading_);
  unavailable_ = new QWidget;
  auto* unavailable = xrayColumn(unavailable_, 20);
  unavailable->addWidget(
      xrayText(texts.prototypeTemporarilyUnavailable(), TextToken::settingsRow, ColorRole::foreground));
  auto* retry = xrayButton(texts.prototypeRetry(), QStringLiteral("auto-update-retry"), ButtonVariant::outline);
  // Runs the same load() as the controller's constructor; on success loaded turns true and the
  // form replaces this view.
  connect(retry, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Load automatic updates"), holder().load()); });
  unavailable->addWidget(retry);
  bodyColumn->addWidget(unavailable_);
  subscriptions_ = new FormSwitchRow(
      {QStringLiteral("subscription-auto-update"), QStringLiteral("subscription-auto-update-switch")},
      texts.xrayAutomaticSubscriptionUpdates(), std::nullopt,
      [this](bool value) { holder().updateSubscriptionEnabled(value); }, 0);
  // Starts with an empty value; render() shows the stored interval once the settings are loaded.
  subscriptionInterval_ = new SettingSelect(QVariant(), intervalChoices(texts), [this](const QVariant& v) {
    holder().updateSubscriptionInterval(AutoUpdateInterval(v.toInt()));
  });
  subscriptionInterval_->setObjectName(QStringLiteral("subscription-update-interval"));
  geoData_ = new FormSwitchRow(
      {QStringLiteral("geodata-auto-update"), QStringLiteral("geodata-auto-update-switch")},
      texts.xrayAutomaticGeodataUpdates(), std::nullopt, [this](bool value) { holder().updateGeoDataEnable(value); },
      0);
  geoDataInterval_ = new SettingSelect(QVariant(), intervalChoices(texts), [this](const QVariant& v) {
    holder().updateGeoDataInterval(AutoUpdateInterval(v.toInt()));
  });
  geoDataInterval_->setObjectName(QStringLiteral("geodata-update-interval"));
  auto* fields = new QWidget;
  auto* column = xrayColumn(fields, 0);
  column->addWidget(subscriptions_);
  column->addSpacing(16);
  column->addWidget(labeledFormField(texts.xraySubscriptionUpdateInterval(), subscriptionInterval_,
                                     QStringLiteral("subscription-update-interval-field")));
  column->addSpacing(24);
  column->addWidget(geoData_);
  column->addSpacing(16);
  column->addWidget(labeledFormField(texts.xrayGeodataUpdateInterval(), geoDataInterval_,
                                     QStringLiteral("geodata-update-interval-field")));
  section_ = new SettingSection({.title = texts.prototypeUpdateInterval()}, {fields});
  bodyColumn->addWidget(section_);
  failure_ = xrayText(QString(), TextToken::supporting, ColorRole::destructive, true);
  bodyColumn->addWidget(failure_);
  bodyColumn->addStretch(1);
  auto* activity = new AppActivityIndicator(false, true);
  auto* help = new PageHelpButton(texts.prototypeDataUpdates(),
                                  {texts.prototypeSubscriptionUpdateGuard(), texts.prototypeGeodataUpdatesTogether(),
                                   texts.prototypeUpdateTimingNotice(), texts.prototypeDueUpdatesRetryNotice()});
  const FormActions actions =
      makeFormActions(QStringLiteral("auto-update-cancel"), QStringLiteral("auto-update-save"), texts.prototypeSave());
  QPushButton* cancel = actions.cancel;
  save_ = actions.save;
  auto* frame = new XrayPageFrame(new PageAppBar(texts.prototypeAutomaticUpdates(), {activity, help}), body, 980,
                                  new PageActionBar({cancel, save_}));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
  connect(save_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Save automatic updates"), holder().save()); });
  // Edits live only in the controller's state, so leaving without save() discards them.
  connect(cancel, &QPushButton::clicked, this, [this] { ui().pop(); });
  host(std::move(made));
}

void AutoUpdatePage::render() {
  const AutoUpdatePageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  // Save is off in the same cases in which save() returns at once: nothing loaded, or a write
  // already running.
  save_->setEnabled(s.loaded && !s.saving);
  save_->setBusy(s.saving);
  loading_->setVisible(s.loading);
  // After a failed first load, loading and loaded are both false, so only the retry view shows.
  // After a failed save loaded is still true, so the form stays with its edits and failure_
  // appears below it.
  unavailable_->setVisible(!s.loading && !s.loaded);
  section_->setVisible(!s.loading && s.loaded);
  failure_->setVisible(!s.loading && s.loaded && s.failed);
  // While loading, or without loaded settings, the form is hidden, so its controls need no values.
  if (s.loading || !s.loaded) return;
  const AutoUpdateState& a = s.autoUpdateState;
  const bool editable = !s.saving;
  subscriptions_->showValue(a.subscriptionEnabled, editable);
  // An interval can be changed only while its own switch is on; with the switch off it still shows
  // the kept value, which save() stores along with the rest.
  subscriptionInterval_->showValue(int(a.subscriptionInterval), editable && a.subscriptionEnabled);
  geoData_->showValue(a.geoDataEnabled, editable);
  geoDataInterval_->showValue(int(a.geoDataInterval), editable && a.geoDataEnabled);
  if (s.failed) setKitText(failure_, appFailureMessage(texts, s.failure));
}

}  // namespace tovik
