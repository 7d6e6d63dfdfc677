#include "service/shared/notification/notification_service.h"

#include <QCoroDBusPendingReply>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDebug>
#include <QVariantMap>

#include "core/errors/app_failure.h"
#include "core/errors/errors.h"

namespace tovik {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

namespace {
NotificationService* installedNotificationService = nullptr;  // owned by the composition root
}  // namespace

NotificationService& NotificationService::instance() {
  if (installedNotificationService == nullptr) throw StateError("The notification service is not set up");
  return *installedNotificationService;
}

void NotificationService::setInstance(NotificationService* service) { installedNotificationService = service; }

NotificationService::NotificationService(std::optional<QDBusConnection> connection)
    : connection_(std::move(connection)) {}

QCoro::Task<void> NotificationService::asyncInit() {
  ready_ = false;
  if (!connection_) connection_ = QDBusConnection::sessionBus();
  if (!connection_->isConnected()) {
    qWarning().noquote() << "Notification setup failed: no session bus:" << connection_->lastError().message();
    co_return;
  }
  // The service may be started on demand by the bus, so an activatable name counts too.
  QDBusConnectionInterface* bus = connection_->interface();
  const bool registered = bus && bus->isServiceRegistered(kService).value();
  const bool activatable = bus && bus->activatableServiceNames().value().contains(kService);
  if (!registered && !activatable) {
    qWarning().noquote() << "Notification setup failed: no notification service on the session bus";
    co_return;
  }
  ready_ = true;
}

QCoro::Task<void> NotificationService::pushNotification(QString text) {
  if (!ready_ || !connection_) co_return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  call << QStringLiteral("Tovik") << quint32(0) << QString() << QString() << text << QStringList() << QVariantMap()
       << qint32(-1);
  QDBusPendingReply<quint32> reply = connection_->asyncCall(call);
  co_await reply;
  if (reply.isError()) {
    throw AppFailure(FailureCategory::runtime, "notificationFailed",
                     FailureCause{reply.error().name().toStdString() + ": " + reply.error().message().toStdString()});
  }
}

}  // namespace tovik
