#pragma once

// The Apple system VPN page (capture of all traffic and its exceptions, the VPN icon, networks
// that bypass the VPN, always-on and connect-on-demand with a preview of the Wi-Fi rules) and
// the Wi-Fi rules page. Only an Apple host answers the capability query: on the desktop the
// page shows "Temporarily unavailable" with Retry, and Save stays off.

#include <QLineEdit>
#include <QPushButton>
#include <vector>

#include "pages/advanced/policy/apple_vpn_controller.h"
#include "pages/advanced/policy/excluded_networks.h"
#include "pages/advanced/policy/policy_detail_page.h"

class QLabel;

namespace tovik {

// An editable list of Wi-Fi names; every change reports all row texts, blank rows included.
class WifiNamesEditor : public QWidget {
  Q_OBJECT

 public:
  WifiNamesEditor(QString title, std::function<void(QStringList)> onChanged, QWidget* parent = nullptr);
  void render(const QStringList& values, const QStringList& otherList, bool enabled);

 private:
  void rebuild(int count);
  void publish();

  QString title_;
  std::function<void(QStringList)> onChanged_;
  QVBoxLayout* rows_ = nullptr;
  std::vector<QLineEdit*> fields_;
  QPushButton* add_ = nullptr;
  bool rendering_ = false;
};

// The read-only summary of the on-demand rules.
class AppleWifiPreview : public QWidget {
  Q_OBJECT

 public:
  // edit: the "Edit Wi-Fi rules" action (none: not editable).
  AppleWifiPreview(bool showNetworkChoice, std::function<void()> edit, std::function<void(QString)> chooseAction,
                   QWidget* parent = nullptr);
  void render(const PolicyEditorController& holder);

 private:
  bool showChoice_;
  QVBoxLayout* lines_ = nullptr;
  QPushButton* connect_ = nullptr;
  QPushButton* disconnect_ = nullptr;
  QPushButton* edit_ = nullptr;
};

class AppleVpnPage : public PolicyDetailPage<AppleVpnController> {
  Q_OBJECT

 public:
  AppleVpnPage(PolicyEditorContext context, PolicyEditorDraft draft, QWidget* parent = nullptr);

 protected:
  void renderBody() override;
  bool saveAllowed() const override { return holder().state().appleCapabilities.has_value(); }

 private:
  QWidget* capabilities_ = nullptr;
  QWidget* capabilitiesLoading_ = nullptr;
  QWidget* capabilitiesMissing_ = nullptr;
  PolicyToggle* capture_ = nullptr;
  std::vector<std::pair<std::string, PolicyToggle*>> nested_;
  QLabel* bypassDescription_ = nullptr;
  QWidget* bypassEditor_ = nullptr;
  ExcludedNetworks* networks_ = nullptr;
  PolicyToggle* alwaysOn_ = nullptr;
  PolicyToggle* onDemand_ = nullptr;
  AppleWifiPreview* preview_ = nullptr;
};

class AppleWifiPage : public PolicyDetailPage<PolicyEditorController> {
  Q_OBJECT

 public:
  AppleWifiPage(PolicyEditorContext context, PolicyEditorDraft draft, QWidget* parent = nullptr);

 protected:
  void renderBody() override;
  bool saveAllowed() const override { return !holder().wifiConflict(); }

 private:
  WifiNamesEditor* connectNames_ = nullptr;
  WifiNamesEditor* disconnectNames_ = nullptr;
  QLabel* conflict_ = nullptr;
  AppleWifiPreview* preview_ = nullptr;
};

}  // namespace tovik
