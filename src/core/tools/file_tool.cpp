/*
 * Writes user exports to disk, either from a buffer or from an existing file. A buffer is written
 * once the user has chosen a path; a file is first copied into a fresh cache folder, and that copy
 * goes to the chosen path before the folder is removed. Reading and writing of contents goes
 * through inBackground, while creating and removing folders stays on the calling thread. Failed
 * file steps surface as FileSystemError, except for the folder removal, which is only logged.
 */
#include "core/tools/file_tool.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include "core/async/run_in_pool.h"
#include "core/errors/errors.h"

namespace tovik {

namespace {

// Blocking file work runs on the short-job pool; its failure is raised again on the caller's
// thread with its own type.
template <typename Work>
QCoro::Task<void> inBackground(Work work) {
  co_await runInPool(std::move(work));
}

void writeWhole(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A short write counts as a failure, and the explicit flush brings out errors of buffered bytes
  // that the destructor's close could not report.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
    throw FileSystemError("Cannot write file", path.toStdString(), file.errorString().toStdString());
  }
}

void copyWhole(const QString& source, const QString& target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) {
    throw FileSystemError("Cannot open file", source.toStdString(), in.errorString().toStdString());
  }
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw FileSystemError("Cannot write file", target.toStdString(), out.errorString().toStdString());
  }
  // Chunks of 64 KiB keep memory use independent of the file's size.
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(1 << 16);
    // An empty chunk is a failure only together with an error state; otherwise atEnd() decides
    // whether the loop goes on.
    if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
      throw FileSystemError("Cannot read file", source.toStdString(), in.errorString().toStdString());
    }
    if (out.write(chunk) != chunk.size()) {
      throw FileSystemError("Cannot write file", target.toStdString(), out.errorString().toStdString());
    }
  }
  if (!out.flush()) throw FileSystemError("Cannot write file", target.toStdString(), out.errorString().toStdString());
}

// A failed removal is only logged, so that it replaces neither the result of the export nor the
// exception about to be raised again.
void removeExportDir(const QString& path) {
  if (!QDir(path).removeRecursively()) qWarning().noquote() << "Export folder removal failed:" << path;
}

// The suggested name's last path component, never a name that leaves the export folder.
QString exportFileName(const QString& suggestedName) {
  // "logs/app.log" becomes "app.log", while "logs/" has no last component and falls back to
  // "export".
  const QString name = QFileInfo(suggestedName).fileName();
  if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return QStringLiteral("export");
  return name;
}

}  // namespace

FileTool::FileTool(std::shared_ptr<SaveDialog> dialog, QString cacheRoot)
    : dialog_(dialog ? std::move(dialog) : defaultSaveDialog()), cacheRoot_(std::move(cacheRoot)) {}

QString FileTool::cacheRoot() const {
  return cacheRoot_.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) : cacheRoot_;
}

QCoro::Task<bool> FileTool::saveData(QByteArray bytes, QString suggestedName) const {
  // The local pointer keeps the dialog alive while the coroutine is suspended, even if this object
  // goes away; nothing after the first await touches a member.
  auto dialog = dialog_;
  const std::optional<QString> path = co_await dialog->chooseSavePath(suggestedName, std::nullopt);
  if (!path) co_return false;
  auto write = inBackground([path = *path, bytes] { writeWhole(path, bytes); });
  co_await std::move(write);
  co_return true;
}

QCoro::Task<bool> FileTool::saveFile(QString sourcePath, QString suggestedName, QString extension) const {
  auto dialog = dialog_;
  // Made outside the try block: when this fails there is no export folder to remove, and the
  // exception leaves directly.
  const QString exportDir = co_await makeCacheDir();
  const QString name = exportFileName(suggestedName);
  const QString exported = QDir(exportDir).filePath(name);
  std::exception_ptr failure;
  try {
    auto exporting = inBackground([sourcePath, exported] {
      QFile source(sourcePath);
      if (!source.exists()) throw FileSystemError("Cannot open file", sourcePath.toStdString(), "No such file");
      // The length is taken once, before the copy. A log growing from 1000 to 1200 bytes meanwhile
      // exports its first 1000; one that shrank to 800 yields 800 and fails the comparison.
      const qint64 length = QFileInfo(sourcePath).size();
      if (copyFilePrefix(sourcePath, exported, length) != length) {
        throw FileSystemError(kFileChangedDuringExport, sourcePath.toStdString());
      }
    });
    co_await std::move(exporting);
    // The dialog opens only once the copy is complete, so changes to the source while the user is
    // choosing do not reach the export.
    const std::optional<QString> chosen = co_await dialog->chooseSavePath(name, extension);
    if (!chosen) {
      removeExportDir(exportDir);
      co_return false;
    }
    auto saving = inBackground([exported, target = *chosen] { copyWhole(exported, target); });
    co_await std::move(saving);
  } catch (...) {
    // Kept until the folder is removed, so success and failure share one clean-up; the cancelled
    // path above does its own.
    failure = std::current_exception();
  }
  removeExportDir(exportDir);
  if (failure) std::rethrow_exception(failure);
  co_return true;
}

QCoro::Task<QString> FileTool::makeCacheDir() const {
  const QString root = cacheRoot();
  // The cache folder itself may not exist yet on a fresh system.
  if (!QDir().mkpath(root)) throw FileSystemError("Cannot create folder", root.toStdString());
  // A new UUID for each call keeps simultaneous exports with the same file name apart.
  const QString path = QDir(root).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
  co_await checkDir(path);
  co_return path;
}

QCoro::Task<void> FileTool::checkDir(QString path) {
  const std::filesystem::path native(QFile::encodeName(path).toStdString());
  std::error_code error;
  // A folder that already exists is no error here; the check below turns away a path where
  // something else stands.
  std::filesystem::create_directory(native, error);
  if (error) throw FileSystemError("Cannot create folder", path.toStdString(), error.message());
  if (!QFileInfo(path).isDir()) throw FileSystemError("Not a folder", path.toStdString());
  co_return;
}

qint64 FileTool::copyFilePrefix(const QString& source, const QString& target, qint64 length) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) {
    throw FileSystemError("Cannot open file", source.toStdString(), in.errorString().toStdString());
  }
  QFile out(target);  // closed by its destructor, also when the copy fails
  // NewOnly makes the open fail when the target exists, so this copy never overwrites a file.
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    throw FileSystemError("Cannot create file", target.toStdString(), out.errorString().toStdString());
  }
  qint64 copied = 0;
  while (copied < length) {
    // Asks for no more than what is left: a length of 100000 is read as at most 65536 bytes and
    // then the rest.
    const QByteArray chunk = in.read(std::min<qint64>(length - copied, 1 << 16));
    // Without leaving the loop here, a source shorter than length would keep it running forever,
    // since copied no longer grows.
    if (chunk.isEmpty()) {
      if (in.error() != QFileDevice::NoError) {
        throw FileSystemError("Cannot read file", source.toStdString(), in.errorString().toStdString());
      }
      break;  // the source ended early
    }
    if (out.write(chunk) != chunk.size()) {
      throw FileSystemError("Cannot write file", target.toStdString(), out.errorString().toStdString());
    }
    copied += chunk.size();
  }
  if (!out.flush()) throw FileSystemError("Cannot write file", target.toStdString(), out.errorString().toStdString());
  return copied;
}

}  // namespace tovik
