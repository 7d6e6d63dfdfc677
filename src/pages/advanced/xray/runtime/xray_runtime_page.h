#pragma once

// The Xray runtime hub: the runtime card (core version and status, the current connection,
// the uptime), checks and diagnostics, connection resources, and the sharing interfaces with the
// LAN proxy switch saved in place. Each row opens its page through the navigation actions the
// route layer gives it. The rows are made once and show each state in place: the uptime ticks
// every second while the page is on screen, and a row with the keyboard focus keeps it.

#include <QLabel>
#include <QPushButton>

#include "pages/advanced/advanced_root_routes.h"
#include "pages/advanced/xray/runtime/xray_runtime_controller.h"
#include "pages/shared/kit_glyph_view.h"
#include "pages/shared/page_host.h"

namespace tovik {

class AppEventBus;
class AppSwitch;
class ButtonProgressIndicator;
class RowBusyMark;
class SettingRow;
struct PageServices;

class XrayRuntimePage : public PageHost<XrayRuntimeController> {
  Q_OBJECT

 public:
  // bus: the event bus whose pinging and downloading flags the rows show (none: never busy).
  // appBar: whether the page shows its own "Xray" bar (the root page) or lies in a tab.
  XrayRuntimePage(XrayRuntimeController::Services services, XrayRuntimeActions actions, AppEventBus* bus,
                  bool appBar = false, QWidget* parent = nullptr);

 protected:
  void render() override;

 private:
  QWidget* buildRuntimeCard();
  QWidget* buildSections();
  void renderRuntimeCard();
  void open(const QString& operation, XrayRuntimeActions::Open action, bool reloadOnTrue = false,
            std::function<QCoro::Task<void>()> after = {});

  XrayRuntimeActions actions_;
  AppEventBus* bus_;
  QWidget* loading_ = nullptr;
  QWidget* unavailable_ = nullptr;
  QLabel* unavailableText_ = nullptr;
  QPushButton* retry_ = nullptr;
  QWidget* sections_ = nullptr;
  QLabel* badge_ = nullptr;
  SettingRow* coreRow_ = nullptr;
  SettingRow* currentRow_ = nullptr;
  SettingRow* uptimeRow_ = nullptr;
  SettingRow* diagnosticsRow_ = nullptr;
  SettingRow* logsRow_ = nullptr;
  SettingRow* configRow_ = nullptr;
  SettingRow* routingDataRow_ = nullptr;
  RowBusyMark* routingDataMark_ = nullptr;
  SettingRow* dataUpdatesRow_ = nullptr;
  RowBusyMark* dataUpdatesMark_ = nullptr;
  SettingRow* speedRow_ = nullptr;
  RowBusyMark* speedMark_ = nullptr;
  SettingRow* dialingRow_ = nullptr;
  SettingRow* lanRow_ = nullptr;
  ButtonProgressIndicator* lanSaving_ = nullptr;
  AppSwitch* lanSwitch_ = nullptr;
  KitGlyphView* lanChevron_ = nullptr;
  QLabel* failure_ = nullptr;
};

// The services the runtime page takes from the application's.
XrayRuntimeController::Services xrayRuntimeServices(const PageServices& services);

// The Xray tab's page, with the given navigation actions or, in the second form, the route
// table's. Under an advanced page it follows the holder that page offers.
QWidget* createXrayRuntimePane(const PageServices& services, XrayRuntimeActions actions, QWidget* parent);
QWidget* createXrayRuntimePane(const PageServices& services, QWidget* parent);

}  // namespace tovik
