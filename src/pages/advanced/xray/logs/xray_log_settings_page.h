#pragma once

// The core log settings page: whether the core records its logs, the error log level, DNS
// queries and masked addresses; the two log files; restoring the defaults in the editor; and
// Save, which asks before reconnecting and closes the page with true once stored.

#include <QPushButton>
#include <functional>

#include "pages/advanced/xray/runtime/xray_runtime_controller.h"
#include "pages/shared/page_host.h"

namespace tovik {

class RebuildColumn;

class XrayLogSettingsPage : public PageHost<XrayRuntimeController> {
  Q_OBJECT

 public:
  using OpenLog = std::function<QCoro::Task<void>(const QWidget*, LogFileViewerParams)>;

  XrayLogSettingsPage(XrayRuntimeController::Services services, OpenLog openLog, QWidget* parent = nullptr);

 protected:
  void render() override;

 private:
  QCoro::Task<void> saveAndClose();

  OpenLog openLog_;
  RebuildColumn* body_ = nullptr;
  QWidget* actionBar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace tovik
