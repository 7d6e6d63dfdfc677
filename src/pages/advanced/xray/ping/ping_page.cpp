#include "pages/advanced/xray/ping/ping_page.h"

#include <QTimer>
#include <QVBoxLayout>

#include "pages/advanced/xray/xray_page_parts.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/rows/settings_rows.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

PingPage::PingPage(PreferencesKey& preferences, AppEventBus& bus, QWidget* parent) : PageHost(parent) {
  setObjectName(QStringLiteral("ping-page"));
  auto made = std::make_unique<PingController>(preferences, bus, ui());
  const AppLocalizations& texts = ui().texts();

  selects_ = new RebuildColumn(16);
  probe_ = xrayText(QString(), TextToken::rowValue, ColorRole::mutedForeground, true);
  probe_->setLayoutDirection(Qt::LeftToRight);
  url_ = new QLineEdit;
  url_->setObjectName(QStringLiteral("ping-custom-url"));
  url_->setPlaceholderText(QStringLiteral("https://www.example.com/generate_204"));
  url_->setInputMethodHints(Qt::ImhUrlCharactersOnly);
  url_->setLayoutDirection(Qt::LeftToRight);
  urlError_ = xrayText(texts.prototypeEnterHttpUrl(), TextToken::supporting, ColorRole::destructive);
  auto* customColumn = new QWidget;
  auto* customLayout = new QVBoxLayout(customColumn);
  customLayout->setContentsMargins(0, 0, 0, 0);
  customLayout->addWidget(url_);
  customLayout->addWidget(urlError_);
  customField_ = xrayLabeledField(texts.prototypeCustomUrl(), customColumn, QStringLiteral("ping-custom-url-field"));
  url_->setAccessibleName(texts.prototypeCustomUrl());
  rest_ = new RebuildColumn(16);
  section_ = new SettingSection({.title = texts.xrayLatencyTitle()}, {selects_, probe_, customField_, rest_});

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
  auto* cancel = xrayButton(texts.prototypeCancel(), QStringLiteral("ping-cancel"), ButtonVariant::outline);
  save_ = xrayButton(texts.prototypeSave(), QStringLiteral("ping-save"));
  auto* frame = new XrayPageFrame(new PageAppBar(texts.xrayLatencyTitle(), {activity_, help}), body, 980,
                                  new PageActionBar({cancel, save_}));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);

  connect(url_, &QLineEdit::textChanged, this, [this](const QString& text) { holder().urlChanged(text); });
  connect(retry, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Load speed test"), holder().load()); });
  connect(save_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Save speed test"), holder().save()); });
  connect(cancel, &QPushButton::clicked, this, [this] { ui().pop(); });
  host(std::move(made));
}

void PingPage::render() {
  const PingPageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  loading_->setVisible(s.loading && !s.loaded);
  unavailable_->setVisible(!s.loaded && !s.loading);
  unavailableError_->setText(s.error.value_or(QString()));
  section_->setVisible(s.loaded);
  if (s.urlFieldSerial != shownUrlSerial_) {
    url_->setText(s.urlField);
    shownUrlSerial_ = s.urlFieldSerial;
  }
  const bool editable = !s.saving;
  std::vector<std::pair<QVariant, QString>> presets;
  for (PingUrl url : {PingUrl::cloudflare, PingUrl::google, PingUrl::custom}) {
    presets.emplace_back(pingUrlIdentifier(url),
                         url == PingUrl::custom ? texts.prototypeCustom() : pingUrlIdentifier(url));
  }
  std::function<void(QVariant)> onUrl;
  if (editable) onUrl = [this](const QVariant& value) { holder().updateUrl(value.toString()); };
  auto* preset = new SettingSelect(pingUrlIdentifier(s.pingState.url), presets, onUrl);
  preset->setObjectName(QStringLiteral("ping-url-preset"));
  selects_->replace({xrayLabeledField(texts.prototypeSpeedTestUrl(), preset, QStringLiteral("ping-url-field"))});
  const bool custom = s.pingState.url == PingUrl::custom;
  probe_->setVisible(!custom);
  probe_->setText(QString::fromStdString(pingUrlProbe(s.pingState.url)));
  customField_->setVisible(custom);
  url_->setEnabled(editable);
  urlError_->setVisible(s.invalidUrl);

  std::vector<std::pair<QVariant, QString>> timeouts;
  for (int seconds = 3; seconds <= 8; ++seconds) timeouts.emplace_back(seconds, texts.prototypeSeconds(seconds));
  std::function<void(QVariant)> onTimeout;
  if (editable) onTimeout = [this](const QVariant& value) { holder().updateTimeout(value.toInt()); };
  auto* timeout = new SettingSelect(int(std::lround(s.pingState.timeout)), timeouts, onTimeout);
  timeout->setObjectName(QStringLiteral("ping-timeout"));
  std::function<void(QVariant)> onDisplay;
  if (editable) {
    onDisplay = [this](const QVariant& value) {
      holder().updateLatencyDisplay(value.toInt() == 1 ? LatencyDisplay::signalBars : LatencyDisplay::milliseconds);
    };
  }
  auto* display = new SettingSelect(s.latencyDisplay == LatencyDisplay::signalBars ? 1 : 0,
                                    {{0, texts.latencyMilliseconds()}, {1, texts.latencySignalBars()}}, onDisplay);
  display->setObjectName(QStringLiteral("latency-display"));
  auto* note = xrayText(texts.pingVpnAccuracyHint(), TextToken::supporting, ColorRole::mutedForeground);
  setKitRole(note, KitRole::callout);
  rest_->replace({xrayLabeledField(texts.prototypeTimeout(), timeout, QStringLiteral("ping-timeout-field")),
                  xrayLabeledField(texts.latencyDisplay(), display, QStringLiteral("latency-display-field")), note});
  error_->setVisible(s.loaded && s.error.has_value());
  error_->setText(s.error.value_or(QString()));
  save_->setEnabled(s.loaded && !s.saving);
  if (s.revealSerial != shownReveal_) {
    shownReveal_ = s.revealSerial;
    QTimer::singleShot(0, url_, [field = url_] {
      field->setFocus();
      for (QWidget* w = field->parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
          area->ensureWidgetVisible(field);
          break;
        }
      }
    });
  }
}

}  // namespace tovik
