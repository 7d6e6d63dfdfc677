#include "pages/shared/transfer/open_file_dialog.h"

#include <QFileDialog>

#include "pages/shared/file_dialog_choice.h"

namespace tovik {

namespace {

class FileDialogOpenDialog final : public OpenFileDialog {
 public:
  QCoro::Task<std::optional<QString>> chooseOpenPath(QString nameFilter) override {
    QFileDialog* dialog = newFileDialog();
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(nameFilter);
    std::optional<QString> path = co_await chosenPathOf(dialog);
    co_return path;
  }
};

}  // namespace

std::shared_ptr<OpenFileDialog> makeFileDialogOpenDialog() { return std::make_shared<FileDialogOpenDialog>(); }

}  // namespace tovik
