#pragma once

// The Android pages of the tunnel: the app scope of the system VPN, the installed-app picker
// and the external automation page. On the desktop the host lists no apps and answers no
// automation calls: the pages open and show their empty and failure states.

#include <QLineEdit>
#include <QPushButton>

#include "pages/advanced/platform/android_apps_controller.h"
#include "pages/advanced/platform/android_automation_controller.h"
#include "pages/advanced/policy/policy_detail_page.h"
#include "pages/shared/page_host.h"

class QLabel;
class QVBoxLayout;

namespace tovik {

class AppSwitch;
class ButtonProgressIndicator;
class IconProgressButton;

class AndroidVpnPage : public PolicyDetailPage<PolicyEditorController> {
  Q_OBJECT

 public:
  AndroidVpnPage(PolicyEditorContext context, PolicyEditorDraft draft, QWidget* parent = nullptr);

 protected:
  void renderBody() override;

 private:
  QVBoxLayout* scopes_ = nullptr;
  QPushButton* apps_ = nullptr;
  QLabel* appsTitle_ = nullptr;
  QLabel* appsNames_ = nullptr;
  QLabel* appsBadge_ = nullptr;
  QString shownScope_;
  bool shownEnabled_ = true;
};

class AndroidAppsPage : public PageHost<AndroidAppsController> {
  Q_OBJECT

 public:
  AndroidAppsPage(QString scope, QStringList packages, AndroidAppsController::ReadApps readApps = {},
                  QWidget* parent = nullptr);

 protected:
  void render() override;

 private:
  QLabel* count_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* failure_ = nullptr;
  QLabel* failureText_ = nullptr;
  QWidget* list_ = nullptr;
  QPushButton* done_ = nullptr;
};

class AndroidAutomationPage : public PageHost<AutomationController> {
  Q_OBJECT

 public:
  explicit AndroidAutomationPage(AutomationController::Dependencies dependencies = {}, QWidget* parent = nullptr);

 protected:
  void render() override;

 private:
  QWidget* loading_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* switchSection_ = nullptr;
  AppSwitch* enable_ = nullptr;
  ButtonProgressIndicator* enabling_ = nullptr;
  QWidget* tokenSection_ = nullptr;
  IconProgressButton* copyToken_ = nullptr;
  IconProgressButton* resetToken_ = nullptr;
  IconProgressButton* copyParameters_ = nullptr;
  IconProgressButton* help_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* retry_ = nullptr;
  bool rendering_ = false;
};

}  // namespace tovik
