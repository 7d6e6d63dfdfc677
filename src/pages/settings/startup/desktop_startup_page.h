#pragma once

// The start-up choices on a page of their own, each with a hint: connect after launch, launch at
// login and start hidden. It lays out the settings page's two holders differently.

#include <functional>
#include <memory>

#include "pages/settings/desktop_settings_controller.h"
#include "pages/settings/settings_controller.h"
#include "pages/settings/settings_widgets.h"
#include "pages/shared/page_host.h"

namespace tovik {

class FormSwitchRow;
class SettingRow;

class PageAppBar;

class DesktopStartupPage : public PageHost<SettingsController> {
  Q_OBJECT

 public:
  DesktopStartupPage(SettingsController::Services settings, DesktopSettingsController::Services desktop,
                     QWidget* parent = nullptr);
  ~DesktopStartupPage() override;

  DesktopSettingsController& desktop() const { return *desktop_; }

 protected:
  void render() override;

 private:
  void build();

  bool hosted_ = false;
  std::unique_ptr<PageUi> desktopUi_;
  std::unique_ptr<DesktopSettingsController> desktop_;
  FormSwitchRow* connectAfterLaunch_ = nullptr;
  FormSwitchRow* launchAtLogin_ = nullptr;
  LaunchApprovalNotice* approval_ = nullptr;
  FormSwitchRow* startHidden_ = nullptr;
};

}  // namespace tovik
