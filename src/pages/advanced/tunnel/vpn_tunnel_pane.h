#pragma once

// The "VPN tunnel" pane: how system traffic is captured (platform, VPN status, tunnel
// addresses), one row per tunnel detail page, restoring the default policy into the draft, and
// the save bar while the draft differs from the stored policy.

#include <QPushButton>
#include <QWidget>
#include <map>

#include "pages/advanced/policy/policy_editor_controller.h"
#include "pages/shared/page_host.h"

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace tovik {

class ButtonProgressIndicator;
class PolicyActions;
class PolicyValueRow;

// One tappable row of the connection parameters: icon, title, subtitle, progress or chevron.
class TunnelEntryRow : public QPushButton {
  Q_OBJECT

 public:
  TunnelEntryRow(const QString& title, QWidget* parent = nullptr);
  void render(const QString& subtitle, bool enabled, bool loading);
  QLabel* subtitleText() const { return subtitle_; }
  // As tall as its two lines need.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  QLabel* subtitle_ = nullptr;
  QLabel* chevron_ = nullptr;
  ButtonProgressIndicator* progress_ = nullptr;
};

class VpnTunnelPane : public PageHost<PolicyEditorController> {
  Q_OBJECT

 public:
  explicit VpnTunnelPane(PolicyEditorContext context, QWidget* parent = nullptr);

  // The rows this platform offers, in the pane's order.
  static std::vector<TunnelDestination> offeredDestinations(ConnectionPlatform platform, WindowsMode mode,
                                                            bool validatesInterface);
  // "Windows", "Linux", ...
  static QString platformLabel(ConnectionPlatform platform);

  TunnelEntryRow* entry(TunnelDestination destination) const;
  PolicyActions* actions() const { return actions_; }

 protected:
  void render() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QStackedWidget* views_ = nullptr;
  QWidget* waiting_ = nullptr;
  QWidget* retryView_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QLabel* error_ = nullptr;
  PolicyValueRow* platformRow_ = nullptr;
  PolicyValueRow* vpnRow_ = nullptr;
  PolicyValueRow* ipv4Row_ = nullptr;
  PolicyValueRow* ipv6Row_ = nullptr;
  std::map<TunnelDestination, TunnelEntryRow*> entries_;
  QPushButton* restore_ = nullptr;
  PolicyActions* actions_ = nullptr;
};

}  // namespace tovik
