#pragma once

// The advanced page: an app bar titled "Advanced" over two tabs, the VPN tunnel pane and the
// Xray runtime page (built by the factory the route hands in; a plain placeholder without one).
// The first tab is selected when the page opens.

#include <QWidget>
#include <functional>

#include "pages/advanced/policy/policy_editor_controller.h"

class QStackedWidget;
class QTabBar;

namespace tovik {

class PageAppBar;
class VpnTunnelPane;

// Builds the content of the Xray tab under `parent`.
using XrayPaneFactory = std::function<QWidget*(QWidget* parent)>;

class AdvancedPage : public QWidget {
  Q_OBJECT

 public:
  AdvancedPage(PolicyEditorContext context, XrayPaneFactory xrayPane, QWidget* parent = nullptr);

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
};

// The tunnel root page: the VPN tunnel pane under an app bar of its own.
QWidget* makeTunnelRootPage(PolicyEditorContext context);

// The Xray root page: the factory's content under the app bar "Xray".
QWidget* makeXrayRootPage(const XrayPaneFactory& xrayPane);

}  // namespace tovik
