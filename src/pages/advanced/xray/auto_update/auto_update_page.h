#pragma once

// The automatic updates page: whether subscriptions and routing data refresh on their own and
// how often, saved together; the activity indicator shows running downloads, and Save its own
// progress while it stores them. Its controls are
// made once and show each state in place: a switch pressed keeps the keyboard focus.

#include <QLabel>
#include <QPushButton>

#include "pages/advanced/xray/auto_update/auto_update_controller.h"
#include "pages/shared/page_host.h"

namespace tovik {

class IconProgressButton;
class SettingSelect;
class FormSwitchRow;

class AutoUpdatePage : public PageHost<AutoUpdateController> {
  Q_OBJECT

 public:
  explicit AutoUpdatePage(PreferencesKey& preferences, QWidget* parent = nullptr);

 protected:
  void render() override;

 private:
  QWidget* loading_ = nullptr;
  QWidget* unavailable_ = nullptr;
  QWidget* section_ = nullptr;
  FormSwitchRow* subscriptions_ = nullptr;
  SettingSelect* subscriptionInterval_ = nullptr;
  FormSwitchRow* geoData_ = nullptr;
  SettingSelect* geoDataInterval_ = nullptr;
  QLabel* failure_ = nullptr;
  IconProgressButton* save_ = nullptr;
};

}  // namespace tovik
