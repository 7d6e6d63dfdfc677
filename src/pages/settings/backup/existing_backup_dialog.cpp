#include "pages/settings/backup/existing_backup_dialog.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/shared/app_dialog.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_localizations.h"

namespace tovik {

QCoro::Task<std::optional<BackupExistingAction>> showExistingBackupDialog(QWidget* context, BackupTarget target) {
  const QString fileName = QFileInfo(target.label).fileName();
  AppDialogBuilder builder = [fileName](QWidget* dialogContext) -> AppDialog* {
    const AppLocalizations& t = KitLocalizations::current();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    QLabel* prompt = kitLabel(t.backupExistingPrompt(), "bodyMedium", "foreground", content);
    prompt->setWordWrap(true);
    column->addWidget(prompt);
    auto* restore = new QPushButton(t.backupRestore());
    restore->setObjectName(QStringLiteral("backup-existing-restore"));
    restore->setAccessibleName(QStringLiteral("backup-existing-restore"));
    restore->setProperty("kitRole", QStringLiteral("dialogAction"));
    auto* overwrite = new QPushButton(t.backupOverwrite());
    overwrite->setObjectName(QStringLiteral("backup-existing-overwrite"));
    overwrite->setAccessibleName(QStringLiteral("backup-existing-overwrite"));
    overwrite->setProperty("kitRole", QStringLiteral("dialogAction"));
    overwrite->setProperty("variant", QStringLiteral("outline"));
    auto* cancel = new QPushButton(t.prototypeCancel());
    cancel->setObjectName(QStringLiteral("backup-existing-cancel"));
    cancel->setAccessibleName(QStringLiteral("backup-existing-cancel"));
    cancel->setProperty("kitRole", QStringLiteral("dialogAction"));
    cancel->setProperty("variant", QStringLiteral("text"));
    QObject::connect(restore, &QPushButton::clicked, restore, [dialogContext] {
      AppDialog::pop(dialogContext, QVariant(static_cast<int>(BackupExistingAction::restore)));
    });
    QObject::connect(overwrite, &QPushButton::clicked, overwrite, [dialogContext] {
      AppDialog::pop(dialogContext, QVariant(static_cast<int>(BackupExistingAction::overwrite)));
    });
    QObject::connect(cancel, &QPushButton::clicked, cancel, [dialogContext] { AppDialog::pop(dialogContext); });
    auto* dialog = new AppDialog(t.backupExistingTitle(), fileName, content, {cancel, overwrite, restore});
    dialog->setObjectName(QStringLiteral("backup-existing-dialog"));
    return dialog;
  };
  const std::optional<QVariant> answer = co_await showAppDialog(context, builder);
  std::optional<BackupExistingAction> action;
  if (answer && answer->canConvert<int>()) action = static_cast<BackupExistingAction>(answer->toInt());
  co_return action;
}

}  // namespace tovik
