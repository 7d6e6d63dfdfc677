#pragma once

// The tunnel's own detail pages: its DNS servers, whether it carries IPv6, the interface the
// core's connections leave through, and the Windows system VPN switches with the networks that
// bypass the tunnel. Each edits a copy of the draft it was opened with and closes with true
// after a save.

#include <QEvent>
#include <map>

#include "pages/advanced/policy/excluded_networks.h"
#include "pages/advanced/policy/outbound_interface_controller.h"
#include "pages/advanced/policy/policy_detail_page.h"

class QLabel;

namespace tovik {

class DnsTextField;

class TunnelDnsPage : public PolicyDetailPage<PolicyEditorController> {
  Q_OBJECT

 public:
  TunnelDnsPage(PolicyEditorContext context, PolicyEditorDraft draft, QWidget* parent = nullptr);
  DnsTextField* field(TunnelDnsField field) const;

 protected:
  void renderBody() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::map<TunnelDnsField, DnsTextField*> fields_;
  class PolicyToggle* dnsOverTls_ = nullptr;
};

class TunnelNetworkPage : public PolicyDetailPage<PolicyEditorController> {
  Q_OBJECT

 public:
  TunnelNetworkPage(PolicyEditorContext context, PolicyEditorDraft draft, QWidget* parent = nullptr);

 protected:
  void renderBody() override;
  bool saveAllowed() const override;

 private:
  QLabel* conflict_ = nullptr;
  class PolicyToggle* ipv6_ = nullptr;
};

class OutboundInterfacePage : public PolicyDetailPage<OutboundInterfaceController> {
  Q_OBJECT

 public:
  OutboundInterfacePage(PolicyEditorContext context, PolicyEditorDraft draft, QWidget* parent = nullptr);

 protected:
  void renderBody() override;
  bool saveAllowed() const override;

 private:
  QWidget* loading_ = nullptr;
  QWidget* list_ = nullptr;
  QWidget* unavailable_ = nullptr;
  // What the list was drawn from, so that it is rebuilt only when that changes.
  std::vector<OutboundInterfaceOption> shown_;
  QString shownSelection_;
  bool shownEnabled_ = true;
};

class WindowsVpnPage : public PolicyDetailPage<PolicyEditorController> {
  Q_OBJECT

 public:
  WindowsVpnPage(PolicyEditorContext context, PolicyEditorDraft draft, QWidget* parent = nullptr);
  ExcludedNetworks* networks() const { return networks_; }

 protected:
  void renderBody() override;
  bool saveAllowed() const override;

 private:
  class PolicyToggle* alwaysOn_ = nullptr;
  class PolicyToggle* localSubnets_ = nullptr;
  QLabel* badge_ = nullptr;
  ExcludedNetworks* networks_ = nullptr;
  QLabel* ipv6Note_ = nullptr;
  class QPushButton* chooseInterface_ = nullptr;
};

}  // namespace tovik
