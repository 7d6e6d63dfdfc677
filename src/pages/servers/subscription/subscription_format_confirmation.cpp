/*
 * Words the question about turning a subscription into an ordinary one and asks it in two ways:
 * through a page's PageUi, or over the window of a given widget. Both are coroutines that give
 * false without asking when their precondition fails.
 */
#include "pages/servers/subscription/subscription_format_confirmation.h"

#include <QPointer>
#include <QWidget>

#include "pages/shared/dialog_route.h"
#include "pages/shared/kit_localizations.h"

namespace tovik {

AppConfirmationDialog ordinarySubscriptionQuestion(const AppLocalizations& texts, const QString& name) {
  AppConfirmationDialog dialog;
  dialog.title = texts.subscriptionRemnawaveFormatTitle();
  dialog.message = texts.subscriptionConvertToOrdinaryMessage(name);
  dialog.cancelLabel = texts.prototypeCancel();
  dialog.confirmLabel = texts.subscriptionConvertToOrdinary();
  return dialog;
}

QCoro::Task<bool> confirmOrdinarySubscription(PageUi& ui, QString name) {
  if (!ui.isCurrent()) co_return false;
  const bool confirmed = co_await ui.confirm(ordinarySubscriptionQuestion(ui.texts(), name));
  co_return confirmed;
}

// The name is taken by value so that the coroutine owns it while the dialog is open.
QCoro::Task<bool> confirmOrdinarySubscription(QWidget* context, QString name) {
  // The widget may be destroyed while the answer is awaited; the guarded pointer then turns null.
  QPointer<QWidget> page(context);
  // A window with a dialog already open is not asked a second question over it.
  if (!page || !page->window()->isVisible() || !DialogRoute::stackOf(page->window()).isEmpty()) co_return false;
  const bool confirmed =
      co_await showAppConfirmationDialog(ordinarySubscriptionQuestion(KitLocalizations::current(), name), page);
  // A yes counts only if the page still exists.
  co_return confirmed&& page;
}

}  // namespace tovik
