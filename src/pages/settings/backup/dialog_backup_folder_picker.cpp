#include "pages/settings/backup/dialog_backup_folder_picker.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>

#include "core/async/completion.h"

namespace tovik {

namespace {

// The choice is read when the dialog finishes, before the dialog is deleted, so that a late
// resumption of the waiting coroutine never reads a dialog that is gone.
class DialogBackupFolderPicker : public BackupFolderPicker {
 public:
  QCoro::Task<std::optional<QString>> pickFolder() override {
    auto* dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    auto chosen = std::make_shared<std::optional<QString>>();
    const std::shared_ptr<Completion> done = Completion::create();
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen, done](int result) {
      const QStringList selected = dialog->selectedFiles();
      if (result == QDialog::Accepted && !selected.isEmpty() && !selected.front().isEmpty()) *chosen = selected.front();
      done->set();
      dialog->deleteLater();
    });
    // Closed with its window (or the application): no choice.
    QObject::connect(dialog, &QObject::destroyed, [done] { done->set(); });
    dialog->open();
    co_await done->wait();
    std::optional<QString> folder = *chosen;
    co_return folder;
  }
};

}  // namespace

std::shared_ptr<BackupFolderPicker> makeDialogBackupFolderPicker() {
  return std::make_shared<DialogBackupFolderPicker>();
}

}  // namespace tovik
