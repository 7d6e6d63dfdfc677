#pragma once

// What the outside world's requests become once the shell is up: application links (an
// import text, a control link, a notice), quick actions and the tray's questions. Each turns
// into navigation, a connection command, a subscription refresh or a dialog, and reports
// failures as toasts and, for connection commands, desktop notifications.

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>

#include "core/tools/json.h"
#include "service/launch/quick_actions/short_cut_service.h"

namespace tovik {

class ConnectionCoordinator;

// The control links the shell handles.
enum class LinkControlKind { connect, disconnect, toggle };
enum class LinkNotice { invalid, controlDisabled };

class ShellActions {
 public:
  // The services the actions call; each defaults to the application's own where one exists.
  struct Services {
    std::function<ConnectionCoordinator&()> coordinator;
    // Refreshes every subscription and answers the summary to show (empty: nothing to say).
    std::function<QCoro::Task<QString>()> refreshSubscriptions;
    std::function<QCoro::Task<void>(QString text)> notify;
    std::function<QCoro::Task<void>()> showMainWindow;
    // The import page for a text that came from a link.
    std::function<QWidget*(QString text)> importPage;
    // Whether to switch a panel-format subscription to the ordinary format.
    std::function<QCoro::Task<bool>(QWidget* context, QString name)> confirmOrdinarySubscription;
  };
  static void setServices(Services services);
  static Services& services();

  // Application links.
  static QCoro::Task<void> handleLinkPayload(QWidget* context, QString text);
  static QCoro::Task<void> handleLinkControl(QWidget* context, LinkControlKind kind);
  static void handleLinkNotice(QWidget* context, LinkNotice notice);
  // Whether a control link starts (true) or stops: connect starts, disconnect stops, toggle
  // starts only from disconnected or failed.
  static bool linkControlStarts(LinkControlKind kind, bool disconnectedOrFailed);

  // Quick actions: the connect page first, then the action.
  static QCoro::Task<void> handleMobileQuickAction(QWidget* context, ShortCutAction action);

  // The tray's subscription-format question, asked with the window in front.
  static QCoro::Task<bool> confirmTraySubscriptionFormat(QWidget* context, QString name);
  // A selection in the tray menu; failures go back to the tray.
  static QCoro::Task<void> applyTrayConfiguration(QWidget* context, Json changes, QString name,
                                                  std::function<QCoro::Task<void>()> validation);
};

}  // namespace tovik
