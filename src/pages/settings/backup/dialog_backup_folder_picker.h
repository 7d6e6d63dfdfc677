#pragma once

// The backup service's folder picker in the window: the platform's folder dialog, window-modal,
// awaited without a nested event loop.

#include <memory>

#include "core/backup/platform_backup_storage.h"

namespace tovik {

std::shared_ptr<BackupFolderPicker> makeDialogBackupFolderPicker();

}  // namespace tovik
