#pragma once

// The platform's save dialog behind a small interface, so that file exports can be tested
// without a window.

#include <memory>
#include <optional>

#include <QCoroTask>
#include <QString>

namespace tovik {

class SaveDialog {
 public:
  virtual ~SaveDialog() = default;

  // Asks the user where to save. suggestedName is the proposed file name; extension, when
  // given, is the one file-name extension of the dialog's type filter (without the dot).
  // Returns the chosen path, or nothing when the user cancelled.
  virtual QCoro::Task<std::optional<QString>> chooseSavePath(QString suggestedName,
                                                             std::optional<QString> extension) = 0;
};

// The dialog file exports use when they are given none: the platform's own, installed by the
// composition root. Without one, choosing a path fails with a state error.
std::shared_ptr<SaveDialog> defaultSaveDialog();
void setDefaultSaveDialog(std::shared_ptr<SaveDialog> dialog);

}  // namespace tovik
