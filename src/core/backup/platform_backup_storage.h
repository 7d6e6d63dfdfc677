#pragma once

// Where the backup lies: a folder the user chose, holding "Tovik-backup.json". Reads stop as
// soon as the file would pass 64 MiB; writes replace the file atomically and leave it readable
// by its owner only, since it holds age secret keys.

#include <QByteArray>
#include <QCoroTask>
#include <QIODevice>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/tools/json.h"

namespace tovik {

struct BackupTarget {
  QString identifier;  // the folder's absolute path
  QString label;       // the file's path, shown to the user

  Json toJson() const;
  // Both members are required texts; a FormatError otherwise.
  static BackupTarget fromJson(const Json& json);
  bool operator==(const BackupTarget&) const = default;
};

// The platform's folder picker; none when the user cancels.
class BackupFolderPicker {
 public:
  virtual ~BackupFolderPicker() = default;
  virtual QCoro::Task<std::optional<QString>> pickFolder() = 0;
};

class PlatformBackupStorage {
 public:
  // Without a picker, select fails: the window injects its folder dialog.
  explicit PlatformBackupStorage(std::shared_ptr<BackupFolderPicker> picker = nullptr);

  // `create` and `local` have no effect on this platform.
  QCoro::Task<std::optional<BackupTarget>> select(bool create = false, bool local = false);
  QCoro::Task<bool> hasContents(BackupTarget target);
  QCoro::Task<QByteArray> read(BackupTarget target);
  QCoro::Task<void> write(BackupTarget target, QByteArray bytes);

  // The target's file; FormatError "Choose a backup directory again" for a relative folder.
  static QString fileOf(const BackupTarget& target);
  static BackupTarget targetFor(const QString& folder);

 private:
  std::shared_ptr<BackupFolderPicker> picker_;
};

// Collects the stream; FormatError "Backup exceeds 64 MiB" as soon as it would pass the limit.
QByteArray readBackupStream(QIODevice& stream);

}  // namespace tovik
