#pragma once

// The Android automation switch and access token, forwarded to the native side. Start-up and
// data clearing create one and call its activation hooks, which do nothing on the desktop.

#include <QCoroTask>

#include "core/bridge/native/bridge_channels.h"
#include "core/bridge/native/bridge_records.h"

namespace tovik {

class AndroidAutomationService {
 public:
  explicit AndroidAutomationService(AndroidAutomationHostApi api = AndroidAutomationHostApi()) : api_(api) {}

  // Activation hooks: nothing to do on this platform.
  QCoro::Task<void> activate() { co_return; }

  QCoro::Task<AndroidAutomationSettings> read() { return api_.read(); }
  QCoro::Task<AndroidAutomationSettings> resetToken() { return api_.resetToken(); }
  QCoro::Task<AndroidAutomationSettings> setEnabled(bool enabled) { return api_.setEnabled(enabled); }

 private:
  AndroidAutomationHostApi api_;
};

}  // namespace tovik
