/*
 * Declares the editor page as the host of its controller, with pointers to the widgets that
 * render() has to reach again. The members fall into two groups: those of the frame and the
 * waiting view, set in the constructor, and those of the option cards, null until the first render
 * with loaded options. Qt's parent widgets own what the raw pointers refer to, so the page deletes
 * none of them itself.
 */
#pragma once

// The smart routing editor page: the direct and blocked traffic, the proxy connections, DNS,
// sniffing and a preview of where traffic goes, over Cancel and Save.

#include <vector>

#include "pages/connect/routing/smart/smart_routing_editor_controller.h"
#include "pages/connect/routing/shared/routing_page_frame.h"
#include "pages/shared/page_host.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QStackedLayout;

namespace tovik {

class IconProgressButton;
class OptionSwitch;
class RoutingDnsSettingsForm;
class RoutingEntryCountRow;
class RoutingSelectionSettingsForm;
class RoutingSettingRow;
class RoutingSniffingSettingsForm;
class AppSwitch;

class SmartRoutingEditorPage : public PageHost<SmartRoutingEditorController> {
  Q_OBJECT

 public:
  SmartRoutingEditorPage(SqlExecutor& database, ConnectionCoordinator& coordinator,
                         SmartRoutingEditorService::Dependencies dependencies = {}, QWidget* parent = nullptr);

  SmartRoutingEditorController& controller() { return holder(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // One on/off row of the direct and block card; key is the JSON name of the option it edits.
  struct SwitchRow {
    RoutingSettingRow* row = nullptr;
    AppSwitch* control = nullptr;
    std::string key;
  };

  void render() override;
  void buildSections();
  QWidget* directCard();
  QWidget* proxyCard();
  QWidget* previewCard();
  // Needs the cards, so render() calls it only after buildSections() has run.
  void renderSections();

  QStackedLayout* stack_ = nullptr;
  QWidget* waiting_ = nullptr;
  QWidget* progress_ = nullptr;
  QPushButton* retry_ = nullptr;
  QWidget* sections_ = nullptr;
  RoutingErrorLine error_;
  IconProgressButton* save_ = nullptr;

  // Doubles as the sign that the cards are built: render() builds them while it is null.
  RoutingSettingRow* regions_ = nullptr;
  // Filled once by directCard(); its order must match the values list in renderSections().
  std::vector<SwitchRow> switches_;
  RoutingEntryCountRow* entryCount_ = nullptr;
  RoutingSelectionSettingsForm* selection_ = nullptr;
  OptionSwitch* fragment_ = nullptr;
  RoutingSettingRow* finalExit_ = nullptr;
  OptionSwitch* directDns_ = nullptr;
  RoutingDnsSettingsForm* dns_ = nullptr;
  OptionSwitch* fakeDns_ = nullptr;
  RoutingSniffingSettingsForm* sniffing_ = nullptr;
  QBoxLayout* tiles_ = nullptr;
  QLabel* directTile_ = nullptr;
  QLabel* vpnTile_ = nullptr;
  QLabel* vpnHint_ = nullptr;
  QLabel* blockTile_ = nullptr;
  QLabel* ruleSummary_ = nullptr;
};

}  // namespace tovik
