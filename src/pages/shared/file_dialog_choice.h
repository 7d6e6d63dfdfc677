#pragma once

// The wait on the platform's file picker that the open and save dialogs share: the picker is
// window-modal through open(), so the awaiting coroutine resumes from the application's own
// event loop, never from a nested one.

#include <QCoroTask>
#include <QString>
#include <optional>

class QFileDialog;

namespace tovik {

// A file picker over the active window that deletes itself when closed, for the caller to set up.
// Needs a running QApplication.
QFileDialog* newFileDialog();

// Shows the set-up picker and waits for it: the first chosen path, or none when the user
// cancelled, chose nothing, or the picker went away with its window (or the application).
QCoro::Task<std::optional<QString>> chosenPathOf(QFileDialog* dialog);

}  // namespace tovik
