#pragma once

// The diagnostics page: the core's status, version and uptime, the current connection error,
// the recently generated configuration and the two core logs, with shortcuts to the servers
// and connect pages.

#include <QPushButton>
#include <QToolButton>
#include <functional>

#include "pages/advanced/xray/runtime/xray_runtime_controller.h"
#include "pages/shared/page_host.h"

namespace tovik {

class RebuildColumn;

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
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  XrayDiagnosticsActions actions_;
  RebuildColumn* body_ = nullptr;
  QToolButton* refresh_ = nullptr;
};

}  // namespace tovik
