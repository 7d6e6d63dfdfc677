#include "pages/advanced/xray/dialing/dialing_pages.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "pages/advanced/xray/xray_page_parts.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/rows/settings_rows.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

QWidget* pageWith(QWidget* page, PageAppBar* bar, QWidget* body, QLabel* error, QPushButton* cancel,
                  QPushButton* save) {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(error);
  layout->addWidget(new PageActionBar({cancel, save}));
  auto* frame = new XrayPageFrame(bar, body, 980, column);
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
  return frame;
}

QLabel* errorPanel() {
  auto* error = xrayText(QString(), TextToken::supporting, ColorRole::destructive, true);
  setKitRole(error, KitRole::errorCallout);
  error->setContentsMargins(14, 8, 14, 8);
  error->hide();
  return error;
}

}  // namespace

ServerDialingPage::ServerDialingPage(PolicyDraftController::Services services, QWidget* parent) : PageHost(parent) {
  setObjectName(QStringLiteral("server-dialing-page"));
  auto made = std::make_unique<ServerDialingController>(std::move(services), ui());
  const AppLocalizations& texts = ui().texts();
  auto* body = new QWidget;
  auto* bodyColumn = xrayColumn(body, 20);
  loading_ = new ButtonProgressIndicator(24);
  bodyColumn->addWidget(loading_);
  retry_ = xrayButton(texts.prototypeRetry(), QStringLiteral("server-dialing-retry"), ButtonVariant::outline);
  connect(retry_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Load server dialing"), holder().load()); });
  bodyColumn->addWidget(retry_);
  const std::vector<std::pair<ServerDomainStrategy, QString>> names = {
      {ServerDomainStrategy::system, texts.serverDialingSystem()},
      {ServerDomainStrategy::useIp, texts.serverDialingUseIp()},
      {ServerDomainStrategy::ipv4, QStringLiteral("IPv4")},
      {ServerDomainStrategy::ipv6, QStringLiteral("IPv6")},
      {ServerDomainStrategy::ipv4First, texts.serverDialingIpv4First()},
      {ServerDomainStrategy::ipv6First, texts.serverDialingIpv6First()}};
  std::vector<std::pair<QVariant, QString>> choices;
  for (const auto& [strategy, label] : names) choices.emplace_back(int(strategy), label);
  strategy_ = new SettingSelect(
      QVariant(), choices, [this](const QVariant& v) { holder().setDomainStrategy(ServerDomainStrategy(v.toInt())); });
  strategy_->setObjectName(QStringLiteral("server-dialing-strategy"));
  happyEyeballs_ =
      new XrayToggleField(QStringLiteral("server-dialing-happy-eyeballs"), QStringLiteral("Happy Eyeballs"),
                          std::nullopt, [this](bool value) { holder().setHappyEyeballs(value); });
  auto* fields = new QWidget;
  auto* column = xrayColumn(fields, 16);
  column->addWidget(
      xrayLabeledField(texts.serverDialingDomainStrategy(), strategy_, QStringLiteral("server-dialing-domain-field")));
  column->addWidget(happyEyeballs_);
  section_ = new SettingSection({.title = texts.serverDialingParametersTitle()}, {fields});
  bodyColumn->addWidget(section_);
  bodyColumn->addStretch(1);
  error_ = errorPanel();
  auto* help = new PageHelpButton(
      texts.serverDialingTitle(),
      {texts.serverDialingScopeHelp(), texts.serverDialingFallbackHelp(), texts.serverDialingDnsHelp(),
       texts.serverDialingHappyEyeballsHelp(), texts.serverDialingIpv6Help()});
  auto* cancel = xrayButton(texts.prototypeCancel(), QStringLiteral("server-dialing-cancel"), ButtonVariant::outline);
  save_ = xrayButton(texts.prototypeSave(), QStringLiteral("server-dialing-save"));
  pageWith(this, new PageAppBar(texts.serverDialingTitle(), {help}), body, error_, cancel, save_);
  connect(cancel, &QPushButton::clicked, this, [this] { ui().pop(); });
  connect(save_, &QPushButton::clicked, this, [this] {
    launch(QStringLiteral("Save server dialing"), [this]() -> QCoro::Task<void> { co_await holder().save(); });
  });
  host(std::move(made));
}

void ServerDialingPage::render() {
  const PolicyDraftPageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  save_->setEnabled(s.draft && !s.busy && !s.runtimeBusy());
  error_->setVisible(s.error != nullptr);
  if (s.error) error_->setText(appFailureMessage(texts, s.error));
  loading_->setVisible(!s.draft && s.busy);
  retry_->setVisible(!s.draft && !s.busy);
  section_->setVisible(s.draft.has_value());
  if (!s.draft) return;
  const ServerDialingSettings dialing = holder().dialing();
  strategy_->showValue(int(dialing.domainStrategy), !s.busy);
  const bool available = holder().happyEyeballsAvailable();
  happyEyeballs_->setHint(available ? std::nullopt
                                    : std::optional<QString>(texts.serverDialingHappyEyeballsUnavailable()));
  happyEyeballs_->showValue(dialing.happyEyeballs, !s.busy && available);
}

LanProxyPage::LanProxyPage(PolicyDraftController::Services services, QWidget* parent) : PageHost(parent) {
  setObjectName(QStringLiteral("lan-proxy-page"));
  auto made = std::make_unique<LanProxyController>(std::move(services), ui());
  const AppLocalizations& texts = ui().texts();
  port_ = new QLineEdit;
  port_->setObjectName(QStringLiteral("lan-proxy-port"));
  port_->setPlaceholderText(QStringLiteral("11024"));
  port_->setInputMethodHints(Qt::ImhDigitsOnly);
  port_->setLayoutDirection(Qt::LeftToRight);
  portError_ = xrayText(QString(), TextToken::supporting, ColorRole::destructive);
  auto* portColumn = new QWidget;
  auto* portLayout = new QVBoxLayout(portColumn);
  portLayout->setContentsMargins(0, 0, 0, 0);
  portLayout->addWidget(port_);
  portLayout->addWidget(portError_);
  auto* listen = new QWidget;
  auto* listenRow = new QHBoxLayout(listen);
  listenRow->setContentsMargins(0, 8, 0, 8);
  listenRow->addWidget(xrayText(texts.lanProxyListenAddress(), TextToken::settingsRow, ColorRole::foreground), 1);
  auto* address = xrayText(QStringLiteral("0.0.0.0"), TextToken::rowValue, ColorRole::mutedForeground, true);
  address->setLayoutDirection(Qt::LeftToRight);
  listenRow->addWidget(address);
  auto* portField = xrayLabeledField(texts.localApiPort(), portColumn, QStringLiteral("lan-proxy-port-field"));
  portField->setContentsMargins(0, 12, 0, 12);

  content_ = new QWidget;
  auto* column = xrayColumn(content_, 20);
  column->addWidget(xrayText(texts.lanProxyNextStartNotice(), TextToken::supporting, ColorRole::mutedForeground));
  column->addWidget(new SettingSection({.title = texts.lanProxyTitle()}, {listen, portField}));
  column->addWidget(xrayText(texts.lanProxySecurityHint(), TextToken::supporting, ColorRole::mutedForeground));
  waiting_ = new ButtonProgressIndicator(24);
  retry_ = xrayButton(texts.prototypeRetry(), QStringLiteral("lan-proxy-retry"), ButtonVariant::outline);
  auto* body = new QWidget;
  auto* bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(0, 0, 0, 0);
  bodyColumn->addWidget(waiting_, 0, Qt::AlignCenter);
  bodyColumn->addWidget(retry_, 0, Qt::AlignCenter);
  bodyColumn->addWidget(content_);
  bodyColumn->addStretch(1);

  error_ = errorPanel();
  auto* help = new PageHelpButton(
      texts.lanProxyTitle(), {texts.lanProxyProtocolHint(), texts.lanProxyRawJsonNotice(), texts.lanProxyClientHint()});
  auto* cancel = xrayButton(texts.prototypeCancel(), QStringLiteral("lan-proxy-cancel"), ButtonVariant::outline);
  save_ = xrayButton(texts.prototypeSave(), QStringLiteral("lan-proxy-save"));
  pageWith(this, new PageAppBar(texts.lanProxyTitle(), {help}), body, error_, cancel, save_);
  connect(port_, &QLineEdit::textChanged, this, [this](const QString& text) { holder().portChanged(text); });
  connect(retry_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Load LAN proxy"), holder().load()); });
  connect(cancel, &QPushButton::clicked, this, [this] { ui().pop(); });
  connect(save_, &QPushButton::clicked, this, [this] {
    launch(QStringLiteral("Save LAN proxy"), [this]() -> QCoro::Task<void> {
      const bool saved = co_await holder().save();
      if (!saved && holder().state().fieldError) {
        port_->setFocus();
        QTimer::singleShot(0, port_, [field = port_] { field->selectAll(); });
      }
    });
  });
  host(std::move(made));
}

void LanProxyPage::render() {
  const PolicyDraftPageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  waiting_->setVisible(!s.draft && s.busy);
  retry_->setVisible(!s.draft && !s.busy);
  content_->setVisible(s.draft.has_value());
  if (holder().portFieldSerial() != shownPortSerial_) {
    port_->setText(holder().portField());
    shownPortSerial_ = holder().portFieldSerial();
  }
  port_->setEnabled(!s.busy);
  portError_->setVisible(s.fieldError.has_value());
  portError_->setText(s.fieldError.value_or(QString()));
  error_->setVisible(s.error != nullptr);
  if (s.error) error_->setText(appFailureMessage(texts, s.error));
  save_->setEnabled(s.draft && !s.busy && !s.runtimeBusy());
}

}  // namespace tovik
