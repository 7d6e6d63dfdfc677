#include "pages/main/shell_actions.h"

#include <QDebug>
#include <QPointer>

#include "core/errors/app_failure.h"
#include "core/errors/failure_details.h"
#include "pages/main/app_language.h"
#include "pages/main/app_navigation.h"
#include "pages/main/placeholder_page.h"
#include "pages/routes/declared_route_extras.h"
#include "pages/main/app_router.h"
#include "pages/main/connection_actions.h"
#include "pages/shared/context_alert.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/connect/view/connection_failure.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

// Until the window installs the application's services, the shell can neither connect nor
// notify: a quick action then fails like any other, and is logged.
QCoro::Task<void> notifyNowhere(QString text) {
  qWarning().noquote() << "Desktop notification without a notification service:" << text;
  co_return;
}

QCoro::Task<void> showNothing() { co_return; }

// Throwing satisfies the reference return type without a coordinator to refer to. The failure
// arises at the call itself, before any connection command starts.
ConnectionCoordinator& noCoordinator() {
  throw AppFailure(FailureCategory::runtime, "servicesNotStarted", "the shell's services are not installed");
}

QCoro::Task<QString> noSubscriptions() { co_return QString(); }

QCoro::Task<bool> neverConfirmed(QWidget*, QString) { co_return false; }

ShellActions::Services defaults() {
  ShellActions::Services s;
  s.coordinator = noCoordinator;
  s.refreshSubscriptions = noSubscriptions;
  s.notify = notifyNowhere;
  s.showMainWindow = showNothing;
  // The default import page marks the text as coming from a link and uses a fixed page key. It
  // names no parent, so the page is built without a holder.
  s.importPage = [](QString text) {
    return buildRoutedPage(AppPageDestination::serversImport,
                           RouteState{QString(), ServersImportParams{text, true}, QStringLiteral("link-import")});
  };
  s.confirmOrdinarySubscription = neverConfirmed;
  return s;
}

}  // namespace

// Built on first use and shared by every action. The reference is to the live set, so a later
// setServices changes what it shows.
ShellActions::Services& ShellActions::services() {
  static Services s = defaults();
  return s;
}

// Fills each empty function from the defaults, not from the set in force. A second call that
// leaves notify empty therefore brings back the logging default instead of keeping the notifier
// installed earlier. Afterwards no service is empty, which is why callers invoke them without
// checking.
void ShellActions::setServices(Services replacement) {
  const Services base = defaults();
  if (!replacement.coordinator) replacement.coordinator = base.coordinator;
  if (!replacement.refreshSubscriptions) replacement.refreshSubscriptions = base.refreshSubscriptions;
  if (!replacement.notify) replacement.notify = base.notify;
  if (!replacement.showMainWindow) replacement.showMainWindow = base.showMainWindow;
  if (!replacement.importPage) replacement.importPage = base.importPage;
  if (!replacement.confirmOrdinarySubscription) {
    replacement.confirmOrdinarySubscription = base.confirmOrdinarySubscription;
  }
  services() = std::move(replacement);
}

QCoro::Task<void> ShellActions::handleLinkPayload(QWidget* context, QString text) {
  QPointer<QWidget> page(context);
  if (!page) co_return;
  AppRouter* router = AppRouter::of(page);
  if (!router) co_return;
  // Built after the router is found, so a missing router does not leave a page with nobody to show
  // it.
  QWidget* import = services().importPage(text);
  co_await router->pushRootPage(import);
}

bool ShellActions::linkControlStarts(LinkControlKind kind, bool disconnectedOrFailed) {
  switch (kind) {
    case LinkControlKind::connect: return true;
    case LinkControlKind::disconnect: return false;
    case LinkControlKind::toggle: return disconnectedOrFailed;
  }
  return false;
}

// Just the toggle needs the current phase, so the coordinator is initialized before its view is
// read. A phase of failed gives idle true and starts the connection; connected gives false and
// stops it. For connect and disconnect, idle stays false and linkControlStarts ignores it.
QCoro::Task<void> ShellActions::handleLinkControl(QWidget* context, LinkControlKind kind) {
  QPointer<QWidget> page(context);
  if (!page) co_return;
  bool idle = false;
  if (kind == LinkControlKind::toggle) {
    ConnectionCoordinator& coordinator = services().coordinator();
    co_await coordinator.initialize();
    const ConnectionPhase phase = coordinator.view().phase;
    idle = phase == ConnectionPhase::disconnected || phase == ConnectionPhase::failed;
  }
  // The widget may have gone while the coordinator was initializing.
  if (!page) co_return;
  const ShortCutAction action = linkControlStarts(kind, idle) ? ShortCutAction::startVpn : ShortCutAction::stopVpn;
  co_await handleMobileQuickAction(page, action);
}

void ShellActions::handleLinkNotice(QWidget* context, LinkNotice notice) {
  if (!context) return;
  const auto& l10n = AppLanguage::instance().l10n();
  ContextAlert::showToast(context,
                          notice == LinkNotice::controlDisabled ? l10n.linkControlDisabled() : l10n.linkInvalid());
}

QCoro::Task<void> ShellActions::handleMobileQuickAction(QWidget* context, ShortCutAction action) {
  QPointer<QWidget> page(context);
  // C++ forbids co_await inside a catch handler, and reporting may have to await the notifier. The
  // handler therefore just stores the exception, and the reporting runs after it.
  std::exception_ptr failure;
  try {
    AppNavigation::goPrimaryRoot(page, AppPrimaryDestination::connect);
    switch (action) {
      case ShortCutAction::openConnect:
      case ShortCutAction::chooseConfiguration: break;
      case ShortCutAction::startVpn: co_await services().coordinator().connect(); break;
      case ShortCutAction::stopVpn: co_await services().coordinator().disconnect(); break;
      case ShortCutAction::updateSubscriptions: {
        // A copy of the function stays alive in the coroutine frame while the refresh is
        // suspended. Calling it through services() would let setServices destroy the running
        // callable and its captures.
        auto refresh = services().refreshSubscriptions;
        const QString message = co_await refresh();
        if (page && !message.isEmpty()) ContextAlert::showToast(page, message);
        break;
      }
    }
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  // A cancelled action ends silently, with neither toast nor notification.
  if (ConnectionActions::isCancellation(failure)) co_return;
  if (!page) co_return;
  const auto& l10n = AppLanguage::instance().l10n();
  const bool connection = action == ShortCutAction::startVpn || action == ShortCutAction::stopVpn;
  const QString message = connection ? connectionFailureMessage(l10n, failure) : appFailureMessage(l10n, failure);
  if (connection) {
    // A notifier that fails is logged and swallowed here, so the toast below still appears.
    try {
      auto notify = services().notify;
      co_await notify(message);
    } catch (...) {
      qWarning().noquote() << "Quick action notification failed:"
                           << QString::fromStdString(failureDetails(std::current_exception()));
    }
  }
  // Tested once more because the notification was awaited. Actions other than start and stop come
  // here directly.
  if (page) ContextAlert::showToast(page, message);
}

QCoro::Task<bool> ShellActions::confirmTraySubscriptionFormat(QWidget* context, QString name) {
  QPointer<QWidget> page(context);
  // The window is shown before the widget is tested, so it comes up even when the answer is false
  // because the widget is gone. Both services are copied to outlive their suspensions.
  auto show = services().showMainWindow;
  co_await show();
  if (!page) co_return false;
  auto confirm = services().confirmOrdinarySubscription;
  const bool yes = co_await confirm(page, name);
  co_return yes;
}

QCoro::Task<void> ShellActions::applyTrayConfiguration(QWidget* context, Json changes, QString name,
                                                       std::function<QCoro::Task<void>()> validation) {
  QPointer<QWidget> page(context);
  ConnectionCoordinator& coordinator = services().coordinator();
  // The phase read next is meaningful once the coordinator has been initialized.
  co_await coordinator.initialize();
  if (coordinator.view().phase == ConnectionPhase::connected) {
    // The change may ask to apply and reconnect: the question needs the window in front.
    auto show = services().showMainWindow;
    co_await show();
  }
  if (!page) co_return;
  ConnectionChangeOptions options;
  // Lets a failed change come out of this coroutine to whoever awaits it, instead of ending here.
  options.rethrowErrors = true;
  ConnectionActions::Naming naming = [name](const ConnectionSettings&) { return name; };
  co_await ConnectionActions::applyConnectionChange(page, coordinator, std::move(changes), naming,
                                                    std::move(validation), options);
}

}  // namespace tovik
