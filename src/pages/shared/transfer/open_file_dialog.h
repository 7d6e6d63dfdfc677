#pragma once

// The platform's file picker behind a small interface, as the save dialog is, so that imports
// can be driven without a window.

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace tovik {

class OpenFileDialog {
 public:
  virtual ~OpenFileDialog() = default;

  // The chosen file's path, or none when the user cancelled. nameFilter: the dialog's one type
  // filter, such as "JSON or text (*.json *.txt)".
  virtual QCoro::Task<std::optional<QString>> chooseOpenPath(QString nameFilter) = 0;
};

// The real picker (QFileDialog), window-modal through open(): the awaiting coroutine resumes
// from the application's own event loop, never from a nested one. Needs a QApplication.
std::shared_ptr<OpenFileDialog> makeFileDialogOpenDialog();

}  // namespace tovik
