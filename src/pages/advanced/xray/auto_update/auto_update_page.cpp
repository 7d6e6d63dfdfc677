#include "pages/advanced/xray/auto_update/auto_update_page.h"

#include <QVBoxLayout>

#include "pages/advanced/xray/xray_page_parts.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/rows/settings_rows.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

std::vector<std::pair<QVariant, QString>> intervalChoices(const AppLocalizations& texts) {
  return {{int(AutoUpdateInterval::oneDay), texts.prototypeEveryDay()},
          {int(AutoUpdateInterval::threeDays), texts.prototypeEveryThreeDays()},
          {int(AutoUpdateInterval::oneWeek), texts.prototypeEveryWeek()}};
}

}  // namespace

AutoUpdatePage::AutoUpdatePage(PreferencesKey& preferences, QWidget* parent) : PageHost(parent) {
  setObjectName(QStringLiteral("auto-update-page"));
  auto made = std::make_unique<AutoUpdateController>(preferences, ui());
  const AppLocalizations& texts = ui().texts();
  body_ = new RebuildColumn(20);
  auto* activity = new AppActivityIndicator(false, true);
  auto* help = new PageHelpButton(texts.prototypeDataUpdates(),
                                  {texts.prototypeSubscriptionUpdateGuard(), texts.prototypeGeodataUpdatesTogether(),
                                   texts.prototypeUpdateTimingNotice(), texts.prototypeDueUpdatesRetryNotice()});
  auto* cancel = xrayButton(texts.prototypeCancel(), QStringLiteral("auto-update-cancel"), ButtonVariant::outline);
  save_ = xrayButton(texts.prototypeSave(), QStringLiteral("auto-update-save"));
  auto* frame = new XrayPageFrame(new PageAppBar(texts.prototypeAutomaticUpdates(), {activity, help}), body_, 980,
                                  new PageActionBar({cancel, save_}));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
  connect(save_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Save automatic updates"), holder().save()); });
  connect(cancel, &QPushButton::clicked, this, [this] { ui().pop(); });
  host(std::move(made));
}

void AutoUpdatePage::render() {
  const AutoUpdatePageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  save_->setEnabled(s.loaded && !s.saving);
  if (s.loading) {
    body_->replace({new ButtonProgressIndicator(24)});
    return;
  }
  if (!s.loaded) {
    auto* retry = xrayButton(texts.prototypeRetry(), QStringLiteral("auto-update-retry"), ButtonVariant::outline);
    connect(retry, &QPushButton::clicked, this,
            [this] { launch(QStringLiteral("Load automatic updates"), holder().load()); });
    body_->replace(
        {xrayText(texts.prototypeTemporarilyUnavailable(), TextToken::settingsRow, ColorRole::foreground), retry});
    return;
  }
  const AutoUpdateState& a = s.autoUpdateState;
  const bool editable = !s.saving;
  std::function<void(bool)> onSubscriptions, onGeoData;
  if (editable) {
    onSubscriptions = [this](bool value) { holder().updateSubscriptionEnabled(value); };
    onGeoData = [this](bool value) { holder().updateGeoDataEnable(value); };
  }
  std::function<void(QVariant)> onSubscriptionInterval, onGeoDataInterval;
  if (editable && a.subscriptionEnabled) {
    onSubscriptionInterval = [this](const QVariant& v) {
      holder().updateSubscriptionInterval(AutoUpdateInterval(v.toInt()));
    };
  }
  if (editable && a.geoDataEnabled) {
    onGeoDataInterval = [this](const QVariant& v) { holder().updateGeoDataInterval(AutoUpdateInterval(v.toInt())); };
  }
  auto* subscriptionSelect =
      new SettingSelect(int(a.subscriptionInterval), intervalChoices(texts), onSubscriptionInterval);
  subscriptionSelect->setObjectName(QStringLiteral("subscription-update-interval"));
  subscriptionSelect->setEnabled(bool(onSubscriptionInterval));
  auto* geoSelect = new SettingSelect(int(a.geoDataInterval), intervalChoices(texts), onGeoDataInterval);
  geoSelect->setObjectName(QStringLiteral("geodata-update-interval"));
  geoSelect->setEnabled(bool(onGeoDataInterval));
  auto* fields = new QWidget;
  auto* column = new QVBoxLayout(fields);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(xrayToggleField(QStringLiteral("subscription-auto-update"),
                                    texts.xrayAutomaticSubscriptionUpdates(), std::nullopt, a.subscriptionEnabled,
                                    onSubscriptions));
  column->addSpacing(16);
  column->addWidget(xrayLabeledField(texts.xraySubscriptionUpdateInterval(), subscriptionSelect,
                                     QStringLiteral("subscription-update-interval-field")));
  column->addSpacing(24);
  column->addWidget(xrayToggleField(QStringLiteral("geodata-auto-update"), texts.xrayAutomaticGeodataUpdates(),
                                    std::nullopt, a.geoDataEnabled, onGeoData));
  column->addSpacing(16);
  column->addWidget(
      xrayLabeledField(texts.xrayGeodataUpdateInterval(), geoSelect, QStringLiteral("geodata-update-interval-field")));
  QList<QWidget*> children{new SettingSection({.title = texts.prototypeUpdateInterval()}, {fields})};
  if (s.failed)
    children << xrayText(appFailureMessage(texts, s.failure), TextToken::supporting, ColorRole::destructive, true);
  body_->replace(children);
}

}  // namespace tovik
