// Desktop notifications over a private session bus with a small notification server, and
// without any bus.

#include "service/shared/notification/notification_service.h"

#include <gtest/gtest.h>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSemaphore>
#include <QStandardPaths>
#include <memory>

#include "core/errors/app_failure.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using test::runTask;

// The notification server: records each Notify call.
class NotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  // The three lists grow together, one element per accepted call; a refused call adds nothing to
  // them.
  QStringList bodies;
  QStringList appNames;
  QList<quint32> replaces;
  bool refuse = false;

 public slots:
  // The name and the parameter types form the D-Bus signature that callers are matched against, so
  // they must not change. The trailing QDBusMessage is not part of it: Qt fills it in with the
  // incoming call.
  quint32 Notify(const QString& appName, quint32 replacesId, const QString& icon, const QString& summary,
                 const QString& body, const QStringList& actions, const QVariantMap& hints, qint32 timeout,
                 const QDBusMessage& message) {
    Q_UNUSED(icon);
    Q_UNUSED(summary);
    Q_UNUSED(actions);
    Q_UNUSED(hints);
    Q_UNUSED(timeout);
    if (refuse) {
      // Stops Qt from sending the return value as the reply, so the error sent by hand is the only
      // answer and the 0 below goes nowhere.
      message.setDelayedReply(true);
      connection->send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), "refused"));
      return 0;
    }
    appNames << appName;
    replaces << replacesId;
    bodies << body;
    return 1;
  }

 public:
  // Not owned. It must be set before a call is refused, because the error reply is sent through
  // it.
  QDBusConnection* connection = nullptr;
};

// A private bus daemon for the test, ended with it.
class PrivateBus {
 public:
  // Each early return leaves the address empty, which the tests take as the sign to skip.
  PrivateBus() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) return;
    // With --nofork the daemon stays this process's child, so the destructor can end it;
    // --print-address=1 makes it write its address to standard output.
    process_.start(daemon,
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!process_.waitForStarted(5000)) return;
    // Output may arrive in pieces, so it waits for a whole line; half an address would be useless.
    while (!process_.canReadLine()) {
      if (!process_.waitForReadyRead(10000)) return;
    }
    address_ = QString::fromUtf8(process_.readLine()).trimmed();
  }
  ~PrivateBus() {
    // Ends the daemon and waits for it, since a QProcess should not be destroyed while its program
    // still runs.
    process_.terminate();
    process_.waitForFinished(5000);
  }
  const QString& address() const { return address_; }

 private:
  QProcess process_;
  QString address_;
};

// Opens a named connection to the bus at `address`, as the service asks for it.
NotificationService::ConnectBus connectTo(QString address, QString name) {
  // Captures copies, because the service calls this later, possibly on another thread. Qt keeps
  // connections by name and hands back an existing one for a name in use, so each test closes its
  // names at the end.
  return [address, name] { return QDBusConnection::connectToBus(address, name); };
}

TEST(NotificationService, DeliversTheBodyToTheDesktopService) {
  PrivateBus bus;
  if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
  QDBusConnection server = QDBusConnection::connectToBus(bus.address(), QStringLiteral("server"));
  ASSERT_TRUE(server.isConnected());
  NotificationServer notifications;
  notifications.connection = &server;
  // The object is registered before the service name is claimed, so whoever sees the name can
  // already call Notify.
  ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                                    QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));

  NotificationService service(connectTo(bus.address(), QStringLiteral("client")));
  runTask(service.asyncInit());
  ASSERT_TRUE(service.isReady());
  runTask(service.pushNotification(QStringLiteral("Connection failed: the core did not start")));
  runTask(service.pushNotification(QStringLiteral("second")));
  EXPECT_EQ(notifications.bodies, (QStringList{"Connection failed: the core did not start", "second"}));
  EXPECT_EQ(notifications.appNames.value(0), "Tovik");
  // Zero asks for a new notification. The server answered the first call with id 1, so a service
  // that reused it would show 1 in second place and overwrite the first message.
  EXPECT_EQ(notifications.replaces, (QList<quint32>{0, 0}));

  // A refusal reaches the caller.
  notifications.refuse = true;
  // The refused call must surface as an AppFailure, unlike the missing service in the next test,
  // where the message is dropped without an error.
  EXPECT_THROW(runTask(service.pushNotification(QStringLiteral("x"))), AppFailure);
  QDBusConnection::disconnectFromBus(QStringLiteral("server"));
  QDBusConnection::disconnectFromBus(QStringLiteral("client"));
}

TEST(NotificationService, WithoutABusNothingBreaks) {
  // No socket exists at this path, so connecting fails and the service never becomes ready.
  NotificationService noBus(connectTo(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("missing")));
  runTask(noBus.asyncInit());
  EXPECT_FALSE(noBus.isReady());
  EXPECT_NO_THROW(runTask(noBus.pushNotification(QStringLiteral("lost"))));

  // A bus on which no notification service runs.
  PrivateBus bus;
  if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
  // Here the connection itself succeeds, but nobody owns the notification name, so the service
  // must still report that it is not ready.
  NotificationService quiet(connectTo(bus.address(), QStringLiteral("quiet")));
  runTask(quiet.asyncInit());
  EXPECT_FALSE(quiet.isReady());
  EXPECT_NO_THROW(runTask(quiet.pushNotification(QStringLiteral("lost"))));
  QDBusConnection::disconnectFromBus(QStringLiteral("missing"));
  QDBusConnection::disconnectFromBus(QStringLiteral("quiet"));
}

// The application starts the lookup and goes on without waiting for the bus (here held shut
// until the notification was asked for); the notification waits for the answer and is then
// shown, refused or dropped as if the answer had come first.
TEST(NotificationService, ANotificationAskedBeforeTheBusAnsweredWaitsForTheAnswer) {
  PrivateBus bus;
  if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
  struct Case {
    const char* name;
    bool busRuns;
    bool serverRuns;
    bool serverRefuses;
    QStringList shown;
    // Whether the push must end in an AppFailure; of the four cases only the refusal does.
    bool fails;
  };
  const Case cases[] = {
      {"shown", true, true, false, {QStringLiteral("early")}, false},
      {"refused", true, true, true, {}, true},
      {"no notification service", true, false, false, {}, false},
      {"no bus", false, false, false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round opens connections under the same names, so they are closed at its end; otherwise
    // the next round would get the old ones back. The server side uses the real bus even in the
    // "no bus" case.
    QDBusConnection server = QDBusConnection::connectToBus(bus.address(), QStringLiteral("early-server"));
    NotificationServer notifications;
    notifications.connection = &server;
    notifications.refuse = c.serverRefuses;
    if (c.serverRuns) {
      ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                                        QDBusConnection::ExportAllSlots));
      ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    const QString address = c.busRuns ? bus.address() : QStringLiteral("unix:path=/nonexistent/bus");
    {
      // Starts with no permits, so the lookup blocks at acquire until release is called below. The
      // shared pointer keeps the semaphore alive for as long as the service holds the function.
      auto gate = std::make_shared<QSemaphore>();
      NotificationService service([gate, open = connectTo(address, QStringLiteral("early-client"))] {
        gate->acquire();
        return open();
      });
      // Has to return while the gate is still shut: a lookup on this thread would block here, and
      // the release below would never be reached.
      service.beginInit();
      EXPECT_FALSE(service.isReady());
      // A QCoro task starts running when it is created, so the notification is already asked for
      // before the gate opens.
      QCoro::Task<void> push = service.pushNotification(QStringLiteral("early"));
      gate->release();
      bool failed = false;
      try {
        runTask(std::move(push));
      } catch (const AppFailure&) {
        failed = true;
      }
      EXPECT_EQ(failed, c.fails);
      EXPECT_EQ(notifications.bodies, c.shown);
      // Readiness depends on a notification service being present, not on its answer: the
      // "refused" case ends ready although its push failed.
      EXPECT_EQ(service.isReady(), c.serverRuns);
    }
    // The service was destroyed at the end of the block above, so its connection is closed only
    // after its last use.
    QDBusConnection::disconnectFromBus(QStringLiteral("early-client"));
    server.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    server.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("early-server"));
  }
}

}  // namespace
}  // namespace tovik

#include "notification_service_test.moc"
