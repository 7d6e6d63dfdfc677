/*
 * Sets up a picker for saving and awaits its path. An extension, when given, becomes the name
 * filter; without one no filter is set here.
 */
#include "pages/shared/file_dialog_save_dialog.h"

#include <QFileDialog>

#include "pages/shared/file_dialog_choice.h"

namespace tovik {

namespace {

class FileDialogSaveDialog final : public SaveDialog {
 public:
  QCoro::Task<std::optional<QString>> chooseSavePath(QString suggestedName, std::optional<QString> extension) override {
    QFileDialog* dialog = newFileDialog();
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);
    // An extension of txt gives the filter "TXT (*.txt)".
    if (extension) dialog->setNameFilter(QStringLiteral("%1 (*.%2)").arg(extension->toUpper(), *extension));
    std::optional<QString> path = co_await chosenPathOf(dialog);
    co_return path;
  }
};

}  // namespace

std::shared_ptr<SaveDialog> makeFileDialogSaveDialog() { return std::make_shared<FileDialogSaveDialog>(); }

}  // namespace tovik
