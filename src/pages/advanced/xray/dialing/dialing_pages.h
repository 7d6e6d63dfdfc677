#pragma once

// The server dialing page (domain resolution and Happy Eyeballs) and the LAN proxy page (its
// port): policy detail pages like the tunnel's, on the policy holder with its reconnect question
// and "Save failed" title; a progress indicator or Retry until the draft is loaded, Save closing
// the page with true. Their controls are made once and show each state in place, so a control
// changed keeps the keyboard focus.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "pages/advanced/policy/policy_detail_page.h"
#include "pages/advanced/xray/dialing/lan_proxy_controller.h"
#include "pages/advanced/xray/dialing/server_dialing_controller.h"

namespace tovik {

class SettingSelect;
class FormSwitchRow;

class ServerDialingPage : public PolicyDetailPage<ServerDialingController> {
  Q_OBJECT

 public:
  explicit ServerDialingPage(PolicyEditorContext context, QWidget* parent = nullptr);

 protected:
  void renderBody() override;
  bool saveAllowed() const override;

 private:
  QWidget* loading_ = nullptr;
  QPushButton* retry_ = nullptr;
  QWidget* section_ = nullptr;
  SettingSelect* strategy_ = nullptr;
  FormSwitchRow* happyEyeballs_ = nullptr;
};

class LanProxyPage : public PolicyDetailPage<LanProxyController> {
  Q_OBJECT

 public:
  explicit LanProxyPage(PolicyEditorContext context, QWidget* parent = nullptr);
  QLineEdit* portField() const { return port_; }

 protected:
  void renderBody() override;
  bool saveAllowed() const override;
  QCoro::Task<void> save() override;

 private:
  void revealPort();

  QWidget* content_ = nullptr;
  QWidget* waiting_ = nullptr;
  QPushButton* retry_ = nullptr;
  QWidget* portBox_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLabel* portError_ = nullptr;
  int shownPortSerial_ = -1;
};

}  // namespace tovik
