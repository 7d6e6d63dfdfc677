#pragma once

// The application's key-value preference store: one JSON file whose members keep the JSON type
// they were written with (boolean, integer, text, list of texts), so that a read of another
// type fails instead of quietly yielding a default. Every change rewrites the whole file
// atomically; changes are applied one at a time in call order, and the memory copy changes
// only after the file was written, so a failed write leaves both as they were.

#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/async_mutex.h"
#include "core/tools/json.h"

namespace tovik {

class PreferenceStore {
 public:
  // Replaces the whole file with the given bytes, atomically.
  using FileWriter = std::function<QCoro::Task<void>(const QString& path, const QByteArray& bytes)>;

  // writer: the atomic file writer of the application unless a test gives its own.
  explicit PreferenceStore(QString filePath, FileWriter writer = {});

  // The file in the application's configuration folder.
  static QString defaultFilePath();

  const QString& filePath() const { return filePath_; }

  // The stored value, or nothing when the key is missing. A value of another type fails with
  // a FormatError naming the key; so does an unreadable file.
  QCoro::Task<std::optional<bool>> readBool(std::string key);
  QCoro::Task<std::optional<std::int64_t>> readInt(std::string key);
  QCoro::Task<std::optional<QString>> readText(std::string key);
  QCoro::Task<std::optional<QStringList>> readTextList(std::string key);

  QCoro::Task<void> writeBool(std::string key, bool value);
  QCoro::Task<void> writeInt(std::string key, std::int64_t value);
  QCoro::Task<void> writeText(std::string key, QString value);
  QCoro::Task<void> writeTextList(std::string key, QStringList value);

  // Removes every listed key in one write; missing keys are ignored.
  QCoro::Task<void> remove(std::vector<std::string> keys);

 private:
  const Json& loaded_();
  const Json* stored_(const std::string& key);
  QCoro::Task<void> change_(std::vector<std::string> removals, std::optional<std::pair<std::string, Json>> put);

  QString filePath_;
  FileWriter writer_;
  std::optional<Json> values_;  // the file's object once read
  // Changes run one at a time in call order; a writer that waits for a change of its own store
  // fails at once instead of waiting for ever.
  AsyncMutex changes_;
  std::uint64_t changeCount_ = 0;
};

}  // namespace tovik
