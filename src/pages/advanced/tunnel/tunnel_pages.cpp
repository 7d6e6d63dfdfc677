/*
 * Builds the detail pages for tunnel DNS, IPv6, the outbound interface and the Windows system VPN.
 * Each constructor makes a controller from the context and draft, builds the widgets, and only
 * then hands the controller over with host. From there data runs in a loop: a widget's callback
 * writes into the controller through holder(), and renderBody reads the controller's state back
 * into the widgets. Values that belong to one platform are kept in a named group of the policy,
 * the others at its top level, and a callback has to write to the same place renderBody reads
 * from.
 */
#include "pages/advanced/tunnel/tunnel_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "pages/advanced/policy/policy_layout_rules.h"
#include "pages/shared/controls/accessible_control.h"
#include "pages/shared/controls/radio_mark.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"

namespace tovik {

namespace {

// A missing key and a value that is not a string both read as empty text, so callers can treat
// them like an unset value and get no exception from the type conversion.
QString textAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

// The fallback stands in for a missing key and for a value of another type. With a fallback of
// true, a policy that holds the string "false" under the key still reads as true.
bool flagAt(const Json& object, const char* key, bool fallback) {
  const auto found = object.find(key);
  return found != object.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

bool apple(ConnectionPlatform platform) {
  return platform == ConnectionPlatform::ios || platform == ConnectionPlatform::macos;
}

// The constructor's write callback and renderBody both take the key from here, which keeps what is
// typed and what is shown on the same policy entry.
const char* dnsKeyOf(TunnelDnsField field) {
  switch (field) {
    case TunnelDnsField::ipv4: return "dnsIpv4Address";
    case TunnelDnsField::ipv6: return "dnsIpv6Address";
    case TunnelDnsField::serverName: return "dnsServerName";
  }
  return "dnsIpv4Address";
}

QString fieldKey(TunnelDnsField field) {
  switch (field) {
    case TunnelDnsField::ipv4: return QStringLiteral("tunnel-dns-ipv4");
    case TunnelDnsField::ipv6: return QStringLiteral("tunnel-dns-ipv6");
    case TunnelDnsField::serverName: return QStringLiteral("tunnel-dns-server-name");
  }
  return {};
}

}  // namespace

// --- Tunnel DNS

TunnelDnsPage::TunnelDnsPage(PolicyEditorContext context, PolicyEditorDraft draft, QWidget* parent)
    : PolicyDetailPage(QStringLiteral("tunnel-dns-page"), texts().prototypeTunnelDns(), [&] {
        // This runs while the base class is being initialised, before the constructor body moves
        // the context away, so the service can still be read. The DNS over TLS hint is added only
        // on iOS and macOS, where renderBody also shows the toggle.
        QStringList help{texts().tunnelDnsServerNameHint()};
        const ConnectionPlatform platform = context.service->platform();
        if (apple(platform)) help << texts().prototypeUseDnsOverTlsHint();
        return help;
      }()) {
  // The base constructor is given no parent, so it is set here.
  if (parent) setParent(parent);
  // The controller stays in a local until the widgets exist, because renderBody dereferences them.
  // The callbacks below can still use holder(), since they run only after the hand-over.
  auto made = std::make_unique<PolicyEditorController>(std::move(context), std::move(draft), ui());
  const AppLocalizations& t = texts();
  auto* fields = new QWidget;
  auto* column = new QVBoxLayout(fields);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  // Makes one labelled input, ties it to its policy key and records it in fields_. The inner
  // callback captures the field by value because it outlives this helper.
  const auto addField = [&](TunnelDnsField field, const QString& label) {
    auto* input = new DnsTextField(label, QString(), [this, field](const QString& text) {
      holder().setValue(dnsKeyOf(field), text.toStdString());
    });
    input->setObjectName(fieldKey(field));
    input->field()->setObjectName(fieldKey(field) + QStringLiteral("-field"));
    // Lets eventFilter see the inner line edit lose focus.
    input->field()->installEventFilter(this);
    fields_[field] = input;
    column->addWidget(input);
  };
  addField(TunnelDnsField::ipv4, t.prototypeIpv4Dns());
  addField(TunnelDnsField::ipv6, t.prototypeIpv6Dns());
  // Stored in the "apple" group, where renderBody reads it back. It sits just above the server
  // name because that field appears only while the toggle is on.
  dnsOverTls_ = new PolicyToggle(t.prototypeUseDnsOverTls(),
                                 [this](bool on) { holder().setValue("dnsOverTls", on, std::string("apple")); });
  dnsOverTls_->setObjectName(QStringLiteral("tunnel-dns-over-tls"));
  column->addWidget(dnsOverTls_);
  addField(TunnelDnsField::serverName, t.prototypeDomain());
  body()->addWidget(policySection(t.prototypeTunnelDns(), std::nullopt, {fields}));

  // A refused save points at its field: focus it and bring it into view.
  connect(made.get(), &PolicyEditorController::focusDnsField, this, [this](TunnelDnsField field) {
    DnsTextField* input = fields_.at(field);
    // A hidden input cannot usefully take the focus, for instance the server name while DNS over
    // TLS is off.
    if (!input->isVisible()) return;
    input->field()->setFocus(Qt::OtherFocusReason);
    // Half the scroll area's height as the vertical margin brings the input close to the middle
    // instead of just inside the edge: an area 600 pixels high asks for 300 above and below.
    scaffold()->scroll()->ensureWidgetVisible(input, 0, scaffold()->scroll()->height() / 2);
  });
  host(std::move(made));
}

// Throws std::out_of_range for a field the constructor did not add.
DnsTextField* TunnelDnsPage::field(TunnelDnsField field) const { return fields_.at(field); }

// Tells the controller which DNS field was left, by matching the watched object with the inner
// line edits. The event is then passed on to the base class and not swallowed here, so the edit
// can still handle its own loss of focus.
bool TunnelDnsPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    for (const auto& [field, input] : fields_) {
      if (input->field() == watched) holder().dnsFieldLeft(field);
    }
  }
  return PolicyDetailPage::eventFilter(watched, event);
}

void TunnelDnsPage::renderBody() {
  const PolicyEditorController& h = holder();
  const Json policy = h.value();
  const bool enabled = !h.blocked();
  const bool msix = h.supportsWindowsSystemVpn();
  const bool onApple = apple(h.platform());
  const bool dot = flagAt(h.group("apple"), "dnsOverTls", false);
  // Hidden inputs are updated as well, so they hold the current text and error when they come into
  // view.
  for (const auto& [field, input] : fields_) {
    input->update(textAt(policy, dnsKeyOf(field)), enabled, h.dnsErrorText(texts(), field));
  }
  // The IPv6 server is offered while IPv6 is on, which is also the reading of a missing flag.
  // Where the Windows system VPN is supported it stays visible even with IPv6 off.
  fields_.at(TunnelDnsField::ipv6)->setVisible(flagAt(policy, "ipv6Enabled", true) || msix);
  dnsOverTls_->setVisible(onApple);
  dnsOverTls_->render(dot, enabled);
  // Both conditions are needed: a draft with DNS over TLS stored as true still shows no server
  // name on Linux, where the toggle is hidden too.
  fields_.at(TunnelDnsField::serverName)->setVisible(onApple && dot);
}

// --- IPv6

TunnelNetworkPage::TunnelNetworkPage(PolicyEditorContext context, PolicyEditorDraft draft, QWidget* parent)
    : PolicyDetailPage(QStringLiteral("tunnel-network-page"), QStringLiteral("IPv6"), {}) {
  if (parent) setParent(parent);
  auto made = std::make_unique<PolicyEditorController>(std::move(context), std::move(draft), ui());
  // Written without a group name, so it lands at the top level of the policy, where the DNS and
  // Windows pages read it as well.
  ipv6_ = new PolicyToggle(texts().prototypeUseIpv6(), [this](bool on) { holder().setValue("ipv6Enabled", on); });
  ipv6_->setObjectName(QStringLiteral("tunnel-ipv6-enabled"));
  conflict_ = newKitLabel(texts().prototypeIpv6BypassConflict());
  conflict_->setWordWrap(true);
  setTextLook(conflict_, TextToken::supporting, ColorRole::destructive);
  body()->addWidget(policySection(QStringLiteral("IPv6"), std::nullopt, {conflict_, ipv6_}));
  host(std::move(made));
}

// Saving stays off for as long as the controller has a validation hint to give.
bool TunnelNetworkPage::saveAllowed() const { return !holder().validationHint(texts()); }

void TunnelNetworkPage::renderBody() {
  conflict_->setVisible(holder().ipv6Conflict());
  // A missing flag shows as on, the same default the other pages use.
  ipv6_->render(flagAt(holder().value(), "ipv6Enabled", true), !holder().blocked());
}

// --- Outbound interface

OutboundInterfacePage::OutboundInterfacePage(PolicyEditorContext context, PolicyEditorDraft draft, QWidget* parent)
    : PolicyDetailPage(QStringLiteral("outbound-interface-page"), texts().prototypeXrayOutboundInterface(), {}) {
  if (parent) setParent(parent);
  auto made = std::make_unique<OutboundInterfaceController>(std::move(context), std::move(draft), ui());
  const AppLocalizations& t = texts();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // The spinner, the list and the unavailable notice share one column; renderBody shows exactly
  // one of them at a time.
  loading_ = new QWidget;
  auto* loadingRow = new QHBoxLayout(loading_);
  loadingRow->addStretch(1);
  loadingRow->addWidget(new ButtonProgressIndicator(24));
  loadingRow->addStretch(1);
  column->addWidget(loading_);
  list_ = new QWidget;
  list_->setObjectName(QStringLiteral("outbound-interface-list"));
  auto* listColumn = new QVBoxLayout(list_);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(8);
  column->addWidget(list_);
  unavailable_ = new QWidget;
  auto* unavailableColumn = new QVBoxLayout(unavailable_);
  unavailableColumn->setContentsMargins(0, 8, 0, 8);
  auto* unavailableText = newKitLabel(t.prototypeTemporarilyUnavailable());
  unavailableText->setAlignment(Qt::AlignCenter);
  setTextLook(unavailableText, TextToken::supporting, ColorRole::mutedForeground);
  unavailableColumn->addWidget(unavailableText);
  QPushButton* retry = policyTextButton(t.prototypeRetry(), QStringLiteral("outbound-interface-retry"));
  // Repeats the read that the constructor starts, so a failed or empty result can be tried again
  // without leaving the page.
  connect(retry, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Read interfaces"), this->holder().readInterfaces()); });
  unavailableColumn->addWidget(retry, 0, Qt::AlignCenter);
  column->addWidget(unavailable_);
  column->addWidget(policyNote(t.prototypeManagedInterfaceNotice(), true));
  body()->addWidget(policySection(t.prototypeChooseInterface(), t.prototypeInterfaceSelectionNotice(), {content}));
  host(std::move(made));
  // holder() is called right here, not in a later callback, so this has to come after host.
  launch(QStringLiteral("Read interfaces"), this->holder().readInterfaces());
}

// A name already stored in the draft is not enough while the list is loading or has failed. A list
// that loaded empty does not block saving by itself, as only the two flags and the name are
// tested.
bool OutboundInterfacePage::saveAllowed() const {
  const PolicyEditorPageState& s = holder().state();
  return !s.interfacesLoading && !s.interfacesFailed &&
         !textAt(holder().value(), "xrayOutboundInterfaceName").isEmpty();
}

void OutboundInterfacePage::renderBody() {
  const PolicyEditorPageState& s = holder().state();
  const AppLocalizations& t = texts();
  loading_->setVisible(s.interfacesLoading);
  // Loading shows the spinner alone, a finished read with entries shows the list, and a failed
  // read or one without entries shows the notice with the retry button.
  const bool listed = !s.interfacesLoading && !s.interfacesFailed && !s.interfaces.empty();
  list_->setVisible(listed);
  unavailable_->setVisible(!s.interfacesLoading && !listed);
  const QString selected = textAt(holder().value(), "xrayOutboundInterfaceName");
  const bool enabled = !s.busy;
  // A rebuild replaces every row widget, which would lose keyboard focus and hover, so it is
  // skipped when the interfaces, the selection and the enabled state are what the rows were drawn
  // from. Anything new that affects how a row looks has to join this comparison, or the rows will
  // go stale.
  if (s.interfaces == shown_ && selected == shownSelection_ && enabled == shownEnabled_ &&
      !list_->layout()->isEmpty()) {
    return;
  }
  shown_ = s.interfaces;
  shownSelection_ = selected;
  shownEnabled_ = enabled;
  // The old rows have to go first, since the loop appends to the same layout.
  clearLayout(list_->layout());
  for (const OutboundInterfaceOption& option : s.interfaces) {
    const QString name = QString::fromStdString(option.name);
    QStringList details;
    if (option.isCurrent) details << t.prototypeCurrentInternetInterface();
    for (const std::string& address : option.addresses) details << QString::fromStdString(address);
    // The radio mark of the setup's interface list: the same choice looks the same in both.
    auto* mark = new RadioMark(name == selected);
    SettingRow::Options options;
    options.title = name;
    options.leading = mark;
    // The name is captured by value because the option belongs to the controller's state, which
    // can change before the tap. The blocked test is made at tap time for the same reason.
    options.onTap = [this, name] {
      if (!holder().blocked()) holder().choose(name);
    };
    auto* row = new SettingRow(options);
    // Assistive technology may ask for the state after a rebuild has deleted the mark; the guarded
    // pointer then gives false instead of reading a dead object.
    setAccessibleControl(
        row, AccessibleControl::choice([row] { row->tap(); },
                                       [mark = QPointer<RadioMark>(mark)] { return mark && mark->isSelected(); }));
    row->setObjectName(QStringLiteral("outbound-interface-") + name);
    row->setAccessibleName(name);
    row->setEnabled(enabled);
    // Names and addresses read left to right but sit on the page's side.
    const bool rtl = isRightToLeft();
    // AlignAbsolute stops Qt from swapping left and right by layout direction, so the side worked
    // out here is the side that is used.
    const Qt::Alignment side = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    row->titleLabel()->setAlignment(side);
    auto* frame = new QWidget;
    frame->setObjectName(QStringLiteral("outbound-interface-option"));
    auto* frameColumn = new QVBoxLayout(frame);
    frameColumn->setContentsMargins(0, 0, 0, 4);
    frameColumn->setSpacing(0);
    frameColumn->addWidget(row);
    // One line per detail: the current interface with two addresses gives three lines, and an
    // interface with neither gets no label at all.
    if (!details.isEmpty()) {
      auto* lines = new QLabel(details.join(QLatin1Char('\n')));
      lines->setLayoutDirection(Qt::LeftToRight);
      lines->setAlignment(side);
      // Under the name: the row's inset, the mark and the space after it.
      const int underTitle = 12 + RadioMark::kSize + 12;
      // Contents margins are physical left and right and are not mirrored by Qt, so the two are
      // swapped by hand. Left to right, the left margin is 24 plus the mark's size and the right
      // one is 12.
      lines->setContentsMargins(rtl ? 12 : underTitle, 0, rtl ? underTitle : 12, 4);
      lines->setTextInteractionFlags(Qt::TextSelectableByMouse);
      setTextLook(lines, TextToken::supporting, ColorRole::mutedForeground);
      frameColumn->addWidget(lines);
    }
    if (name == selected) setCardLook(frame);
    list_->layout()->addWidget(frame);
  }
}

// --- Windows system VPN

WindowsVpnPage::WindowsVpnPage(PolicyEditorContext context, PolicyEditorDraft draft, QWidget* parent)
    : PolicyDetailPage(QStringLiteral("windows-vpn-page"), texts().prototypeWindowsSystemVpn(),
                       {texts().prototypeWindowsBypassNotice(), texts().prototypeWindowsAutoConnectNotice(),
                        texts().prototypeBypassLocalSubnetsHint(), texts().prototypeBypassNetworksHint()}) {
  if (parent) setParent(parent);
  auto made = std::make_unique<PolicyEditorController>(std::move(context), std::move(draft), ui());
  const AppLocalizations& t = texts();
  // Both switches on this page write to the "windows" group that renderBody reads.
  alwaysOn_ = new PolicyToggle(t.prototypeAlwaysOn(),
                               [this](bool on) { holder().setValue("alwaysOn", on, std::string("windows")); });
  alwaysOn_->setObjectName(QStringLiteral("windows-always-on"));
  localSubnets_ = new PolicyToggle(t.prototypeBypassLocalSubnets(), [this](bool on) {
    holder().setValue("allowLocalNetwork", on, std::string("windows"));
  });
  localSubnets_->setObjectName(QStringLiteral("windows-allow-local-network"));
  body()->addWidget(policySection(t.prototypeSystemVpnPolicy(), std::nullopt, {alwaysOn_, localSubnets_}));

  badge_ = new QLabel;
  badge_->setObjectName(QStringLiteral("windows-cidr-count"));
  badge_->setLayoutDirection(Qt::LeftToRight);
  setTextLook(badge_, TextToken::badge, ColorRole::mutedForeground);
  // Each change replaces the whole stored list, blank entries included. The limit of 64 is
  // repeated in the badge in renderBody, and the two have to stay equal.
  networks_ = new ExcludedNetworks(QStringLiteral("windows-cidr-row"), 64, [this](QStringList list) {
    Json entries = Json::array();
    for (const QString& entry : list) entries.push_back(entry.toStdString());
    holder().setValue("excludedCidrs", std::move(entries), std::string("windows"));
  });
  ipv6Note_ = new QLabel;
  ipv6Note_->setWordWrap(true);
  setTextLook(ipv6Note_, TextToken::supporting, ColorRole::mutedForeground);
  auto* inputHint = newKitLabel(t.prototypeBypassNetworkInputHint());
  inputHint->setWordWrap(true);
  setTextLook(inputHint, TextToken::supporting, ColorRole::mutedForeground);
  body()->addWidget(
      policySection(t.prototypeBypassNetworks(), std::nullopt, {networks_, inputHint, ipv6Note_}, badge_));

  chooseInterface_ =
      policyTextButton(t.prototypeChooseInterfaceBeforeSaving(), QStringLiteral("windows-choose-interface"));
  // The interface is not chosen here: the button opens the outbound interface page as a child of
  // this one, through the controller.
  connect(chooseInterface_, &QPushButton::clicked, this, [this] {
    launch(QStringLiteral("Open interface page"), holder().openChild(tunnelDetailRoute(TunnelDestination::interface)));
  });
  body()->addWidget(chooseInterface_, 0, Qt::AlignLeading);
  host(std::move(made));
}

bool WindowsVpnPage::saveAllowed() const { return !holder().validationHint(texts()); }

void WindowsVpnPage::renderBody() {
  const PolicyEditorController& h = holder();
  const AppLocalizations& t = texts();
  const Json windows = h.group("windows");
  const bool enabled = !h.blocked();
  alwaysOn_->render(flagAt(windows, "alwaysOn", false), enabled);
  // The defaults differ: with nothing stored, always-on reads as off while bypassing local subnets
  // reads as on.
  localSubnets_->render(flagAt(windows, "allowLocalNetwork", true), enabled);
  const QStringList entries = h.strings("windows", "excludedCidrs");
  networks_->render(entries, enabled);
  int nonBlank = 0;
  bool hasIpv6 = false;
  for (const QString& entry : entries) {
    if (!entry.trimmed().isEmpty()) ++nonBlank;
    if (entry.contains(QLatin1Char(':'))) hasIpv6 = true;
  }
  setKitText(badge_, bypassCountBadge(nonBlank, 64));
  // The note appears only while IPv6 is off. It then reports a conflict if an IPv6 network is
  // listed, and otherwise says that IPv6 has to be enabled to bypass such networks.
  const bool ipv6Off = !flagAt(h.value(), "ipv6Enabled", true);
  ipv6Note_->setVisible(ipv6Off);
  setKitText(ipv6Note_, hasIpv6 ? t.prototypeIpv6BypassConflict() : t.prototypeEnableIpv6ForBypass());
  // The prompt goes away as soon as the draft names an interface.
  chooseInterface_->setVisible(textAt(h.value(), "xrayOutboundInterfaceName").isEmpty());
  chooseInterface_->setEnabled(enabled);
}

}  // namespace tovik
