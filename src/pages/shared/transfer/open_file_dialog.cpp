/*
 * Shows a QFileDialog and hands its choice to the awaiting coroutine. The wait for the finished
 * signal races against the dialog's destruction, so it ends either way, and everything but an
 * accepted, non-empty path comes back as none.
 */
#include "pages/shared/transfer/open_file_dialog.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>

#include "core/async/cancellable.h"
#include "core/async/cancellation_signal.h"

namespace tovik {

namespace {

// Wraps the signal in a plain task, the form in which firstOf() is given it.
QCoro::Task<int> finishedOf(QFileDialog* dialog) {
  const int result = co_await qCoro(dialog, &QFileDialog::finished);
  co_return result;
}

class FileDialogOpenDialog final : public OpenFileDialog {
 public:
  QCoro::Task<std::optional<QString>> chooseOpenPath(QString nameFilter) override {
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow());
    // The dialog deletes itself after closing, so nothing here does; the QPointer tells whether it
    // still exists.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(nameFilter);
    // A dialog closed with its window (or the application) ends the wait as "no choice".
    const CancellationSignal gone = cancelledWhenDestroyed(dialog);
    // QCoro tasks run at once up to their first wait, so the signal is already being listened for
    // when the dialog opens.
    QCoro::Task<int> finished = finishedOf(dialog);
    dialog->open();
    int result = QDialog::Rejected;
    try {
      result = co_await firstOf(std::move(finished), gone);
    } catch (const CancelledError&) {
      co_return std::nullopt;
    }
    if (result != QDialog::Accepted || !dialog) co_return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) co_return std::nullopt;
    QString path = chosen.front();
    co_return path;
  }
};

}  // namespace

std::shared_ptr<OpenFileDialog> makeFileDialogOpenDialog() { return std::make_shared<FileDialogOpenDialog>(); }

}  // namespace tovik
