#include "pages/settings/backup/dialog_backup_folder_picker.h"

#include <QFileDialog>

#include "pages/shared/file_dialog_choice.h"

namespace tovik {

namespace {

class DialogBackupFolderPicker : public BackupFolderPicker {
 public:
  QCoro::Task<std::optional<QString>> pickFolder() override {
    QFileDialog* dialog = newFileDialog();
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    std::optional<QString> folder = co_await chosenPathOf(dialog);
    co_return folder;
  }
};

}  // namespace

std::shared_ptr<BackupFolderPicker> makeDialogBackupFolderPicker() { return std::make_shared<DialogBackupFolderPicker>(); }

}  // namespace tovik
