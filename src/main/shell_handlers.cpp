/*
 * Connects the tray, the quick actions and the application links to ShellActions, with the shell's
 * widget as context. Each callback holds the widget through a QPointer, which turns null when the
 * widget is destroyed, so a late call does nothing or answers no. Attaching replaces the tray's
 * two callbacks; detaching clears them, disposes of the shortcuts' handler and detaches the link
 * dispatcher.
 */
#include "main/shell_handlers.h"

#include <QDebug>
#include <QPointer>

#include "core/errors/failure_details.h"
#include "main/app_services.h"
#include "pages/main/shell_actions.h"
#include "service/launch/quick_actions/short_cut_service.h"
#include "service/shared/menu/tray/tray_service.h"
#include "service/shared/share/app_links/app_link_intake.h"

namespace tovik {

namespace {

// The link dispatcher's attach runs what waited; nobody waits for it.
QCoro::Task<void> attachLinks(AppLinkIntake& intake, TovikLinkHandlers handlers) {
  // The caller drops this task, so an exception that is not caught here would reach nobody.
  try {
    co_await intake.dispatcher().attach(std::move(handlers));
  } catch (...) {
    qWarning().noquote() << "Link handlers error:" << QString::fromStdString(failureDetails(std::current_exception()));
  }
}

TovikLinkHandlers linkHandlers(QPointer<QWidget> context) {
  TovikLinkHandlers handlers;
  handlers.onPayload = [context](QString payload) -> QCoro::Task<void> {
    if (context) co_await ShellActions::handleLinkPayload(context, std::move(payload));
  };
  handlers.onControl = [context](TovikLinkKind kind) -> QCoro::Task<void> {
    if (!context) co_return;
    // Toggle is the fallback: a kind that is neither connect nor disconnect ends up as toggle.
    LinkControlKind control = LinkControlKind::toggle;
    if (kind == TovikLinkKind::connect) control = LinkControlKind::connect;
    if (kind == TovikLinkKind::disconnect) control = LinkControlKind::disconnect;
    co_await ShellActions::handleLinkControl(context, control);
  };
  handlers.onNotice = [context](TovikLinkNotice notice) {
    if (!context) return;
    // Two outcomes: a notice other than controlDisabled is shown as invalid.
    ShellActions::handleLinkNotice(
        context, notice == TovikLinkNotice::controlDisabled ? LinkNotice::controlDisabled : LinkNotice::invalid);
  };
  return handlers;
}

}  // namespace

void attachShellHandlers(AppServices& services, QWidget* context) {
  QPointer<QWidget> guarded(context);
  TrayService& tray = services.tray();
  tray.apply = [guarded](Json change, QString name,
                         std::function<QCoro::Task<void>()> validation) -> QCoro::Task<void> {
    if (guarded)
      co_await ShellActions::applyTrayConfiguration(guarded, std::move(change), std::move(name), std::move(validation));
  };
  tray.confirm = [guarded](QString name) -> QCoro::Task<bool> {
    // With the shell gone nobody can answer, so the question counts as declined.
    if (!guarded) co_return false;
    const bool accepted = co_await ShellActions::confirmTraySubscriptionFormat(guarded, std::move(name));
    co_return accepted;
  };
  services.shortcuts().attach([guarded](ShortCutAction action) -> QCoro::Task<void> {
    if (guarded) co_await ShellActions::handleMobileQuickAction(guarded, action);
  });
  attachLinks(services.linkIntake(), linkHandlers(guarded));
}

void detachShellHandlers(AppServices& services) {
  // A null tray means there are no callbacks to clear.
  if (TrayService* tray = services.trayIfBuilt()) {
    tray->apply = nullptr;
    tray->confirm = nullptr;
  }
  services.shortcuts().dispose();
  services.linkIntake().dispatcher().detach();
}

}  // namespace tovik
