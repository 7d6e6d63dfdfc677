/*
 * Declares a page with two controllers: the base class hosts the settings controller, while the
 * page itself owns a second one for the desktop choices, together with a page UI of its own. The
 * services arrive in one struct that the page keeps, and the page overrides both render and
 * resizeEvent, so that its look can depend on state as well as on size.
 */
#pragma once

// The settings page: appearance, language, start-up, data and About on one scrolling page, in two
// columns when the window is wider than 900 pixels. Every change takes effect at once.

#include <QCoroTask>
#include <QPointer>
#include <QSlider>
#include <functional>
#include <memory>

#include "pages/settings/desktop_settings_controller.h"
#include "pages/settings/settings_controller.h"
#include "pages/settings/settings_widgets.h"
#include "pages/shared/page_host.h"

class QBoxLayout;
class QScrollArea;

namespace tovik {

class FormSwitchRow;
class SettingRow;

class BackupService;
class PageAppBar;

// The services are held by reference, so they must outlive the page that keeps this struct. The
// core version is read through a task, so its text may arrive after the page is already on screen.
struct SettingsPageServices {
  PreferencesKey& preferences;
  AppEventBus& bus;
  AppDataCleanupService& cleanup;
  AppStartupService& startup;
  BackupService& backup;
  std::function<QString()> appVersion;
  std::function<QCoro::Task<QString>()> xrayVersion;
};

class SettingsPage : public PageHost<SettingsController> {
  Q_OBJECT

 public:
  explicit SettingsPage(SettingsPageServices services, QWidget* parent = nullptr);
  ~SettingsPage() override;

  // Dereferences the pointer unchecked and keeps ownership: the reference is good only while
  // desktop_ is set.
  DesktopSettingsController& desktop() const { return *desktop_; }

 protected:
  void render() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  QCoro::Task<void> clearAllData();
  void relayout();
  double windowWidth() const;

  SettingsPageServices services_;
  bool hosted_ = false;
  std::unique_ptr<PageUi> desktopUi_;
  // Declared after desktopUi_, so plain member destruction ends the controller before its page UI.
  std::unique_ptr<DesktopSettingsController> desktop_;

  PageAppBar* appBar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
  QBoxLayout* columns_ = nullptr;
  QLabel* failure_ = nullptr;
  QList<ThemeChoiceButton*> themes_;
  QWidget* themeBox_ = nullptr;
  QSlider* scale_ = nullptr;
  QLabel* scaleValue_ = nullptr;
  FormSwitchRow* compact_ = nullptr;
  SettingsLinkRow* language_ = nullptr;
  FormSwitchRow* connectAfterLaunch_ = nullptr;
  FormSwitchRow* launchAtLogin_ = nullptr;
  FormSwitchRow* startHidden_ = nullptr;
  LaunchApprovalNotice* approval_ = nullptr;
  SettingsLinkRow* backup_ = nullptr;
  SettingsLinkRow* clearResources_ = nullptr;
  SettingsLinkRow* clearAll_ = nullptr;
  SettingRow* appVersion_ = nullptr;
  SettingRow* xrayVersion_ = nullptr;
};

}  // namespace tovik
