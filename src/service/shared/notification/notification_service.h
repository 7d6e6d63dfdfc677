#pragma once

// Short desktop notifications with a text body, through the desktop's notification service on
// the session bus. Where no session bus or notification service runs, nothing is shown and the
// start-up step only logs why.

#include <QCoroTask>
#include <QDBusConnection>
#include <QString>
#include <optional>

namespace tovik {

class NotificationService {
 public:
  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static NotificationService& instance();
  static void setInstance(NotificationService* service);

  // `connection`: the bus to use; the session bus when absent.
  explicit NotificationService(std::optional<QDBusConnection> connection = std::nullopt);

  // Connects to the bus and looks for the notification service; failures are logged.
  QCoro::Task<void> asyncInit();
  bool isReady() const { return ready_; }

  // Shows a notification with no title and `text` as its body, always as notification 0's
  // replacement. Nothing happens when the service is not ready; a refused call fails with an
  // AppFailure of category runtime.
  QCoro::Task<void> pushNotification(QString text);

 private:
  std::optional<QDBusConnection> connection_;
  bool ready_ = false;
};

}  // namespace tovik
