#pragma once

// The diagnostics page: the core's status, version and uptime, the current connection error,
// the recently generated configuration and the two core logs, with shortcuts to the servers
// and connect pages. While a refresh runs, a progress indicator stands in the refresh button's
// place. Its widgets are made once and show each state in place: the uptime ticks
// every second, and the keyboard focus stays where it is.

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <functional>

#include "pages/advanced/xray/runtime/xray_runtime_controller.h"
#include "pages/shared/page_host.h"

namespace tovik {

class ButtonProgressIndicator;
class SettingRow;

struct XrayDiagnosticsActions {
  std::function<QCoro::Task<void>(const QWidget*, LogFileViewerParams)> openLog;
  std::function<QCoro::Task<void>(const QWidget*, ConfigFileViewerParams)> openConfig;
  std::function<void(const QWidget*)> goServers;
  std::function<void(const QWidget*)> goConnect;
};

class XrayDiagnosticsPage : public PageHost<XrayRuntimeController> {
  Q_OBJECT

 public:
  XrayDiagnosticsPage(XrayRuntimeController::Services services, XrayDiagnosticsActions actions,
                      QWidget* parent = nullptr);

 protected:
  void render() override;

 private:
  void openLog(bool access);

  XrayDiagnosticsActions actions_;
  QToolButton* refresh_ = nullptr;
  ButtonProgressIndicator* refreshing_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* version_ = nullptr;
  QLabel* uptime_ = nullptr;
  QLabel* connectionError_ = nullptr;
  QLabel* noError_ = nullptr;
  QLabel* loadFailure_ = nullptr;
  QLabel* noConfiguration_ = nullptr;
  SettingRow* configuration_ = nullptr;
  QWidget* logs_ = nullptr;
  SettingRow* errorLog_ = nullptr;
  SettingRow* accessLog_ = nullptr;
};

}  // namespace tovik
