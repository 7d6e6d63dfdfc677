#pragma once

// The real save dialog (QFileDialog), shown window-modal through open(): the awaiting
// coroutine resumes from the application's own event loop, never from a nested one.

#include <memory>

#include "core/tools/save_dialog.h"

namespace tovik {

// Needs a running QApplication.
std::shared_ptr<SaveDialog> makeFileDialogSaveDialog();

}  // namespace tovik
