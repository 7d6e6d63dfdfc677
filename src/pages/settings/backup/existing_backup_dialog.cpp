/*
 * Asks what to do with a backup file that is already there and turns the pressed button into an
 * optional action. The buttons close the dialog with the action's number or with nothing, and the
 * waiting coroutine converts that result back after the dialog has ended.
 */
#include "pages/settings/backup/existing_backup_dialog.h"
#include "pages/theme/style_roles.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/shared/app_dialog.h"
#include "pages/settings/settings_widgets.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/widgets/form_actions.h"

namespace tovik {

QCoro::Task<std::optional<BackupExistingAction>> showExistingBackupDialog(QWidget* context, BackupTarget target) {
  // Only the last part of the path is shown: a label of "D:/data/copy.bin" gives "copy.bin". The
  // builder captures this string by value, so it does not depend on target.
  const QString fileName = QFileInfo(target.label).fileName();
  AppDialogBuilder builder = [fileName](QWidget* dialogContext) -> AppDialog* {
    const AppLocalizations& t = KitLocalizations::current();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    QLabel* prompt = settingsText(t.backupExistingPrompt(), TextToken::settingsRow, ColorRole::foreground, content);
    prompt->setWordWrap(true);
    column->addWidget(prompt);
    auto* restore = newKitButton(t.backupRestore());
    restore->setObjectName(QStringLiteral("backup-existing-restore"));
    setKitRole(restore, KitRole::dialogAction);
    auto* overwrite = newKitButton(t.backupOverwrite());
    overwrite->setObjectName(QStringLiteral("backup-existing-overwrite"));
    setKitRole(overwrite, KitRole::dialogAction);
    setVariant(overwrite, ButtonVariant::outline);
    auto* cancel = newKitCancelButton(QStringLiteral("backup-existing-cancel"));
    setKitRole(cancel, KitRole::dialogAction);
    // The button is also the connection's context object, so the handler goes away together with
    // it.
    QObject::connect(restore, &QPushButton::clicked, restore, [dialogContext] {
      AppDialog::pop(dialogContext, QVariant(static_cast<int>(BackupExistingAction::restore)));
    });
    QObject::connect(overwrite, &QPushButton::clicked, overwrite, [dialogContext] {
      AppDialog::pop(dialogContext, QVariant(static_cast<int>(BackupExistingAction::overwrite)));
    });
    // Closing without a value is what tells cancel apart from the two actions.
    QObject::connect(cancel, &QPushButton::clicked, cancel, [dialogContext] { AppDialog::pop(dialogContext); });
    // The file's name is the user's: one run in its own direction.
    auto* dialog = new AppDialog(t.backupExistingTitle(), isolatedRun(fileName), content, {cancel, overwrite, restore});
    dialog->setObjectName(QStringLiteral("backup-existing-dialog"));
    return dialog;
  };
  const std::optional<QVariant> answer = co_await showAppDialog(context, builder);
  std::optional<BackupExistingAction> action;
  // A missing answer and an empty variant both leave action unset. Without the canConvert check,
  // an empty variant would read as 0 and be cast to an action nobody chose.
  if (answer && answer->canConvert<int>()) action = static_cast<BackupExistingAction>(answer->toInt());
  co_return action;
}

}  // namespace tovik
