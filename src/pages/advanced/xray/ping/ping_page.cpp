/*
 * Builds the speed test form and shows the controller's state in it. The selects and the address
 * field report edits to the controller, and render() writes the resulting state back into the same
 * widgets. The first load shows an indicator, its failure an error with retry, and later failures
 * appear under the form. The address field is rewritten just when a load raises its serial, so
 * renders in between keep what the user is typing.
 */
#include "pages/advanced/xray/ping/ping_page.h"

#include <QTimer>
#include <QVBoxLayout>

#include "pages/advanced/xray/xray_page_parts.h"
#include "pages/shared/widgets/form_field.h"
#include "pages/shared/widgets/form_actions.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

PingPage::PingPage(PreferencesKey& preferences, AppEventBus& bus, QWidget* parent) : PageHost(parent) {
  setObjectName(QStringLiteral("ping-page"));
  auto made = std::make_unique<PingController>(preferences, bus, ui());
  const AppLocalizations& texts = ui().texts();

  std::vector<std::pair<QVariant, QString>> presets;
  // The identifier is the select's value for all three choices, since updateUrl() parses it back;
  // the presets also use it as their label.
  for (PingUrl url : {PingUrl::cloudflare, PingUrl::google, PingUrl::custom}) {
    presets.emplace_back(pingUrlIdentifier(url),
                         url == PingUrl::custom ? texts.prototypeCustom() : pingUrlIdentifier(url));
  }
  preset_ = new SettingSelect(QVariant(), presets, [this](const QVariant& value) {
    // Ignored while saving: save() has already copied the settings, so a change now would show a
    // choice that was not stored.
    if (!holder().state().saving) holder().updateUrl(value.toString());
  });
  preset_->setObjectName(QStringLiteral("ping-url-preset"));
  std::vector<std::pair<QVariant, QString>> timeouts;
  // Six whole-second choices, 3 to 8. The values are ints, which is why render() rounds the
  // state's double before showing it.
  for (int seconds = 3; seconds <= 8; ++seconds) timeouts.emplace_back(seconds, texts.prototypeSeconds(seconds));
  timeout_ = new SettingSelect(QVariant(), timeouts, [this](const QVariant& value) {
    if (!holder().state().saving) holder().updateTimeout(value.toInt());
  });
  timeout_->setObjectName(QStringLiteral("ping-timeout"));
  display_ = new SettingSelect(
      QVariant(), {{0, texts.latencyMilliseconds()}, {1, texts.latencySignalBars()}}, [this](const QVariant& value) {
        if (holder().state().saving) return;
        holder().updateLatencyDisplay(value.toInt() == 1 ? LatencyDisplay::signalBars : LatencyDisplay::milliseconds);
      });
  display_->setObjectName(QStringLiteral("latency-display"));
  auto* note = xrayText(texts.pingVpnAccuracyHint(), TextToken::supporting, ColorRole::mutedForeground);
  setKitRole(note, KitRole::callout);
  probe_ = xrayText(QString(), TextToken::rowValue, ColorRole::mutedForeground, true);
  // Addresses read left to right even when the interface language runs right to left.
  probe_->setLayoutDirection(Qt::LeftToRight);
  url_ = new QLineEdit;
  url_->setObjectName(QStringLiteral("ping-custom-url"));
  setKitPlaceholder(url_, QStringLiteral("https://www.example.com/generate_204"));
  url_->setInputMethodHints(Qt::ImhUrlCharactersOnly);
  url_->setLayoutDirection(Qt::LeftToRight);
  urlError_ = xrayText(texts.prototypeEnterHttpUrl(), TextToken::supporting, ColorRole::destructive);
  auto* customColumn = new QWidget;
  auto* customLayout = new QVBoxLayout(customColumn);
  customLayout->setContentsMargins(0, 0, 0, 0);
  customLayout->addWidget(url_);
  customLayout->addWidget(urlError_);
  customField_ = labeledFormField(texts.prototypeCustomUrl(), customColumn, QStringLiteral("ping-custom-url-field"));
  url_->setAccessibleName(texts.prototypeCustomUrl());
  auto* rest = new QWidget;
  auto* restColumn = new QVBoxLayout(rest);
  restColumn->setContentsMargins(0, 0, 0, 0);
  restColumn->setSpacing(16);
  restColumn->addWidget(labeledFormField(texts.prototypeTimeout(), timeout_, QStringLiteral("ping-timeout-field")));
  restColumn->addWidget(labeledFormField(texts.latencyDisplay(), display_, QStringLiteral("latency-display-field")));
  restColumn->addWidget(note);
  // The probe text and the custom field are both in the section; render() shows one of them,
  // depending on the preset.
  section_ =
      new SettingSection({.title = texts.xrayLatencyTitle()},
                         {labeledFormField(texts.prototypeSpeedTestUrl(), preset_, QStringLiteral("ping-url-field")),
                          probe_, customField_, rest});

  loading_ = new ButtonProgressIndicator(24);
  unavailable_ = new QWidget;
  auto* unavailableColumn = new QVBoxLayout(unavailable_);
  unavailableColumn->addWidget(
      xrayText(texts.prototypeTemporarilyUnavailable(), TextToken::settingsRow, ColorRole::foreground));
  unavailableError_ = xrayText(QString(), TextToken::supporting, ColorRole::destructive, true);
  unavailableColumn->addWidget(unavailableError_);
  auto* retry = xrayButton(texts.prototypeRetry(), QStringLiteral("ping-retry"), ButtonVariant::outline);
  unavailableColumn->addWidget(retry, 0, Qt::AlignLeft);
  error_ = xrayText(QString(), TextToken::supporting, ColorRole::destructive, true);
  error_->setAccessibleDescription(QStringLiteral("live"));

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);
  column->addWidget(loading_, 0, Qt::AlignCenter);
  column->addWidget(unavailable_);
  column->addWidget(section_);
  column->addWidget(error_);
  column->addStretch(1);

  activity_ = new AppActivityIndicator(true, false);
  auto* help = new PageHelpButton(texts.prototypeSpeedTest(),
                                  {texts.prototypeSpeedTestUrlHint(), texts.prototypeSpeedTestSavedNotice()});
  const FormActions actions =
      makeFormActions(QStringLiteral("ping-cancel"), QStringLiteral("ping-save"), texts.prototypeSave());
  QPushButton* cancel = actions.cancel;
  save_ = actions.save;
  auto* frame = new XrayPageFrame(new PageAppBar(texts.xrayLatencyTitle(), {activity_, help}), body, 980,
                                  new PageActionBar({cancel, save_}));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);

  // Also fires when render() changes the text; urlChanged() then returns early because the
  // controller already holds it.
  connect(url_, &QLineEdit::textChanged, this, [this](const QString& text) { holder().urlChanged(text); });
  connect(retry, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Load speed test"), holder().load()); });
  connect(save_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Save speed test"), holder().save()); });
  connect(cancel, &QPushButton::clicked, this, [this] { ui().pop(); });
  // Last, because render() uses the widgets without null checks and the callbacks above reach the
  // controller through holder().
  host(std::move(made));
}

void PingPage::render() {
  const PingPageState& s = holder().state();
  loading_->setVisible(s.loading && !s.loaded);
  unavailable_->setVisible(!s.loaded && !s.loading);
  setKitText(unavailableError_, s.error.value_or(QString()));
  section_->setVisible(s.loaded);
  // shownUrlSerial_ starts at -1, so the first render writes the field; after that, a render with
  // an unchanged serial leaves the text and cursor alone.
  if (s.urlFieldSerial != shownUrlSerial_) {
    url_->setText(s.urlField);
    shownUrlSerial_ = s.urlFieldSerial;
  }
  const bool editable = !s.saving;
  preset_->showValue(pingUrlIdentifier(s.pingState.url), editable);
  const bool custom = s.pingState.url == PingUrl::custom;
  probe_->setVisible(!custom);
  probe_->setText(QString::fromStdString(pingUrlProbe(s.pingState.url)));
  customField_->setVisible(custom);
  url_->setEnabled(editable);
  urlError_->setVisible(s.invalidUrl);
  // A timeout of 4.6 shows as 5, matching an entry of the list; the state itself keeps 4.6 until
  // the user picks a value.
  timeout_->showValue(int(std::lround(s.pingState.timeout)), editable);
  display_->showValue(s.latencyDisplay == LatencyDisplay::signalBars ? 1 : 0, editable);
  // The same error has two places: the unavailable view before a load has succeeded, this label
  // once it has.
  error_->setVisible(s.loaded && s.error.has_value());
  setKitText(error_, s.error.value_or(QString()));
  save_->setEnabled(s.loaded && !s.saving);
  save_->setBusy(s.saving);
  // Both counters start at 0, so opening the page does not take the focus; recording the serial
  // first makes each failed check reveal the field once.
  if (s.revealSerial != shownReveal_) {
    shownReveal_ = s.revealSerial;
    // Deferred to the event loop so the field's new visibility can take effect first; with url_ as
    // context, the call is dropped if the field is destroyed before it runs.
    QTimer::singleShot(0, url_, [field = url_] {
      field->setFocus();
      for (QWidget* w = field->parentWidget(); w; w = w->parentWidget()) {
        // Stops at the nearest scroll area; without one the field just gets the focus.
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
          area->ensureWidgetVisible(field);
          break;
        }
      }
    });
  }
}

}  // namespace tovik
