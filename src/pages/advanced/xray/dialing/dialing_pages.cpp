/*
 * Builds two settings pages whose widgets are created once in the constructor and then updated in
 * place from the holder's state. User input goes to the holder through callbacks, and renderBody()
 * reads the resulting state back into the same widgets. Both pages show a progress indicator, a
 * Retry button or the form, depending on whether a draft exists and whether work is running. The
 * LAN proxy page also refills its text field by a serial number, and moves focus to that field
 * when the holder refuses the typed port.
 */
#include "pages/advanced/xray/dialing/dialing_pages.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "pages/advanced/xray/xray_page_parts.h"
#include "pages/shared/widgets/form_switch_row.h"
#include "pages/shared/widgets/form_field.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"

namespace tovik {

// The holder is created before the widgets because it needs ui(), but it is handed to host() last:
// renderBody() dereferences every widget member without a null check, so all of them must exist by
// then. The callbacks may name holder() earlier, as they run only on later user input.
ServerDialingPage::ServerDialingPage(PolicyEditorContext context, QWidget* parent)
    : PolicyDetailPage(
          QStringLiteral("server-dialing-page"), texts().serverDialingTitle(),
          {texts().serverDialingScopeHelp(), texts().serverDialingFallbackHelp(), texts().serverDialingDnsHelp(),
           texts().serverDialingHappyEyeballsHelp(), texts().serverDialingIpv6Help()}) {
  if (parent) setParent(parent);
  auto made = std::make_unique<ServerDialingController>(std::move(context), ui());
  const AppLocalizations& t = ui().texts();
  loading_ = new ButtonProgressIndicator(24);
  body()->addWidget(loading_);
  retry_ = xrayButton(t.prototypeRetry(), QStringLiteral("server-dialing-retry"), ButtonVariant::outline);
  connect(retry_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Load server dialing"), holder().load()); });
  body()->addWidget(retry_);
  const std::vector<std::pair<ServerDomainStrategy, QString>> names = {
      {ServerDomainStrategy::system, t.serverDialingSystem()},
      {ServerDomainStrategy::useIp, t.serverDialingUseIp()},
      {ServerDomainStrategy::ipv4, QStringLiteral("IPv4")},
      {ServerDomainStrategy::ipv6, QStringLiteral("IPv6")},
      {ServerDomainStrategy::ipv4First, t.serverDialingIpv4First()},
      {ServerDomainStrategy::ipv6First, t.serverDialingIpv6First()}};
  std::vector<std::pair<QVariant, QString>> choices;
  // The enum travels as an int: stored in the choice here, turned back into ServerDomainStrategy
  // in the callback below, and cast the same way in renderBody() to select the shown entry. All
  // three conversions must stay alike.
  for (const auto& [strategy, label] : names) choices.emplace_back(int(strategy), label);
  strategy_ = new SettingSelect(
      QVariant(), choices, [this](const QVariant& v) { holder().setDomainStrategy(ServerDomainStrategy(v.toInt())); });
  strategy_->setObjectName(QStringLiteral("server-dialing-strategy"));
  happyEyeballs_ = new FormSwitchRow(
      {QStringLiteral("server-dialing-happy-eyeballs"), QStringLiteral("server-dialing-happy-eyeballs-switch")},
      QStringLiteral("Happy Eyeballs"), std::nullopt, [this](bool value) { holder().setHappyEyeballs(value); }, 0);
  auto* fields = new QWidget;
  auto* column = xrayColumn(fields, 16);
  column->addWidget(
      labeledFormField(t.serverDialingDomainStrategy(), strategy_, QStringLiteral("server-dialing-domain-field")));
  column->addWidget(happyEyeballs_);
  section_ = new SettingSection({.title = t.serverDialingParametersTitle()}, {fields});
  body()->addWidget(section_);
  host(std::move(made));
}

// Depends only on a loaded draft; whether a load or save is running is not tested here.
bool ServerDialingPage::saveAllowed() const { return holder().state().draft.has_value(); }

// Exactly one of the three parts is visible. With no draft and busy set it is the indicator; if
// that load then fails, busy is false with still no draft, so Retry takes its place; once a draft
// exists the section stays, even during a save.
void ServerDialingPage::renderBody() {
  const PolicyEditorPageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  loading_->setVisible(!s.draft && s.busy);
  retry_->setVisible(!s.draft && !s.busy);
  section_->setVisible(s.draft.has_value());
  // Without a draft dialing() returns default settings, which must not be shown as if they were
  // stored.
  if (!s.draft) return;
  const ServerDialingSettings dialing = holder().dialing();
  strategy_->showValue(int(dialing.domainStrategy), !s.busy);
  const bool available = holder().happyEyeballsAvailable();
  // The hint is set on each render, so it disappears again once the option becomes available. With
  // the strategy ipv4, for example, the hint explains why the switch cannot be used, while the
  // switch still shows the value held in the draft.
  happyEyeballs_->setHint(available ? std::nullopt
                                    : std::optional<QString>(texts.serverDialingHappyEyeballsUnavailable()));
  happyEyeballs_->showValue(dialing.happyEyeballs, !s.busy && available);
}

LanProxyPage::LanProxyPage(PolicyEditorContext context, QWidget* parent)
    : PolicyDetailPage(
          QStringLiteral("lan-proxy-page"), texts().lanProxyTitle(),
          {texts().lanProxyProtocolHint(), texts().lanProxyRawJsonNotice(), texts().lanProxyClientHint()}) {
  if (parent) setParent(parent);
  auto made = std::make_unique<LanProxyController>(std::move(context), ui());
  const AppLocalizations& t = ui().texts();
  port_ = new QLineEdit;
  port_->setObjectName(QStringLiteral("lan-proxy-port"));
  setKitPlaceholder(port_, QStringLiteral("11024"));
  // Only a hint to on-screen keyboards; other text can still be entered, and parseProxyPort() does
  // the real check on saving.
  port_->setInputMethodHints(Qt::ImhDigitsOnly);
  port_->setLayoutDirection(Qt::LeftToRight);
  portError_ = xrayText(QString(), TextToken::supporting, ColorRole::destructive);
  portError_->setObjectName(QStringLiteral("lan-proxy-port-error"));
  // Field and error label share one widget, so that the label, the field and its message form the
  // single box that revealPort() scrolls to.
  auto* portColumn = new QWidget;
  auto* portLayout = new QVBoxLayout(portColumn);
  portLayout->setContentsMargins(0, 0, 0, 0);
  portLayout->addWidget(port_);
  portLayout->addWidget(portError_);
  auto* listen = new QWidget;
  auto* listenRow = new QHBoxLayout(listen);
  listenRow->setContentsMargins(0, 8, 0, 8);
  listenRow->addWidget(xrayText(t.lanProxyListenAddress(), TextToken::settingsRow, ColorRole::foreground), 1);
  auto* address = xrayText(QStringLiteral("0.0.0.0"), TextToken::rowValue, ColorRole::mutedForeground, true);
  address->setLayoutDirection(Qt::LeftToRight);
  listenRow->addWidget(address);
  portBox_ = labeledFormField(t.localApiPort(), portColumn, QStringLiteral("lan-proxy-port-field"));
  portBox_->setContentsMargins(0, 12, 0, 12);

  content_ = new QWidget;
  auto* column = xrayColumn(content_, 20);
  column->addWidget(xrayText(t.lanProxyNextStartNotice(), TextToken::supporting, ColorRole::mutedForeground));
  column->addWidget(new SettingSection({.title = t.lanProxyTitle()}, {listen, portBox_}));
  column->addWidget(xrayText(t.lanProxySecurityHint(), TextToken::supporting, ColorRole::mutedForeground));
  waiting_ = new ButtonProgressIndicator(24);
  retry_ = xrayButton(t.prototypeRetry(), QStringLiteral("lan-proxy-retry"), ButtonVariant::outline);
  body()->addWidget(waiting_, 0, Qt::AlignCenter);
  body()->addWidget(retry_, 0, Qt::AlignCenter);
  body()->addWidget(content_);
  // textChanged also fires when renderBody() calls setText(). That echo is harmless because
  // portChanged() ignores text equal to what the holder already has.
  connect(port_, &QLineEdit::textChanged, this, [this](const QString& text) { holder().portChanged(text); });
  connect(retry_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Load LAN proxy"), holder().load()); });
  // Connected through made, since the holder has not been handed to the page yet; after the move
  // below, made is empty.
  connect(made.get(), &LanProxyController::portRefused, this, [this] {
    // After the next frame, so that the message under the field is laid out first.
    QTimer::singleShot(0, this, [this] { revealPort(); });
  });
  host(std::move(made));
}

// Runs from a zero timer, so the page may have been left or the field hidden since the refusal;
// taking the focus then would pull it away from whatever the user is doing.
void LanProxyPage::revealPort() {
  if (!holder().isPageActive() || !port_->isVisible()) return;
  port_->setFocus(Qt::OtherFocusReason);
  // Selecting the refused text lets the next keystroke replace it.
  port_->selectAll();
  QScrollArea* scroll = scaffold()->scroll();
  // The vertical margin is half the viewport, such as 300 for a height of 600, which brings the
  // box towards the middle with its message in view instead of just touching an edge.
  scroll->ensureWidgetVisible(portBox_, 0, scroll->viewport()->height() / 2);
}

bool LanProxyPage::saveAllowed() const { return holder().state().draft.has_value(); }

// Goes through the holder's save(), which checks the typed port first. The result is dropped
// because a refusal reaches the page through portRefused() and the state.
QCoro::Task<void> LanProxyPage::save() { co_await holder().save(); }

void LanProxyPage::renderBody() {
  const PolicyEditorPageState& s = holder().state();
  waiting_->setVisible(!s.draft && s.busy);
  retry_->setVisible(!s.draft && !s.busy);
  content_->setVisible(s.draft.has_value());
  // The text is replaced only when the holder has a new serial, that is after a load. Writing it
  // on every render would overwrite what the user is typing and move the cursor. The shown serial
  // starts at -1 and the holder's at 0, so the first render always fills the field.
  if (holder().portFieldSerial() != shownPortSerial_) {
    port_->setText(holder().portField());
    shownPortSerial_ = holder().portFieldSerial();
  }
  port_->setEnabled(!s.busy);
  // Empty unless the port itself was refused; other errors stay out of this label.
  const std::optional<QString> portError = holder().portError();
  portError_->setVisible(portError.has_value());
  setKitText(portError_, portError.value_or(QString()));
}

}  // namespace tovik
