#pragma once

// The rule page's state holder: the form of one custom routing rule, its domain and IP rows,
// the routing-data suggestions for them and the way back to the editor that opened the page.
// Nothing is checked here: the rule is checked when its whole custom route is saved.

#include <QCoroTask>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "pages/connect/routing/custom/rule/custom_rule_state.h"
#include "pages/shared/page_cubit.h"
#include "service/connect/routing/custom/editor/routing_geodata_index.h"

namespace tovik {

// Identifies one domain or IP row for as long as it lives (rows move up when one goes).
using RuleEntryKey = int;

class CustomRoutingRuleController : public PageCubit<CustomRoutingRuleState> {
 public:
  // Reads the installed routing data's index; called anew for every non-blank query.
  using IndexLoader = std::function<QCoro::Task<RoutingGeodataIndex>()>;

  // rule: the rule to edit, none for a new rule (named "New rule" in the window's language).
  CustomRoutingRuleController(std::optional<RoutingRuleState> rule, PageUi& ui, IndexLoader loadIndex);

  // The rows of the domains or the IPs condition, in order; any other condition is a
  // programming error (std::invalid_argument).
  const std::vector<RuleEntryKey>& entries(RoutingRuleCondition condition) const;
  // The text of a row as the state holds it.
  QString entryText(RoutingRuleCondition condition, RuleEntryKey entry) const;

  void setName(const QString& name);
  void setPort(const QString& port);
  void setEntryText(RoutingRuleCondition condition, RuleEntryKey entry, const QString& text);
  // A new empty row at the end.
  void addValue(RoutingRuleCondition condition);
  // Removes the row; the only row of a condition is emptied instead.
  void removeValue(RoutingRuleCondition condition, RuleEntryKey entry);

  void toggleCondition(RoutingRuleCondition condition);
  void toggleMoreConditions();
  // Protocols for `protocol`, operating systems otherwise: removes every copy of a chosen value,
  // appends one that is not chosen.
  void toggleChoice(RoutingRuleCondition condition, const QString& value);
  // A choice of the network menu ("any", "tcp", "udp").
  void setNetwork(const QString& value);
  void setAction(RoutingRuleAction action);

  // The routing-data codes that contain the text, best matches first; empty for a blank text,
  // when the index cannot be read, or once the page is closing.
  QCoro::Task<QStringList> suggestions(QString text, bool domains);

  RoutingRuleState draftRule() const;
  const RoutingRuleState& incoming() const { return incoming_; }

  // Leaves the page with the edited rule.
  void save();
  // Leaves the page without a result.
  void cancel();

 private:
  std::vector<RuleEntryKey>& keysOf(RoutingRuleCondition condition);
  static QStringList& valuesOf(CustomRoutingRuleState& state, RoutingRuleCondition condition);

  RoutingRuleState incoming_;
  IndexLoader loadIndex_;
  bool networkChosen_ = false;
  RuleEntryKey nextKey_ = 0;
  std::vector<RuleEntryKey> domainKeys_;
  std::vector<RuleEntryKey> ipKeys_;
};

}  // namespace tovik
