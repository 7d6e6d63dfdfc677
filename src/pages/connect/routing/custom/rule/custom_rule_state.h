#pragma once

// The rule page's editable form of one custom routing rule, and the rules that turn a stored
// rule into it and back. The form keeps every text as typed; only the way back trims, drops
// blank rows and keeps the stored port and network values the user did not change.

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "service/connect/routing/custom/routing_rule_state.h"

namespace tovik {

class AppLocalizations;

// The collapsible condition rows of the form (the group of more conditions has its own flag).
enum class RoutingRuleCondition { domains, ips, port, network, protocol, localOS };

inline size_t qHash(RoutingRuleCondition condition, size_t seed = 0) {
  return ::qHash(static_cast<int>(condition), seed);
}

// The network value of the form that stands for no network condition.
inline const QString kAnyNetwork = QStringLiteral("any");

struct CustomRoutingRuleState {
  QString name;                   // becomes the rule tag, untrimmed
  QString port;                   // untrimmed
  QStringList domains;            // one per domain row, in row order, untrimmed
  QStringList ips;                // one per IP row
  QString network = kAnyNetwork;  // "any" or the rule's single network value
  QStringList protocols;          // in choice order
  QStringList localOS;            // in choice order
  bool moreConditions = false;
  RoutingRuleAction action = RoutingRuleAction::proxy;
  QSet<RoutingRuleCondition> expandedConditions;

  bool operator==(const CustomRoutingRuleState&) const = default;
};

// The form of a stored rule: a single network value or "any", the port as text, one empty row
// for an empty domain or IP list, more conditions open when protocols or systems are set.
CustomRoutingRuleState initialRuleState(const RoutingRuleState& rule);

// A stored port as the port field shows it: a number as its digits, a text as it is, a list as
// its elements joined by ", "; empty when absent.
QString portText(const std::optional<Json>& port);

// The rule the form stands for. `incoming` is the rule the page was opened with; its port and
// network values come back unchanged while the user left them alone (a port that still reads
// the same, a network never chosen from the menu), so 443 stays a number and "tcp,udp" survives.
RoutingRuleState draftRule(const CustomRoutingRuleState& state, const RoutingRuleState& incoming, bool networkChosen);

// The condition rows' one-line summaries.
QString valuesSummary(const QStringList& values, const AppLocalizations& texts);  // domains and IPs
QString portSummary(const QString& port, const AppLocalizations& texts);
QString networkSummary(const QString& network, const AppLocalizations& texts);
QString moreConditionsSummary(const CustomRoutingRuleState& state, const AppLocalizations& texts);
QString protocolsSummary(const QStringList& protocols, const AppLocalizations& texts);
QString localOSSummary(const QStringList& localOS, const AppLocalizations& texts);

// Value and label of a choice, in the order the form offers them.
using RuleChoices = std::vector<std::pair<QString, QString>>;
const RuleChoices& knownProtocols();
const RuleChoices& knownOperatingSystems();
RuleChoices networkChoices(const AppLocalizations& texts);
// The chips of a choice list: the known values in order, then each chosen value that is not
// known, labelled with itself.
RuleChoices ruleChips(const RuleChoices& known, const QStringList& chosen);

}  // namespace tovik
