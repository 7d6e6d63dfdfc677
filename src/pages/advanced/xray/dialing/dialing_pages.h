#pragma once

// The server dialing page (domain resolution and Happy Eyeballs) and the LAN proxy page (its
// port), both framed like the other policy detail pages: a Retry or progress view until the
// draft is loaded, the failure panel over the action bar, Save closing the page with true. Their
// controls are made once and show each state in place.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "pages/advanced/xray/dialing/lan_proxy_controller.h"
#include "pages/advanced/xray/dialing/server_dialing_controller.h"
#include "pages/shared/page_host.h"

namespace tovik {

class SettingSelect;
class XrayToggleField;

class ServerDialingPage : public PageHost<ServerDialingController> {
  Q_OBJECT

 public:
  explicit ServerDialingPage(PolicyDraftController::Services services, QWidget* parent = nullptr);

 protected:
  void render() override;

 private:
  QWidget* loading_ = nullptr;
  QPushButton* retry_ = nullptr;
  QWidget* section_ = nullptr;
  SettingSelect* strategy_ = nullptr;
  XrayToggleField* happyEyeballs_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* save_ = nullptr;
};

class LanProxyPage : public PageHost<LanProxyController> {
  Q_OBJECT

 public:
  explicit LanProxyPage(PolicyDraftController::Services services, QWidget* parent = nullptr);
  QLineEdit* portField() const { return port_; }

 protected:
  void render() override;

 private:
  QWidget* content_ = nullptr;
  QWidget* waiting_ = nullptr;
  QPushButton* retry_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLabel* portError_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* save_ = nullptr;
  int shownPortSerial_ = -1;
};

}  // namespace tovik
