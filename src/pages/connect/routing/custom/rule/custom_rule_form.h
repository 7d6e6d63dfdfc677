#pragma once

// The rule form: the rule's name, the conditions it matches on as collapsible rows, and what
// it does. Every control calls one operation of the holder; `render` draws the holder's state.

#include <QWidget>

#include "pages/connect/routing/custom/rule/custom_rule_controller.h"

class QLabel;
class QLineEdit;

namespace tovik {

class OptionPicker;
class RoutingCardHeader;
class RuleActionSelector;
class RuleChipGroup;
class RuleConditionField;
class RuleEntryList;

class CustomRoutingRuleForm : public QWidget {
  Q_OBJECT

 public:
  explicit CustomRoutingRuleForm(CustomRoutingRuleController& controller, QWidget* parent = nullptr);

  void render();
  // The card header shows only in a window wider than 720.
  void setWindowWidth(int width);

  RoutingCardHeader* cardHeader() const { return header_; }
  QLineEdit* nameField() const { return name_; }
  QLineEdit* portField() const { return port_; }
  RuleConditionField* condition(RoutingRuleCondition condition) const;
  RuleConditionField* moreConditions() const { return more_; }
  RuleEntryList* entryList(RoutingRuleCondition condition) const;
  OptionPicker* networkPicker() const { return network_; }
  RuleChipGroup* chips(RoutingRuleCondition condition) const;
  RuleActionSelector* actions() const { return actions_; }
  QLabel* vpnHint() const { return vpnHint_; }

 private:
  QWidget* nameBlock();
  QWidget* conditionsFrame();

  CustomRoutingRuleController& controller_;
  RoutingCardHeader* header_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* port_ = nullptr;
  RuleConditionField* domains_ = nullptr;
  RuleConditionField* ips_ = nullptr;
  RuleConditionField* portRow_ = nullptr;
  RuleConditionField* networkRow_ = nullptr;
  RuleConditionField* more_ = nullptr;
  RuleConditionField* protocols_ = nullptr;
  RuleConditionField* localOS_ = nullptr;
  RuleEntryList* domainList_ = nullptr;
  RuleEntryList* ipList_ = nullptr;
  OptionPicker* network_ = nullptr;
  RuleChipGroup* protocolChips_ = nullptr;
  RuleChipGroup* localOSChips_ = nullptr;
  RuleActionSelector* actions_ = nullptr;
  QLabel* vpnHint_ = nullptr;
};

}  // namespace tovik
