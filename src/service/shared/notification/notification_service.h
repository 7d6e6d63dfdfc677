#pragma once

// Short desktop notifications with a text body, through the desktop's notification service on
// the session bus. Where no session bus or notification service runs, nothing is shown and the
// start-up step only logs why.

#include <QCoroTask>
#include <QDBusConnection>
#include <QString>
#include <functional>
#include <memory>

namespace tovik {

class NotificationService {
 public:
  // Opens the bus to use (blocking: a connection and its greeting); called on a worker.
  using ConnectBus = std::function<QDBusConnection()>;

  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static NotificationService& instance();
  static void setInstance(NotificationService* service);

  // `connectBus`: opens the bus to use; the session bus when empty.
  explicit NotificationService(ConnectBus connectBus = {});

  // Starts connecting to the bus and looking for the notification service, and returns without
  // waiting for the answer: the start of the application does not wait on the bus. Failures
  // are logged when the answer comes. A notification asked for meanwhile waits for the answer.
  void beginInit();
  // The same, waiting for the answer.
  QCoro::Task<void> asyncInit();
  // True once the answer came and the notification service was found.
  bool isReady() const;

  // Shows a notification with no title and `text` as its body, always as notification 0's
  // replacement. Nothing happens when the service is not ready; a refused call fails with an
  // AppFailure of category runtime.
  QCoro::Task<void> pushNotification(QString text);

 private:
  struct Lookup;
  static QCoro::Task<void> lookUp(std::shared_ptr<Lookup> lookup, ConnectBus connect);

  ConnectBus connectBus_;
  std::shared_ptr<Lookup> lookup_;  // the latest start's; none before the first
};

}  // namespace tovik
