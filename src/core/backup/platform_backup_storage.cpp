/*
 * Keeps a backup as one fixed-name file in a folder the user picked. select turns the picked
 * folder into a target, and the other operations work out the file path again from the target's
 * identifier, refusing one that is not absolute. Reading runs on a worker pool and stops at the
 * size limit, while writing checks the size before it hands the bytes to the atomic owner-only
 * writer.
 */
#include "core/backup/platform_backup_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "core/async/run_in_pool.h"
#include "core/backup/backup_document.h"
#include "core/errors/errors.h"
#include "core/tools/atomic_file.h"

namespace tovik {

namespace {

constexpr qint64 kChunk = 1 << 20;

class NoFolderPicker : public BackupFolderPicker {
 public:
  QCoro::Task<std::optional<QString>> pickFolder() override {
    // The co_return below is unreachable but makes this a coroutine, so the error arrives when the
    // task is awaited, not from the call.
    throw StateError("No folder picker is available");
    co_return std::nullopt;
  }
};

}  // namespace

Json BackupTarget::toJson() const {
  return Json{{"identifier", identifier.toStdString()}, {"label", label.toStdString()}};
}

BackupTarget BackupTarget::fromJson(const Json& json) {
  // An empty identifier passes here; fileOf refuses it when the target is used.
  if (!json.is_object() || !json.contains("identifier") || !json.contains("label") ||
      !json.at("identifier").is_string() || !json.at("label").is_string()) {
    throw FormatError("Invalid backup target");
  }
  return {QString::fromStdString(json.at("identifier").get<std::string>()),
          QString::fromStdString(json.at("label").get<std::string>())};
}

PlatformBackupStorage::PlatformBackupStorage(std::shared_ptr<BackupFolderPicker> picker) : picker_(std::move(picker)) {
  if (!picker_) picker_ = std::make_shared<NoFolderPicker>();
}

BackupTarget PlatformBackupStorage::targetFor(const QString& folder) {
  // The identifier is the folder itself. The label, "/data/Tovik-backup.json" for "/data" on
  // Linux, is not used to find the file.
  return {folder, QDir::toNativeSeparators(QDir(folder).filePath(QString::fromLatin1(kBackupFileName)))};
}

QString PlatformBackupStorage::fileOf(const BackupTarget& target) {
  if (target.identifier.isEmpty() || !QDir::isAbsolutePath(target.identifier)) {
    throw FormatError("Choose a backup directory again");
  }
  return QDir(target.identifier).filePath(QString::fromLatin1(kBackupFileName));
}

QCoro::Task<std::optional<BackupTarget>> PlatformBackupStorage::select(bool, bool) {
  const std::optional<QString> folder = co_await picker_->pickFolder();
  if (!folder) co_return std::nullopt;
  co_return targetFor(*folder);
}

QCoro::Task<bool> PlatformBackupStorage::hasContents(BackupTarget target) {
  const QString file = fileOf(target);
  const QFileInfo info(file);
  // An empty file counts as no contents, and so does a missing file in an existing folder; a
  // missing folder is an error instead.
  if (info.exists()) co_return info.size() > 0;
  if (QFileInfo(target.identifier).isDir()) co_return false;
  throw FileSystemError("Backup folder is unavailable", target.identifier.toStdString());
}

QCoro::Task<QByteArray> PlatformBackupStorage::read(BackupTarget target) {
  const QString file = fileOf(target);
  auto job = [file] {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
      throw FileSystemError("Cannot read backup", file.toStdString(), in.errorString().toStdString());
    }
    return readBackupStream(in);
  };
  QByteArray bytes = co_await runInPool(std::move(job));
  co_return bytes;
}

QCoro::Task<void> PlatformBackupStorage::write(BackupTarget target, QByteArray bytes) {
  if (bytes.isEmpty() || static_cast<std::size_t>(bytes.size()) > kMaxBackupBytes) {
    throw FormatError("Invalid backup size");
  }
  const QString file = fileOf(target);
  co_await writeOwnerOnlyBytesAtomically(file, bytes);
}

QByteArray readBackupStream(QIODevice& stream) {
  QByteArray collected;
  // A file of known size is collected without regrowing; the limit still decides.
  if (!stream.isSequential() && stream.size() > 0) {
    // Capped, so a huge reported size cannot reserve more than the limit.
    collected.reserve(static_cast<qsizetype>(std::min<qint64>(stream.size(), kMaxBackupBytes)));
  }
  while (true) {
    const QByteArray chunk = stream.read(kChunk);
    if (chunk.isEmpty()) break;
    // Tested before appending: 64 full chunks of 1 MiB pass, and one byte more closes the stream
    // and throws.
    if (static_cast<std::size_t>(collected.size() + chunk.size()) > kMaxBackupBytes) {
      stream.close();
      throw FormatError("Backup exceeds 64 MiB");
    }
    collected.append(chunk);
  }
  return collected;
}

}  // namespace tovik
