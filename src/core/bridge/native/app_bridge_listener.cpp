/*
 * Turns native events into Qt signals. Statuses and errors are posted to the listener's event
 * queue, while the two request signals are emitted inside the call itself. setInstance must have
 * run before instance() is used.
 */
#include "core/bridge/native/app_bridge_listener.h"

#include <QDebug>
#include <QMetaObject>
#include "core/errors/errors.h"

namespace tovik {

namespace {
AppBridgeListener* installedAppBridgeListener = nullptr;  // owned by the composition root
}  // namespace

AppBridgeListener& AppBridgeListener::instance() {
  if (installedAppBridgeListener == nullptr) throw StateError("The bridge listener is not set up");
  return *installedAppBridgeListener;
}

void AppBridgeListener::setInstance(AppBridgeListener* service) { installedAppBridgeListener = service; }

void AppBridgeListener::vpnStatusChanged(VpnStatus status) {
  // lastStatus_ changes ahead of the queued signal, so a slot may find a newer status there than
  // the one it is handed.
  if (lastStatus_ != status) {
    lastStatus_ = status;
    qDebug().noquote() << "vpnStatusChanged" << QString::fromUtf8(enumName(status).data());
  }
  QMetaObject::invokeMethod(
      this, [this, status] { emit vpnStatus(status); }, Qt::QueuedConnection);
}

void AppBridgeListener::addStatusError(std::exception_ptr error) {
  QMetaObject::invokeMethod(
      this, [this, error] { emit vpnStatusError(error); }, Qt::QueuedConnection);
}

void AppBridgeListener::openSettings() { emit openSettingsRequested(); }

void AppBridgeListener::appleWidgetActionAvailable() { emit appleWidgetActionRequested(); }

}  // namespace tovik
