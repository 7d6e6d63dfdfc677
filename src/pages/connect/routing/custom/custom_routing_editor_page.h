#pragma once

// The editor of one standard custom route: its name, its ordered rules, the proxy connection
// options, DNS and sniffing, and import, export and sharing, over Cancel and Save.

#include <QString>
#include <optional>
#include <vector>

#include "pages/connect/routing/custom/custom_routing_editor_controller.h"
#include "pages/connect/routing/shared/routing_page_frame.h"
#include "pages/shared/page_host.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class QWidget;

namespace tovik {

class IconProgressButton;
class ButtonProgressIndicator;
class ConfigurationTransferTools;
class CustomRuleRow;
class LazyRowList;
class OptionSwitch;
class RoutingDnsSettingsForm;
class RoutingEntryCountRow;
class RoutingSelectionSettingsForm;
class RoutingSniffingSettingsForm;

class CustomRoutingEditorPage : public PageHost<CustomRoutingEditorController> {
  Q_OBJECT

 public:
  CustomRoutingEditorPage(SqlExecutor& database, ConnectionCoordinator& coordinator,
                          ConfigurationTransferService& transfer, std::optional<std::int64_t> routeId,
                          CustomRoutingEditorController::Dependencies dependencies = {}, QWidget* parent = nullptr);

  CustomRoutingEditorController& controller() { return holder(); }
  // The row of rule `index` while it is in sight, or none.
  CustomRuleRow* ruleRow(int index) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render() override;
  void buildForm();
  QWidget* identitySection();
  QWidget* rulesSection();
  QWidget* proxyCard();
  void renderRules();
  void bindRule(CustomRuleRow* row, std::size_t index);
  // Moves the rows in sight while rule `from` is dragged `delta` pixels (0: back to their places).
  void showDrag(std::size_t from, int delta);
  bool compact() const;

  QStackedLayout* stack_ = nullptr;
  QWidget* waiting_ = nullptr;
  ButtonProgressIndicator* progress_ = nullptr;
  QLabel* unreadable_ = nullptr;
  QWidget* form_ = nullptr;
  RoutingErrorLine error_;
  IconProgressButton* save_ = nullptr;

  QLabel* routeCount_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLabel* nameError_ = nullptr;
  QPushButton* deleteRoute_ = nullptr;
  QWidget* deleting_ = nullptr;
  QPushButton* addRule_ = nullptr;
  QLabel* emptyRules_ = nullptr;
  LazyRowList* ruleList_ = nullptr;
  // Every rule row's place when the running drag started.
  std::vector<int> dragTops_;
  std::vector<int> dragHeights_;
  RoutingEntryCountRow* entryCount_ = nullptr;
  RoutingSelectionSettingsForm* selection_ = nullptr;
  OptionSwitch* fragment_ = nullptr;
  RoutingDnsSettingsForm* dns_ = nullptr;
  OptionSwitch* fakeDns_ = nullptr;
  RoutingSniffingSettingsForm* sniffing_ = nullptr;
  ConfigurationTransferTools* transfer_ = nullptr;
  bool rulesCompact_ = false;
};

}  // namespace tovik
