#pragma once

// The question asked when a chosen folder already holds a backup with data: restore it,
// overwrite it with a backup of the current configurations, or cancel.

#include <QCoroTask>
#include <optional>

#include "core/backup/platform_backup_storage.h"
#include "service/settings/backup/backup_settings.h"

class QWidget;

namespace tovik {

// None when cancelled or dismissed.
QCoro::Task<std::optional<BackupExistingAction>> showExistingBackupDialog(QWidget* context, BackupTarget target);

}  // namespace tovik
