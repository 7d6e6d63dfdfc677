#pragma once

// The advanced page: an app bar titled "Advanced" over two tabs, the VPN tunnel pane and the
// Xray runtime page (built by the factory the route hands in; a plain placeholder without one).
// The first tab is selected when the page opens. The page offers one advanced holder (the
// connection, the core version, the uptime) to what lies in it, made when first asked for, so
// the Xray tab follows the connection through it instead of a follower of its own.

#include <QWidget>
#include <functional>
#include <memory>

#include "pages/advanced/advanced_controller.h"
#include "pages/advanced/policy/policy_editor_controller.h"

class QStackedWidget;
class QTabBar;

namespace tovik {

class PageAppBar;
class VpnTunnelPane;

// Builds the content of the Xray tab under `parent`.
using XrayPaneFactory = std::function<QWidget*(QWidget* parent)>;
// Makes the advanced holder the page offers.
using AdvancedControllerFactory = std::function<std::unique_ptr<AdvancedController>()>;

class AdvancedPage : public QWidget {
  Q_OBJECT

 public:
  AdvancedPage(PolicyEditorContext context, XrayPaneFactory xrayPane, AdvancedControllerFactory advanced = {},
               QWidget* parent = nullptr);
  ~AdvancedPage() override;

  // The holder this page offers, made on first use; none without a factory.
  AdvancedController* advancedController();
  // The holder offered by the advanced page that `widget` lies in (or is); none outside one.
  static AdvancedController* offeredController(QWidget* widget);

  QTabBar* tabs() const { return tabs_; }
  VpnTunnelPane* tunnelPane() const { return pane_; }
  QWidget* xrayPane() const { return xray_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayoutTabs();

  PageAppBar* bar_ = nullptr;
  QWidget* tabRow_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  VpnTunnelPane* pane_ = nullptr;
  QWidget* xray_ = nullptr;
  AdvancedControllerFactory makeAdvanced_;
  std::unique_ptr<AdvancedController> advanced_;
};

// The tunnel root page: the VPN tunnel pane under an app bar of its own.
QWidget* makeTunnelRootPage(PolicyEditorContext context);

// The Xray root page: the factory's content under the app bar "Xray".
QWidget* makeXrayRootPage(const XrayPaneFactory& xrayPane);

}  // namespace tovik
