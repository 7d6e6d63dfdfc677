/*
 * Runs single file-system steps and turns each failure into an exception that names the path and
 * carries the system's message. Moves, removals and folder creation use the error_code forms of
 * std::filesystem, while copying streams through QFile. No state is kept between calls, so undoing
 * earlier steps is left to the caller.
 */
#include "service/advanced/xray/geodata/geo_data_file_operations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "core/errors/errors.h"
#include "core/tools/file_write_failure.h"

namespace tovik {

namespace {

std::filesystem::path nativePath(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

[[noreturn]] void fail(const char* what, const QString& path, const std::string& osError) {
  throw FileSystemError(what, path.toStdString(), osError);
}

}  // namespace

void GeoDataFileOperations::rename(const QString& from, const QString& to) {
  std::error_code error;
  // An existing target file is replaced silently; a caller that must not overwrite has to look
  // first.
  std::filesystem::rename(nativePath(from), nativePath(to), error);
  if (error) fail("Cannot move routing data file", from, error.message());
}

void GeoDataFileOperations::copy(const QString& from, const QString& to) {
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly))
    fail("Cannot read routing data file", from, source.errorString().toStdString());
  QFile target(to);
  if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw fileWriteFailure("Cannot write routing data file", to, target);
  // 1 << 20 bytes is 1 MiB, so a 512 MiB file takes 512 rounds and is never held in memory whole.
  constexpr qint64 chunk = 1 << 20;
  while (!source.atEnd()) {
    const QByteArray bytes = source.read(chunk);
    // An empty chunk alone is no failure; the error state decides.
    if (bytes.isEmpty() && source.error() != QFileDevice::NoError) {
      fail("Cannot read routing data file", from, source.errorString().toStdString());
    }
    if (target.write(bytes) != bytes.size()) throw fileWriteFailure("Cannot write routing data file", to, target);
  }
  // QFile buffers writes, so a full disk may show up only here.
  if (!target.flush()) throw fileWriteFailure("Cannot write routing data file", to, target);
  target.close();  // also on every failure above, through QFile's destructor
}

void GeoDataFileOperations::remove(const QString& path) {
  std::error_code error;
  std::filesystem::remove(nativePath(path), error);
  if (error) fail("Cannot delete routing data file", path, error.message());
}

void GeoDataFileOperations::removeTree(const QString& path) {
  std::error_code error;
  std::filesystem::remove_all(nativePath(path), error);
  if (error) fail("Cannot delete routing data folder", path, error.message());
}

void GeoDataFileOperations::makePath(const QString& path) {
  std::error_code error;
  std::filesystem::create_directories(nativePath(path), error);
  if (error) fail("Cannot create routing data folder", path, error.message());
}

bool GeoDataFileOperations::makeDirectory(const QString& path) {
  std::error_code error;
  // An existing folder gives false without an error, which lets newStage try another name.
  const bool made = std::filesystem::create_directory(nativePath(path), error);
  if (error) fail("Cannot create routing data folder", path, error.message());
  return made;
}

}  // namespace tovik
