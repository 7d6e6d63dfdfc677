#pragma once

// The check of everything a backup carries, run before a backup is written and after one is
// read; the first failure stops it.

#include "core/backup/backup_document.h"

namespace tovik {

void validateBackupAssets(const BackupDocument& document);

}  // namespace tovik
