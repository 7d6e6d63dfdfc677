#pragma once

// The speed test page: the probe preset or custom address, the time-out and the latency
// display, saved together; the activity indicator shows running latency tests. Its controls are
// made once and show each state in place (a latency batch leaves a focused select focused).

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "pages/advanced/xray/ping/ping_controller.h"
#include "pages/shared/page_host.h"

namespace tovik {

class AppActivityIndicator;
class IconProgressButton;
class SettingSelect;

class PingPage : public PageHost<PingController> {
  Q_OBJECT

 public:
  PingPage(PreferencesKey& preferences, AppEventBus& bus, QWidget* parent = nullptr);
  QLineEdit* customUrlField() const { return url_; }

 protected:
  void render() override;

 private:
  SettingSelect* preset_ = nullptr;
  SettingSelect* timeout_ = nullptr;
  SettingSelect* display_ = nullptr;
  QWidget* customField_ = nullptr;
  QLineEdit* url_ = nullptr;
  QLabel* urlError_ = nullptr;
  QLabel* probe_ = nullptr;
  QWidget* section_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* unavailable_ = nullptr;
  QLabel* unavailableError_ = nullptr;
  QLabel* error_ = nullptr;
  IconProgressButton* save_ = nullptr;
  AppActivityIndicator* activity_ = nullptr;
  int shownUrlSerial_ = -1;
  int shownReveal_ = 0;
};

}  // namespace tovik
