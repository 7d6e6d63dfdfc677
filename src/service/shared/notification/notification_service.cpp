#include "service/shared/notification/notification_service.h"

#include <QCoroDBusPendingReply>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDebug>
#include <QStringList>
#include <QVariantMap>
#include <exception>
#include <optional>

#include "core/async/completion.h"
#include "core/async/run_in_pool.h"
#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "core/errors/failure_details.h"

namespace tovik {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage busCall(const QString& method) {
  return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                        QStringLiteral("org.freedesktop.DBus"), method);
}

}  // namespace

// One start's connection and answer. Shared with the lookup still running, so a service taken
// down before the bus answered leaves the lookup nothing freed to touch.
struct NotificationService::Lookup {
  std::optional<QDBusConnection> connection;
  bool ready = false;
  std::shared_ptr<Completion> answered = Completion::create();
};

namespace {

NotificationService* installedNotificationService = nullptr;  // owned by the composition root

// Whether the notification service runs on the bus, or the bus would start it on demand.
QCoro::Task<bool> notificationServiceOnBus(QDBusConnection connection) {
  QDBusMessage owner = busCall(QStringLiteral("NameHasOwner"));
  owner << kService;
  // Both questions are on their way before the first answer is awaited: one round trip.
  QDBusPendingReply<bool> registered = connection.asyncCall(owner);
  QDBusPendingReply<QStringList> activatable = connection.asyncCall(busCall(QStringLiteral("ListActivatableNames")));
  co_await registered;
  co_await activatable;
  const bool found = (registered.isValid() && registered.value()) ||
                     (activatable.isValid() && activatable.value().contains(kService));
  co_return found;
}

}  // namespace

NotificationService& NotificationService::instance() {
  if (installedNotificationService == nullptr) throw StateError("The notification service is not set up");
  return *installedNotificationService;
}

void NotificationService::setInstance(NotificationService* service) { installedNotificationService = service; }

NotificationService::NotificationService(ConnectBus connectBus) : connectBus_(std::move(connectBus)) {
  if (!connectBus_) connectBus_ = [] { return QDBusConnection::sessionBus(); };
}

void NotificationService::beginInit() {
  lookup_ = std::make_shared<Lookup>();
  lookUp(lookup_, connectBus_);
}

QCoro::Task<void> NotificationService::asyncInit() {
  beginInit();
  const std::shared_ptr<Lookup> lookup = lookup_;
  co_await lookup->answered->wait();
}

bool NotificationService::isReady() const { return lookup_ && lookup_->answered->isSet() && lookup_->ready; }

QCoro::Task<void> NotificationService::lookUp(std::shared_ptr<Lookup> lookup, ConnectBus connect) {
  try {
    // Opening the bus blocks until the bus greets us, or fails: on a worker, not on the window's thread.
    QDBusConnection connection = co_await runInPool(std::move(connect), PoolKind::blockingJobs);
    lookup->connection = connection;
    if (!connection.isConnected()) {
      qWarning().noquote() << "Notification setup failed: no session bus:" << connection.lastError().message();
    } else if (!co_await notificationServiceOnBus(connection)) {
      qWarning().noquote() << "Notification setup failed: no notification service on the session bus";
    } else {
      lookup->ready = true;
    }
  } catch (...) {
    qWarning().noquote() << "Notification setup failed:"
                         << QString::fromStdString(failureDetails(std::current_exception()));
  }
  lookup->answered->set();
}

QCoro::Task<void> NotificationService::pushNotification(QString text) {
  const std::shared_ptr<Lookup> lookup = lookup_;
  if (!lookup) co_return;
  // Asked before the bus answered: the answer decides, as it would have had it come first.
  co_await lookup->answered->wait();
  if (!lookup->ready || !lookup->connection) co_return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  call << QStringLiteral("Tovik") << quint32(0) << QString() << QString() << text << QStringList() << QVariantMap()
       << qint32(-1);
  QDBusPendingReply<quint32> reply = lookup->connection->asyncCall(call);
  co_await reply;
  if (reply.isError()) {
    throw AppFailure(FailureCategory::runtime, "notificationFailed",
                     FailureCause{reply.error().name().toStdString() + ": " + reply.error().message().toStdString()});
  }
}

}  // namespace tovik
