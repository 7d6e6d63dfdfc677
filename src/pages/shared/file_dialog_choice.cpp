/*
 * Makes a self-deleting picker and turns its finished signal into an awaited path. The wait races
 * that signal against the dialog's destruction, and a wait that ends without a path gives an empty
 * optional.
 */
#include "pages/shared/file_dialog_choice.h"

#include <QApplication>
#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>

#include "core/async/cancellable.h"
#include "core/async/cancellation_signal.h"

namespace tovik {

namespace {

QCoro::Task<int> finishedOf(QFileDialog* dialog) {
  const int result = co_await qCoro(dialog, &QFileDialog::finished);
  co_return result;
}

}  // namespace

QFileDialog* newFileDialog() {
  auto* dialog = new QFileDialog(QApplication::activeWindow());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  return dialog;
}

QCoro::Task<std::optional<QString>> chosenPathOf(QFileDialog* shown) {
  QPointer<QFileDialog> dialog = shown;
  // A dialog closed with its window (or the application) ends the wait as "no choice".
  const CancellationSignal gone = cancelledWhenDestroyed(dialog);
  // The task starts running when it is called, so it already listens for finished by the time
  // open() shows the picker.
  QCoro::Task<int> finished = finishedOf(dialog);
  dialog->open();
  int result = QDialog::Rejected;
  try {
    result = co_await firstOf(std::move(finished), gone);
  } catch (const CancelledError&) {
    co_return std::nullopt;
  }
  // The picker deletes itself on closing, so the guarded pointer is checked before the files are
  // read.
  if (result != QDialog::Accepted || !dialog) co_return std::nullopt;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) co_return std::nullopt;
  QString path = chosen.front();
  co_return path;
}

}  // namespace tovik
