/*
 * Shows the tunnel policy as a pane: a summary of the system capture, one row per detail page on
 * offer, and actions for unsaved changes. The pane starts without a draft; the constructor builds
 * the widgets, hosts the controller and launches a load. render then follows the controller's
 * state, switching between a spinner, a retry view and the content, and refilling the values and
 * row subtitles. Clicks go the other way, into the controller, which loads, saves, restores
 * defaults or opens a page. Which rows exist is settled once, at construction, and render only
 * updates them.
 */
#include "pages/advanced/tunnel/vpn_tunnel_pane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "pages/advanced/policy/policy_layout_rules.h"
#include "pages/advanced/policy/policy_widgets.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"

namespace tovik {

namespace {

QString titleOf(TunnelDestination destination) {
  const AppLocalizations& t = texts();
  switch (destination) {
    case TunnelDestination::dns: return t.prototypeTunnelDns();
    case TunnelDestination::network: return QStringLiteral("IPv6");
    case TunnelDestination::apple: return t.prototypeAppleSystemVpn();
    case TunnelDestination::android: return t.prototypeAndroidSystemVpn();
    case TunnelDestination::windows: return t.prototypeWindowsSystemVpn();
    case TunnelDestination::interface: return t.prototypeXrayOutboundInterface();
  }
  return {};
}

// The three system VPN pages share the shield; only one of them can be on offer at a time, so the
// rows stay distinct.
KitGlyph glyphOf(TunnelDestination destination) {
  switch (destination) {
    case TunnelDestination::dns: return KitGlyph::dns;
    case TunnelDestination::network: return KitGlyph::network;
    case TunnelDestination::apple:
    case TunnelDestination::android:
    case TunnelDestination::windows: return KitGlyph::shield;
    case TunnelDestination::interface: return KitGlyph::interface;
  }
  return KitGlyph::settings;
}

// Gives empty text for a missing key or a value that is not a string, which the interface row
// relies on to show its prompt.
QString text(const Json& policy, const char* key) {
  const auto found = policy.find(key);
  return found != policy.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

// Only a stored false turns IPv6 off; a missing flag or one of another type counts as on. The
// detail pages read the flag with the same default, and the two have to agree or a row would
// contradict the page it opens.
bool ipv6On(const Json& policy) {
  const auto found = policy.find("ipv6Enabled");
  return found == policy.end() || !found->is_boolean() || found->get<bool>();
}

}  // namespace

// --- TunnelEntryRow

TunnelEntryRow::TunnelEntryRow(const QString& title, QWidget* parent) : QPushButton(parent) {
  // The title is drawn by a child label and the button has no text of its own, so a screen reader
  // needs the name set here.
  setAccessibleName(title);
  setVariant(this, ButtonVariant::ghost);
  setMinimumHeight(60);
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(12);
  auto* icon = new QLabel;
  // The row does not know its glyph; the pane finds this label by name and sets the pixmap.
  icon->setObjectName(QStringLiteral("tunnel-entry-icon"));
  icon->setFixedSize(20, 20);
  row->addWidget(icon);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* heading = newKitLabel(title);
  setTextLook(heading, TextToken::settingsRow, ColorRole::foreground);
  titles->addWidget(heading);
  subtitle_ = new QLabel;
  subtitle_->setWordWrap(true);
  setTextLook(subtitle_, TextToken::supporting, ColorRole::mutedForeground);
  titles->addWidget(subtitle_);
  row->addLayout(titles, 1);
  progress_ = new ButtonProgressIndicator(16);
  progress_->hide();
  row->addWidget(progress_);
  chevron_ = new QLabel;
  // The chevron points onward in the reading direction, so it is flipped for right-to-left
  // layouts.
  const bool mirrored = layoutDirection() == Qt::RightToLeft;
  chevron_->setPixmap(
      kitIcon(KitGlyph::chevron, 16, ColorManager::instance().palette().mutedForeground, mirrored).pixmap(16, 16));
  row->addWidget(chevron_);
  // Without this the labels would be the widgets under the pointer instead of the button around
  // them.
  for (QLabel* label : {heading, subtitle_}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// A push button works out its size from its text and icon and ignores a layout placed inside it,
// so the layout is asked instead. A layout 44 high gives 60, one 78 high stays 78.
QSize TunnelEntryRow::sizeHint() const { return layout()->sizeHint().expandedTo(QSize(0, 60)); }

QSize TunnelEntryRow::minimumSizeHint() const { return layout()->minimumSize().expandedTo(QSize(0, 60)); }

void TunnelEntryRow::render(const QString& subtitle, bool enabled, bool loading) {
  setKitText(subtitle_, subtitle);
  setEnabled(enabled);
  // The spinner takes the chevron's place, so exactly one of the two is shown.
  progress_->setVisible(loading);
  chevron_->setVisible(!loading);
}

// --- VpnTunnelPane

std::vector<TunnelDestination> VpnTunnelPane::offeredDestinations(ConnectionPlatform platform, WindowsMode mode,
                                                                  bool validatesInterface) {
  // The order here is the order of the rows. Windows in msix mode with interface validation gives
  // dns, network, windows, interface; in another mode it gives dns, network, interface; macOS
  // gives dns, network, apple.
  std::vector<TunnelDestination> out{TunnelDestination::dns, TunnelDestination::network};
  if (platform == ConnectionPlatform::ios || platform == ConnectionPlatform::macos) {
    out.push_back(TunnelDestination::apple);
  }
  if (platform == ConnectionPlatform::android) out.push_back(TunnelDestination::android);
  if (platform == ConnectionPlatform::windows && mode == WindowsMode::msix) out.push_back(TunnelDestination::windows);
  // The interface row needs the validation flag as well as the platform, so Linux without it gets
  // only the first two rows.
  if (validatesInterface && (platform == ConnectionPlatform::windows || platform == ConnectionPlatform::linux)) {
    out.push_back(TunnelDestination::interface);
  }
  return out;
}

QString VpnTunnelPane::platformLabel(ConnectionPlatform platform) {
  switch (platform) {
    case ConnectionPlatform::ios: return QStringLiteral("iOS");
    case ConnectionPlatform::macos: return QStringLiteral("macOS");
    case ConnectionPlatform::android: return QStringLiteral("Android");
    case ConnectionPlatform::windows: return QStringLiteral("Windows");
    case ConnectionPlatform::linux: return QStringLiteral("Linux");
  }
  return {};
}

VpnTunnelPane::VpnTunnelPane(PolicyEditorContext context, QWidget* parent) : PageHost(parent) {
  setObjectName(QStringLiteral("vpn-tunnel-pane"));
  // No draft is passed, unlike on the detail pages: the load at the end of the constructor is what
  // brings one, and render copes with its absence until then.
  auto made = std::make_unique<PolicyEditorController>(std::move(context), std::nullopt, ui());
  const AppLocalizations& t = texts();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Holds the spinner, the retry view and the scrolled content; render picks the current one.
  views_ = new QStackedWidget;
  column->addWidget(views_, 1);

  waiting_ = new QWidget;
  auto* waitingColumn = new QVBoxLayout(waiting_);
  waitingColumn->addStretch(1);
  waitingColumn->addWidget(new ButtonProgressIndicator(28), 0, Qt::AlignCenter);
  waitingColumn->addStretch(1);
  views_->addWidget(waiting_);

  retryView_ = new QWidget;
  auto* retryColumn = new QVBoxLayout(retryView_);
  retryColumn->addStretch(1);
  auto* loadError = new QLabel;
  // render looks the label up by this name, so the two strings have to match.
  loadError->setObjectName(QStringLiteral("tunnel-load-error"));
  loadError->setWordWrap(true);
  loadError->setAlignment(Qt::AlignCenter);
  loadError->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setTextLook(loadError, TextToken::supporting, ColorRole::destructive);
  retryColumn->addWidget(loadError);
  QPushButton* retry = policyTextButton(t.prototypeRetry(), QStringLiteral("tunnel-retry"));
  connect(retry, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Load tunnel policy"), holder().load()); });
  retryColumn->addWidget(retry, 0, Qt::AlignCenter);
  retryColumn->addStretch(1);
  views_->addWidget(retryView_);

  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  content_ = new QWidget;
  auto* sections = new QVBoxLayout;
  sections->setContentsMargins(0, 0, 0, 0);
  sections->setSpacing(20);
  auto* inner = new QWidget;
  inner->setLayout(sections);
  auto* contentColumn = new QVBoxLayout(content_);
  // Starting values only: resizeEvent replaces the side margins with the page gutter.
  contentColumn->setContentsMargins(14, 16, 14, 24);
  contentColumn->addWidget(widthLimited(inner, 980));
  contentColumn->addStretch(1);
  scroll_->setWidget(content_);
  views_->addWidget(scroll_);

  error_ = new QLabel;
  error_->setObjectName(QStringLiteral("tunnel-error"));
  error_->setWordWrap(true);
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setTextLook(error_, TextToken::supporting, ColorRole::destructive);
  sections->addWidget(error_);

  // The IPv4 address is set once here, while the other three rows get their values on each render.
  platformRow_ = new PolicyValueRow(t.tunnelCurrentPlatform(), QString(), {}, true);
  vpnRow_ = new PolicyValueRow(t.prototypeSystemVpn(), QString());
  ipv4Row_ = new PolicyValueRow(t.prototypeIpv4TunAddress(), QStringLiteral("198.18.0.1/15"), {}, true);
  ipv6Row_ = new PolicyValueRow(t.prototypeIpv6TunAddress(), QString(), {}, true);
  sections->addWidget(policySection(t.tunnelSystemCapture(), std::nullopt, {platformRow_, vpnRow_, ipv4Row_, ipv6Row_},
                                    nullptr, QStringLiteral("tunnel-system-capture")));

  QList<QWidget*> rows;
  // The controller is asked through the local pointer because holder() has nothing to return
  // before host is called further down.
  for (TunnelDestination destination :
       offeredDestinations(made->platform(), made->windowsMode(), made->validatesInterface())) {
    auto* row = new TunnelEntryRow(titleOf(destination));
    row->setObjectName(QStringLiteral("tunnel-open-") + QLatin1String(tunnelDestinationName(destination)));
    if (auto* icon = row->findChild<QLabel*>(QStringLiteral("tunnel-entry-icon"))) {
      icon->setPixmap(
          kitIcon(glyphOf(destination), 20, ColorManager::instance().palette().iconForeground).pixmap(20, 20));
    }
    // The destination is captured by value because the loop variable is gone by the time of a
    // click.
    connect(row, &QPushButton::clicked, this,
            [this, destination] { launch(QStringLiteral("Open tunnel page"), holder().openPlatform(destination)); });
    // Kept by destination so that render can refresh each row and entry can find it.
    entries_[destination] = row;
    rows << row;
  }
  sections->addWidget(policySection(t.tunnelConnectionParameters(), std::nullopt, rows, nullptr,
                                    QStringLiteral("tunnel-connection-parameters")));

  restore_ = policyTextButton(t.prototypeRestoreDefaults(), QStringLiteral("tunnel-restore-defaults"));
  connect(restore_, &QPushButton::clicked, this, [this] {
    // Tested at click time, so that the toast below is shown only when defaults were really put
    // into a draft.
    if (holder().blocked() || !holder().state().draft) return;
    holder().restoreDefaults();
    ui().toast(texts().settingsDefaultsRestored());
  });
  sections->addWidget(restore_, 0, Qt::AlignLeading);

  // The first callback drops the edits by loading the policy again, the same call that the retry
  // button and the constructor make. The second one saves.
  actions_ = new PolicyActions(
      true, [this] { launch(QStringLiteral("Load tunnel policy"), holder().load()); },
      [this] {
        // The small coroutine awaits the save and ignores its result, which gives launch a task
        // without a value. The lambda is passed uncalled because its captured pointer lives in the
        // lambda object and not in the coroutine's frame.
        launch(QStringLiteral("Save tunnel policy"), [this]() -> QCoro::Task<void> { co_await holder().save(false); });
      });
  column->addWidget(actions_);

  host(std::move(made));
  // Has to follow host, since holder() is used at once.
  launch(QStringLiteral("Load tunnel policy"), this->holder().load());
}

// Gives null for a destination that was not on offer, such as the Apple page on Linux.
TunnelEntryRow* VpnTunnelPane::entry(TunnelDestination destination) const {
  const auto found = entries_.find(destination);
  return found == entries_.end() ? nullptr : found->second;
}

void VpnTunnelPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The gutter depends on the width of the whole window and not of this pane, which may be only a
  // part of it.
  const int gutter = int(advancedPageGutter(window()->width()));
  content_->layout()->setContentsMargins(gutter, 16, gutter, 24);
}

void VpnTunnelPane::render() {
  const PolicyEditorPageState& s = holder().state();
  const AppLocalizations& t = texts();
  // Without a draft there is either a load under way, shown by the spinner, or none, shown by the
  // retry view with the error if there is one. The early return matters, as everything below
  // dereferences the draft.
  if (!s.draft) {
    views_->setCurrentWidget(s.busy ? waiting_ : retryView_);
    if (auto* loadError = retryView_->findChild<QLabel*>(QStringLiteral("tunnel-load-error"))) {
      setKitText(loadError, s.error.value_or(QString()));
      loadError->setVisible(s.error.has_value());
    }
    actions_->hide();
    return;
  }
  views_->setCurrentWidget(scroll_);
  const bool changed = s.draft->hasChanges();
  // The pane's own error line is used only while nothing is unsaved; with changes it is hidden and
  // the action bar is on screen instead.
  error_->setVisible(!changed && s.error.has_value());
  setKitText(error_, s.error.value_or(QString()));

  const Json& policy = s.draft->policy;
  platformRow_->setValue(platformLabel(holder().platform()));
  switch (s.phase) {
    case ConnectionPhase::disconnected: vpnRow_->setValue(t.prototypeDisconnected()); break;
    // Preparing and connecting look the same to the user, as one connecting state.
    case ConnectionPhase::preparing:
    case ConnectionPhase::connecting: vpnRow_->setValue(t.prototypeConnecting(), ColorRole::restarting); break;
    case ConnectionPhase::connected: vpnRow_->setValue(t.prototypeConnected(), ColorRole::running); break;
    case ConnectionPhase::disconnecting: vpnRow_->setValue(t.prototypeDisconnecting(), ColorRole::restarting); break;
    case ConnectionPhase::failed: vpnRow_->setValue(t.prototypeConnectionFailed(), ColorRole::destructive); break;
  }
  const bool ipv6 = ipv6On(policy);
  // With IPv6 off the row says so in place of the address.
  ipv6Row_->setValue(ipv6 ? QStringLiteral("fc00::1/64") : t.tunnelIpv6Disabled());

  for (const auto& [destination, row] : entries_) {
    QString subtitle;
    switch (destination) {
      case TunnelDestination::dns:
        subtitle = text(policy, "dnsIpv4Address");
        // The IPv6 server joins the subtitle after a middle dot only while IPv6 is on, so a server
        // stored earlier is not shown as in use once it is switched off.
        if (ipv6) subtitle += QStringLiteral(" \u00b7 ") + text(policy, "dnsIpv6Address");
        break;
      case TunnelDestination::network: subtitle = ipv6 ? t.tunnelIpv6Enabled() : t.tunnelIpv6Disabled(); break;
      case TunnelDestination::apple: subtitle = t.prototypeAppleVpnDescription(); break;
      case TunnelDestination::android: subtitle = t.prototypeAndroidVpnDescription(); break;
      case TunnelDestination::windows: subtitle = t.prototypeWindowsVpnDescription(); break;
      // An empty name turns the subtitle into a prompt to choose an interface.
      case TunnelDestination::interface: {
        const QString name = text(policy, "xrayOutboundInterfaceName");
        subtitle = name.isEmpty() ? t.prototypeChooseInterface() : name;
        break;
      }
    }
    // While the controller is busy all rows are disabled, but only the one whose page is being
    // opened shows the spinner.
    row->render(subtitle, !s.busy, s.loadingDestination == destination);
  }
  restore_->setEnabled(!s.busy);
  // The action bar appears only with unsaved changes, while restoring defaults stays visible and
  // is merely disabled during work.
  actions_->setVisible(changed);
  actions_->render(holder(), true);
}

}  // namespace tovik
