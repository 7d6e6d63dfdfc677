#pragma once

// Exporting data chosen by the user through the save dialog: a byte buffer, or a copy of an
// existing file (a log that may still grow while it is exported).

#include <memory>

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include "core/tools/save_dialog.h"

namespace tovik {

inline constexpr const char* kFileChangedDuringExport = "File changed during export";

class FileTool {
 public:
  // dialog: the save dialog (the real one when null). cacheRoot: the folder that receives the
  // export folders (the application cache folder when empty).
  explicit FileTool(std::shared_ptr<SaveDialog> dialog = nullptr, QString cacheRoot = {});

  // Saves bytes where the user chooses (no type filter), replacing an existing file. True
  // when saved, false when the user cancelled; file errors while writing are raised.
  QCoro::Task<bool> saveData(QByteArray bytes, QString suggestedName) const;

  // Copies the source, as long as it was when the export began, into a fresh export folder
  // in the cache, then to where the user chooses (one type filter with extension). Fails with
  // the file-system error "File changed during export" when the source shrank. The export
  // folder is removed in every case.
  QCoro::Task<bool> saveFile(QString sourcePath, QString suggestedName, QString extension) const;

  // A new, empty folder in the cache folder, named with a new UUID.
  QCoro::Task<QString> makeCacheDir() const;

  // Creates the folder (not its parents) when it does not exist.
  static QCoro::Task<void> checkDir(QString path);

  // Copies at most length bytes from the start of source into a new file target; returns how
  // many were copied (fewer when the source is shorter). Closes the copy also on failure.
  static qint64 copyFilePrefix(const QString& source, const QString& target, qint64 length);

 private:
  QString cacheRoot() const;

  std::shared_ptr<SaveDialog> dialog_;
  QString cacheRoot_;
};

}  // namespace tovik
