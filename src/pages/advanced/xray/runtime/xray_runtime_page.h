#pragma once

// The Xray runtime hub: the runtime card (core version and status, the current connection,
// the uptime), checks and diagnostics, connection resources, and the sharing interfaces with the
// LAN proxy switch saved in place. Each row opens its page through the navigation actions the
// route layer gives it.

#include "pages/advanced/advanced_root_routes.h"
#include "pages/advanced/xray/runtime/xray_runtime_controller.h"
#include "pages/shared/page_host.h"

namespace tovik {

class AppEventBus;
class RebuildColumn;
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
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* runtimeCard();
  void open(const QString& operation, XrayRuntimeActions::Open action, bool reloadOnTrue = false,
            std::function<QCoro::Task<void>()> after = {});

  XrayRuntimeActions actions_;
  AppEventBus* bus_;
  RebuildColumn* body_ = nullptr;
};

// The services the runtime page takes from the application's.
XrayRuntimeController::Services xrayRuntimeServices(const PageServices& services);

// The Xray tab's page, with the given navigation actions or, in the second form, the route
// table's.
QWidget* createXrayRuntimePane(const PageServices& services, XrayRuntimeActions actions, QWidget* parent);
QWidget* createXrayRuntimePane(const PageServices& services, QWidget* parent);

}  // namespace tovik
