#pragma once

// The main window as the start-up service drives it; the window service implements it and is
// handed to AppStartupService::setWindow once the window exists.

#include <QCoroTask>

namespace tovik {

class StartupWindow {
 public:
  virtual ~StartupWindow() = default;
  // Restores the window when minimised, shows it and gives it the focus.
  virtual QCoro::Task<void> showAndFocus() = 0;
  virtual QCoro::Task<void> hide() = 0;
};

}  // namespace tovik
