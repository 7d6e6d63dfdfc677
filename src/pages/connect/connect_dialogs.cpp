/*
 * Asks for confirmation of a destructive step and resumes the caller with the answer. A builder
 * assembles the dialog from a warning callout and two buttons; each button closes it by popping a
 * bool, which the coroutine waiting on showAppDialog() turns into its result.
 */
#include "pages/connect/connect_dialogs.h"

#include "pages/shared/app_dialog.h"
#include "pages/shared/kit_localizations.h"

namespace tovik {

QCoro::Task<bool> showDestructiveConfirmationDialog(QWidget* context, QString title, QString message, QString warning,
                                                    QString confirmLabel) {
  const QString cancelLabel = KitLocalizations::current().prototypeCancel();
  AppDialogBuilder builder = [=](QWidget* dialogContext) {
    auto* callout = new ConnectCallout(KitGlyph::warning, warning, true);
    ConnectDialogButton::Options cancel;
    cancel.label = cancelLabel;
    cancel.action = [dialogContext] { AppDialog::pop(dialogContext, false); };
    cancel.outlined = true;
    ConnectDialogButton::Options confirm;
    confirm.label = confirmLabel;
    confirm.action = [dialogContext] { AppDialog::pop(dialogContext, true); };
    confirm.icon = KitGlyph::trash;
    confirm.destructive = true;
    auto* no = new ConnectDialogButton(cancel);
    no->setObjectName(QStringLiteral("dialog-cancel"));
    auto* yes = new ConnectDialogButton(confirm);
    yes->setObjectName(QStringLiteral("dialog-confirm"));
    return new AppDialog(title, message, callout, {no, yes});
  };
  const std::optional<QVariant> answer = co_await showAppDialog(context, builder);
  // A dialog closed without an answer gives no value, which counts as a refusal just like the
  // cancel button's false.
  co_return answer && answer->toBool();
}

}  // namespace tovik
