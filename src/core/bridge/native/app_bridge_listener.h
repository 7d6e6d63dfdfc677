#pragma once

// The application side of the native bridge: the one process-wide listener that receives VPN
// status changes (from a native peer, or directly from the core-process commands on desktop)
// and rebroadcasts them. Values and errors reach the stream's listeners in a later turn of the
// event loop, in the order they were added.

#include <QObject>
#include <exception>
#include <optional>

#include "core/bridge/native/bridge_enums.h"

namespace tovik {

class AppBridgeListener : public QObject {
  Q_OBJECT

 public:
  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static AppBridgeListener& instance();
  static void setInstance(AppBridgeListener* service);
  explicit AppBridgeListener(QObject* parent = nullptr) : QObject(parent) {}

  // Remembers the status and logs it when it changed; always adds it to the status stream.
  void vpnStatusChanged(VpnStatus status);
  // Adds an error to the status stream (failures of the process watch).
  void addStatusError(std::exception_ptr error);
  void openSettings();
  void appleWidgetActionAvailable();

  std::optional<VpnStatus> lastStatus() const { return lastStatus_; }

 signals:
  // The broadcast VPN status stream.
  void vpnStatus(tovik::VpnStatus status);
  void vpnStatusError(std::exception_ptr error);
  // Delivered at once; nothing on desktop listens to them.
  void openSettingsRequested();
  void appleWidgetActionRequested();

 private:
  std::optional<VpnStatus> lastStatus_;
};

}  // namespace tovik
