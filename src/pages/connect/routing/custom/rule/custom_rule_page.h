#pragma once

// The rule page: one rule of a custom route as a form of collapsible conditions and an action,
// over Cancel and Save. It closes with the edited rule on Save and without a result otherwise.

#include <optional>

#include "pages/connect/routing/custom/rule/custom_rule_controller.h"
#include "pages/shared/page_host.h"

class QPushButton;
class QVBoxLayout;

namespace tovik {

class CustomRoutingRuleForm;

class CustomRoutingRulePage : public PageHost<CustomRoutingRuleController> {
  Q_OBJECT

 public:
  CustomRoutingRulePage(std::optional<RoutingRuleState> rule, CustomRoutingRuleController::IndexLoader loadIndex,
                        QWidget* parent = nullptr);

  CustomRoutingRuleController& controller() { return holder(); }
  CustomRoutingRuleForm* form() const { return form_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render() override;

  QVBoxLayout* bodyLayout_ = nullptr;
  CustomRoutingRuleForm* form_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace tovik
