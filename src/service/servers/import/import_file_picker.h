#pragma once

// How the import service asks the user for a file: the window supplies a non-modal picker (no
// nested event loop), so the service needs no widgets and tests answer from a script.

#include <QCoroTask>
#include <QString>
#include <optional>

namespace tovik {

class ImportFilePicker {
 public:
  virtual ~ImportFilePicker() = default;
  // The path of the file the user picks among those the filter names (Qt's "Name (*.a *.b)"
  // form); none when the user cancels.
  virtual QCoro::Task<std::optional<QString>> pickOpenPath(QString filter) = 0;
};

}  // namespace tovik
