/*
 * Holds one process-wide save dialog and hands out a failing one while none is installed.
 */
#include "core/tools/save_dialog.h"

#include "core/errors/errors.h"

namespace tovik {

namespace {

class MissingSaveDialog final : public SaveDialog {
 public:
  QCoro::Task<std::optional<QString>> chooseSavePath(QString, std::optional<QString>) override {
    throw StateError("No save dialog is set up");
    // Never reached, but it makes this a coroutine, so the error surfaces when the task is
    // awaited.
    co_return std::nullopt;
  }
};

std::shared_ptr<SaveDialog>& installedDialog() {
  static std::shared_ptr<SaveDialog> dialog;
  return dialog;
}

}  // namespace

std::shared_ptr<SaveDialog> defaultSaveDialog() {
  if (auto dialog = installedDialog()) return dialog;
  return std::make_shared<MissingSaveDialog>();
}

// Installing a null pointer brings the failing dialog back.
void setDefaultSaveDialog(std::shared_ptr<SaveDialog> dialog) { installedDialog() = std::move(dialog); }

}  // namespace tovik
