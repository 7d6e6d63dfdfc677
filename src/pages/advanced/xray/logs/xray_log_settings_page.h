#pragma once

// The core log settings page: whether the core records its logs, the error log level, DNS
// queries and masked addresses; the two log files; restoring the defaults in the editor; and
// Save, which asks before reconnecting and closes the page with true once stored. Its controls
// are made once and show each state in place: a switch pressed keeps the keyboard focus.

#include <QLabel>
#include <QPushButton>
#include <functional>

#include "pages/advanced/xray/runtime/xray_runtime_controller.h"
#include "pages/shared/page_host.h"

namespace tovik {

class IconProgressButton;
class PageAppBar;
class SettingRow;
class SettingSelect;
class FormSwitchRow;

class XrayLogSettingsPage : public PageHost<XrayRuntimeController> {
  Q_OBJECT

 public:
  using OpenLog = std::function<QCoro::Task<void>(const QWidget*, LogFileViewerParams)>;

  XrayLogSettingsPage(XrayRuntimeController::Services services, OpenLog openLog, QWidget* parent = nullptr);

 protected:
  void render() override;

 private:
  QCoro::Task<void> saveAndClose();

  void openLog(bool access);

  OpenLog openLog_;
  PageAppBar* appBar_ = nullptr;
  QWidget* loading_ = nullptr;
  QLabel* unavailable_ = nullptr;
  QWidget* editor_ = nullptr;
  FormSwitchRow* record_ = nullptr;
  QWidget* levelField_ = nullptr;
  SettingSelect* level_ = nullptr;
  FormSwitchRow* recordDns_ = nullptr;
  FormSwitchRow* maskIp_ = nullptr;
  SettingRow* accessLog_ = nullptr;
  SettingRow* errorLog_ = nullptr;
  QPushButton* restore_ = nullptr;
  QLabel* failure_ = nullptr;
  QPushButton* retry_ = nullptr;
  QWidget* actionBar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  IconProgressButton* save_ = nullptr;
};

}  // namespace tovik
