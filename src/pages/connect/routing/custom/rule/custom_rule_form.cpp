/*
 * Builds the form of one rule once, from top to bottom: name, conditions, then action. After that
 * it only refreshes the widgets. Input goes one way, from a widget's callback to a controller
 * method, and comes back through render(), which copies the controller's state into the fields,
 * summaries and choices. render() uses nearly every widget member without a null check, so the
 * building steps must all have run before it. The accessors at the end find the part that belongs
 * to a condition.
 */
#include "pages/connect/routing/custom/rule/custom_rule_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "pages/connect/routing/custom/rule/custom_rule_entries.h"
#include "pages/connect/routing/custom/rule/custom_rule_layout.h"
#include "pages/connect/routing/custom/rule/custom_rule_parts.h"
#include "pages/connect/routing/shared/routing_cards.h"
#include "pages/connect/routing/shared/routing_option_parts.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

// A padded column for the form's blocks.
QWidget* padded(QWidget* content, int top, int bottom) {
  // The layout makes the content a child of the box, so whoever places the box owns both.
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(18, top, 18, bottom);
  column->addWidget(content);
  return box;
}

QWidget* heading(const QString& text) {
  return padded(kitLabel(text, TextToken::routingRowTitle, ColorRole::foreground), 16, 8);
}

void wrap(QLabel* label) { label->setWordWrap(true); }

}  // namespace

// The blocks are added in the order they appear. nameBlock() and conditionsFrame() also fill the
// members that render() needs, so they are more than layout helpers.
CustomRoutingRuleForm::CustomRoutingRuleForm(CustomRoutingRuleController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  const AppLocalizations& t = texts();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new RoutingCardHeader(t.prototypeEditRule(), std::nullopt, t.prototypeRuleEditHint(), {});
  header_->setObjectName(QStringLiteral("custom-rule-card-header"));
  column->addWidget(header_);
  column->addWidget(nameBlock());
  column->addWidget(new RuleDivider(Qt::Horizontal));

  column->addWidget(heading(t.prototypeMatchWhen()));
  column->addWidget(padded(conditionsFrame(), 0, 0));
  auto* hint = new QWidget;
  auto* hintRow = new QHBoxLayout(hint);
  hintRow->setContentsMargins(18, 10, 18, 0);
  hintRow->setSpacing(8);
  auto* hintIcon = new QLabel;
  hintIcon->setPixmap(kitThemeIcon(KitGlyph::info, &AppPalette::mutedForeground).pixmap(16, 16));
  // Top alignment keeps the icon beside the first line when the hint wraps onto several.
  hintRow->addWidget(hintIcon, 0, Qt::AlignTop);
  auto* hintText =
      kitLabel(t.prototypeRuleConditionsHint(), TextToken::routingRowDescription, ColorRole::mutedForeground);
  wrap(hintText);
  hintRow->addWidget(hintText, 1);
  column->addWidget(hint);

  column->addWidget(heading(t.prototypeThen()));
  // The selector only reports the pick. What it shows as chosen is set by render() from the state.
  actions_ = new RuleActionSelector([this](RoutingRuleAction action) { controller_.setAction(action); });
  column->addWidget(padded(actions_, 0, 0));
  // Created for any action; render() shows it only while the action is proxy.
  vpnHint_ = kitLabel(t.prototypeVpnRuleHint(), TextToken::routingRowDescription, ColorRole::mutedForeground);
  vpnHint_->setObjectName(QStringLiteral("custom-rule-vpn-hint"));
  wrap(vpnHint_);
  column->addWidget(padded(vpnHint_, 8, 0));
  column->addSpacing(18);
  // Has to stay last: it reaches into the name field, the condition rows, the action selector and
  // the hint, all of which are made above.
  render();
}

// Sets name_ as well as returning the block, so it must run once and before the first render().
QWidget* CustomRoutingRuleForm::nameBlock() {
  const AppLocalizations& t = texts();
  auto* block = new QWidget;
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(18, 14, 18, 16);
  column->setSpacing(8);
  column->addWidget(kitLabel(t.prototypeRuleName(), TextToken::fieldLabel, ColorRole::foreground));
  name_ = new QLineEdit;
  name_->setObjectName(QStringLiteral("custom-rule-name"));
  name_->setAccessibleName(t.prototypeRuleName());
  name_->setMinimumHeight(38);
  // textEdited fires for typing only, so the name that render() writes into the field is not sent
  // back to the controller.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { controller_.setName(text); });
  column->addWidget(name_);
  return block;
}

// Creates the condition rows, stores them in members and returns the frame around them. Five rows
// stand at the top level: domains, IPs, port, network and the row for more conditions, which holds
// protocol and operating system one level further in.
QWidget* CustomRoutingRuleForm::conditionsFrame() {
  const AppLocalizations& t = texts();
  using C = RoutingRuleCondition;
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Makes the click handler for one condition's header. The inner lambda copies the condition,
  // because it is called long after this function has returned.
  const auto toggle = [this](C condition) { return [this, condition] { controller_.toggleCondition(condition); }; };

  // The list reads its rows from the controller while it is being constructed, so the controller's
  // state must be ready by now. The same goes for the IP list below.
  domainList_ =
      new RuleEntryList(controller_, C::domains, t.prototypeWebsitesDomains(), t.prototypeDomainGeositeRule());
  domains_ = new RuleConditionField(KitGlyph::globe, t.prototypeWebsitesDomains(), domainList_, toggle(C::domains));
  domains_->header()->setObjectName(QStringLiteral("custom-rule-condition-domains"));
  ipList_ = new RuleEntryList(controller_, C::ips, t.prototypeIpAddressesRanges(), t.prototypeIpCidrGeoipRule());
  ips_ = new RuleConditionField(KitGlyph::address, t.prototypeIpAddressesRanges(), ipList_, toggle(C::ips));
  ips_->header()->setObjectName(QStringLiteral("custom-rule-condition-ips"));

  port_ = new QLineEdit;
  port_->setObjectName(QStringLiteral("custom-rule-port"));
  port_->setAccessibleName(t.prototypeTargetPort());
  // Keeps a list such as 80, 443 in its typed order in a right-to-left window too.
  port_->setLayoutDirection(Qt::LeftToRight);
  // The pattern of port lists and ranges reads the same in every language.
  setKitPlaceholder(port_, QStringLiteral("80, 443, 1000-2000"));
  port_->setMinimumHeight(36);
  // The text is handed on as typed, with no check of its numbers or ranges.
  connect(port_, &QLineEdit::textEdited, this, [this](const QString& text) { controller_.setPort(text); });
  portRow_ = new RuleConditionField(KitGlyph::port, t.prototypeTargetPort(), padded(port_, 4, 12), toggle(C::port));
  portRow_->header()->setObjectName(QStringLiteral("custom-rule-condition-port"));

  // Starts without choices; render() supplies them with the current value. A pick ends in
  // setNetwork(), which also records that the network was chosen, so the controller can tell a
  // pick from a value that was merely there.
  network_ = new OptionPicker(std::nullopt, t.prototypeNetworkType(),
                              [this](const QString& value) { controller_.setNetwork(value); });
  network_->button()->setObjectName(QStringLiteral("custom-rule-network"));
  networkRow_ = new RuleConditionField(KitGlyph::transport, t.prototypeNetworkType(), padded(network_, 4, 12),
                                       toggle(C::network));
  networkRow_->header()->setObjectName(QStringLiteral("custom-rule-condition-network"));

  // The second argument is the start of an object name, with its own prefix for each of the two
  // groups. Both groups report to toggleChoice(), and the condition passed along decides whether
  // the protocols or the operating systems change.
  protocolChips_ = new RuleChipGroup(t.routingRuleProtocolHint(), QStringLiteral("custom-rule-protocol-"),
                                     [this](const QString& value) { controller_.toggleChoice(C::protocol, value); });
  protocols_ = new RuleConditionField(KitGlyph::shield, t.routingRuleProtocol(), protocolChips_, toggle(C::protocol));
  protocols_->header()->setObjectName(QStringLiteral("custom-rule-condition-protocol"));
  localOSChips_ = new RuleChipGroup(t.routingRuleLocalOSHint(), QStringLiteral("custom-rule-os-"),
                                    [this](const QString& value) { controller_.toggleChoice(C::localOS, value); });
  localOS_ = new RuleConditionField(KitGlyph::device, t.routingRuleLocalOS(), localOSChips_, toggle(C::localOS));
  localOS_->header()->setObjectName(QStringLiteral("custom-rule-condition-localOS"));
  // The nested rows stand 16 in from the start side (a box layout mirrors right to left).
  auto* nested = new QWidget;
  auto* indent = new QHBoxLayout(nested);
  indent->setContentsMargins(0, 0, 0, 0);
  indent->setSpacing(0);
  // A spacing item and not a left margin, because contents margins name fixed sides and would not
  // move to the right in a mirrored layout.
  indent->addSpacing(16);
  auto* nestedColumn = new QVBoxLayout;
  nestedColumn->setSpacing(0);
  indent->addLayout(nestedColumn, 1);
  // This divider separates the first nested row from the header above it; the one further down
  // stands between the two nested rows.
  nestedColumn->addWidget(new RuleDivider(Qt::Horizontal));
  nestedColumn->addWidget(protocols_);
  nestedColumn->addWidget(new RuleDivider(Qt::Horizontal));
  nestedColumn->addWidget(localOS_);
  // This row stands for no single condition, so it does not use the toggle helper: its open state
  // is the moreConditions flag and not an entry in expandedConditions.
  more_ = new RuleConditionField(KitGlyph::filter, t.routingRuleMoreConditions(), nested,
                                 [this] { controller_.toggleMoreConditions(); });
  more_->header()->setObjectName(QStringLiteral("custom-more-conditions"));

  // The network row and the row for more conditions are left out and keep the direction they have.
  for (RuleConditionField* values : {domains_, ips_, portRow_, protocols_, localOS_})
    values->header()->setValuesLeftToRight();
  const std::vector<RuleConditionField*> rows = {domains_, ips_, portRow_, networkRow_, more_};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Dividers go between rows only, so five rows get four and none touches the frame's edge.
    if (i > 0) column->addWidget(new RuleDivider(Qt::Horizontal));
    column->addWidget(rows[i]);
  }
  return new RoutingControlFrame(list);
}

// Copies the whole state into the widgets on each call, without working out what changed. It calls
// no controller setter, and it can be repeated with the same state.
void CustomRoutingRuleForm::render() {
  const CustomRoutingRuleState& s = controller_.state();
  const AppLocalizations& t = texts();
  using C = RoutingRuleCondition;
  // Tells whether a condition's row is expanded. The state holds a set, so several rows can be
  // open at once.
  const auto open = [&s](C condition) { return s.expandedConditions.contains(condition); };
  setKitFieldText(name_, s.name);
  setKitFieldText(port_, s.port);
  // Each row gets the summary for its header together with its open state, so a closed row still
  // tells what is set.
  domains_->setState(valuesSummary(s.domains, t), open(C::domains));
  ips_->setState(valuesSummary(s.ips, t), open(C::ips));
  portRow_->setState(portSummary(s.port, t), open(C::port));
  networkRow_->setState(networkSummary(s.network, t), open(C::network));
  // The summary takes the whole state because this row covers more than one list. The two nested
  // rows below are refreshed even while this one is closed, so they are up to date when it opens.
  more_->setState(moreConditionsSummary(s, t), s.moreConditions);
  protocols_->setState(protocolsSummary(s.protocols, t), open(C::protocol));
  localOS_->setState(localOSSummary(s.localOS, t), open(C::localOS));
  // The lists bring their own rows in line, including rows added or removed since the last call.
  // The summaries above cover only the headers.
  domainList_->render();
  ipList_->render();
  network_->setState(s.network, networkChoices(t), true);
  // The chosen values are passed to ruleChips() along with the known ones, and again to
  // setState(). The operating systems are handled the same way.
  protocolChips_->setState(ruleChips(knownProtocols(), s.protocols), s.protocols);
  localOSChips_->setState(ruleChips(knownOperatingSystems(), s.localOS), s.localOS);
  actions_->setAction(s.action);
  vpnHint_->setVisible(s.action == RoutingRuleAction::proxy);
}

// The header is the one part that depends on the window's width. render() does not touch it, so a
// change of state leaves it shown or hidden as it was.
void CustomRoutingRuleForm::setWindowWidth(int width) { header_->setVisible(ruleCardHeaderShown(width)); }

// There is no default case, so a compiler can warn when a condition is added to the enum but not
// here. The row for more conditions cannot be reached this way, as it has no condition of its own.
RuleConditionField* CustomRoutingRuleForm::condition(RoutingRuleCondition condition) const {
  switch (condition) {
    case RoutingRuleCondition::domains: return domains_;
    case RoutingRuleCondition::ips: return ips_;
    case RoutingRuleCondition::port: return portRow_;
    case RoutingRuleCondition::network: return networkRow_;
    case RoutingRuleCondition::protocol: return protocols_;
    case RoutingRuleCondition::localOS: return localOS_;
  }
  return nullptr;
}

// Gives null for a condition without rows of text, where the controller's entries() would throw,
// so callers have to check the result.
RuleEntryList* CustomRoutingRuleForm::entryList(RoutingRuleCondition condition) const {
  return condition == RoutingRuleCondition::domains ? domainList_
         : condition == RoutingRuleCondition::ips   ? ipList_
                                                    : nullptr;
}

// Only protocol and operating system are chosen with chips; the other conditions give null.
RuleChipGroup* CustomRoutingRuleForm::chips(RoutingRuleCondition condition) const {
  return condition == RoutingRuleCondition::protocol  ? protocolChips_
         : condition == RoutingRuleCondition::localOS ? localOSChips_
                                                      : nullptr;
}

}  // namespace tovik
