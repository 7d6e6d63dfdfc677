#pragma once

// Quick actions (operating-system shortcuts to the connect page, start and stop, choosing a
// configuration, updating subscriptions). One that arrives before the application shell has
// attached its handler is held (the latest one only) and also suppresses connect-on-launch, so
// a user who starts the application through a quick action is not connected by the start-up as
// well; it runs when the handler is attached. Each kind runs at most once at a time. No
// quick-action source is wired on this platform. Runs on the UI thread.

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace tovik {

enum class ShortCutAction { openConnect, startVpn, stopVpn, chooseConfiguration, updateSubscriptions };

// The action of that name ("openConnect", ...), or nothing.
std::optional<ShortCutAction> shortCutActionNamed(const QString& name);
QString shortCutActionName(ShortCutAction action);

class ShortCutService {
 public:
  using Handler = std::function<QCoro::Task<void>(ShortCutAction)>;

  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static ShortCutService& instance();
  // Installs the service of the process (null: none).
  static void setInstance(std::shared_ptr<ShortCutService> service);

  // suppress: called when an action arrives before a handler; default: the start-up service's
  // suppression of connect-on-launch.
  explicit ShortCutService(std::function<void()> suppress = {});

  // Nothing to set up on this platform.
  QCoro::Task<void> initialize() { co_return; }
  QCoro::Task<void> refresh() { co_return; }

  // One incoming quick action by name; unknown names are ignored. A handler failure is logged.
  QCoro::Task<void> receive(QString name);
  // Installs the handler and runs the held action, if any.
  void attach(Handler handler);
  // Forgets the handler.
  void dispose() { handler_ = nullptr; }

  std::optional<ShortCutAction> pendingAction() const { return pending_; }

 private:
  std::function<void()> suppress_;
  std::shared_ptr<Handler> handler_;
  std::optional<ShortCutAction> pending_;
  std::set<ShortCutAction> running_;
};

}  // namespace tovik
