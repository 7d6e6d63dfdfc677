/*
 * Keeps named preferences as one JSON object, held in memory after the first successful read of
 * its file. The read methods look a key up there and check its type, giving nothing for an absent
 * key and a FormatError for a value of another type. Writes and removals go through one queued
 * step that edits a copy, writes the whole file and only then makes the copy current. A failed
 * write therefore leaves later reads on the values from before it.
 */
#include "core/preferences/preference_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/errors/errors.h"
#include "core/tools/atomic_file.h"
#include "core/tools/private_files.h"
#include "core/tools/regular_file.h"

namespace tovik {

namespace {

const char kFileName[] = "preferences.json";
// Far above what the application stores; a larger file is not one of ours.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

// Being noreturn, it lets readInt end on this call without a co_return.
[[noreturn]] void wrongType(const std::string& key, const char* expected) {
  throw FormatError(key + " must be " + expected);
}

}  // namespace

PreferenceStore::PreferenceStore(QString filePath, FileWriter writer)
    : filePath_(std::move(filePath)),
      writer_(writer ? std::move(writer) : FileWriter(&writeBytesAtomically)),
      changes_(QStringLiteral("the preferences"), nullptr) {}

QString PreferenceStore::defaultFilePath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath(kFileName);
}

const Json& PreferenceStore::loaded_() {
  if (values_) return *values_;
  const std::optional<QByteArray> read = readRegularFile(filePath_, kMaxFileBytes, "the preferences");
  if (!read) {
    values_ = Json::object();
    return *values_;
  }
  const QByteArray& bytes = *read;
  Json parsed = parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  // An array or a bare number fails here with values_ still unset, so the next call reads the file
  // again, and a change stops before it can overwrite that file.
  if (!parsed.is_object()) throw FormatError("The preference file must hold a JSON object");
  values_ = std::move(parsed);
  return *values_;
}

// The pointer leads into values_ and holds only until change_ replaces them; the readers copy the
// value out without suspending in between. A stored null counts as absent.
const Json* PreferenceStore::stored_(const std::string& key) {
  const Json& values = loaded_();
  auto it = values.find(key);
  if (it == values.end() || it->is_null()) return nullptr;
  return &*it;
}

QCoro::Task<std::optional<bool>> PreferenceStore::readBool(std::string key) {
  const Json* value = stored_(key);
  if (!value) co_return std::nullopt;
  if (!value->is_boolean()) wrongType(key, "a boolean");
  co_return value->get<bool>();
}

QCoro::Task<std::optional<std::int64_t>> PreferenceStore::readInt(std::string key) {
  const Json* value = stored_(key);
  if (!value) co_return std::nullopt;
  // A value beyond the signed 64-bit range is not one this store wrote; reading it as signed
  // would turn 2^64-1 into -1.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    wrongType(key, "an integer");
  }
  // Holds for signed and unsigned integers alike; 3.0 is a floating-point number and is refused.
  if (value->is_number_integer()) co_return value->get<std::int64_t>();
  wrongType(key, "an integer");
}

QCoro::Task<std::optional<QString>> PreferenceStore::readText(std::string key) {
  const Json* value = stored_(key);
  if (!value) co_return std::nullopt;
  if (!value->is_string()) wrongType(key, "a text");
  co_return QString::fromStdString(value->get<std::string>());
}

QCoro::Task<std::optional<QStringList>> PreferenceStore::readTextList(std::string key) {
  const Json* value = stored_(key);
  if (!value) co_return std::nullopt;
  if (!value->is_array()) wrongType(key, "a list of texts");
  QStringList texts;
  for (const Json& element : *value) {
    // One element of another type fails the whole list.
    if (!element.is_string()) wrongType(key, "a list of texts");
    texts.append(QString::fromStdString(element.get<std::string>()));
  }
  co_return texts;
}

QCoro::Task<void> PreferenceStore::writeBool(std::string key, bool value) {
  co_await change_({}, std::pair{std::move(key), Json(value)});
}

QCoro::Task<void> PreferenceStore::writeInt(std::string key, std::int64_t value) {
  co_await change_({}, std::pair{std::move(key), Json(value)});
}

QCoro::Task<void> PreferenceStore::writeText(std::string key, QString value) {
  co_await change_({}, std::pair{std::move(key), Json(value.toStdString())});
}

QCoro::Task<void> PreferenceStore::writeTextList(std::string key, QStringList value) {
  Json list = Json::array();
  for (const QString& text : value) list.push_back(text.toStdString());
  co_await change_({}, std::pair{std::move(key), std::move(list)});
}

QCoro::Task<void> PreferenceStore::remove(std::vector<std::string> keys) {
  co_await change_(std::move(keys), std::nullopt);
}

QCoro::Task<void> PreferenceStore::change_(std::vector<std::string> removals,
                                           std::optional<std::pair<std::string, Json>> put) {
  // Queue behind the change before this one, so that each works on its predecessor's result.
  const TaskTag::Ptr caller = TaskTag::current();
  const TaskTag::Ptr change = TaskTag::make(QStringLiteral("change %1 of the preferences").arg(++changeCount_), caller);
  AsyncMutex::Acquire acquire = changes_.lock(change);
  AsyncMutex::Lock turn = co_await acquire;

  // Copied only once the turn is held, so the copy includes the previous change. loaded_() also
  // fills values_, which the comparison below dereferences.
  Json next = loaded_();
  for (const auto& key : removals) next.erase(key);
  if (put) next[put->first] = std::move(put->second);
  // Storing an equal value or removing an absent key ends here without touching the file.
  if (next == *values_) co_return;

  makePrivateFolder(QFileInfo(filePath_).absolutePath());
  const std::string text = writeJsonIndented(next) + "\n";
  const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
  // The failure is kept rather than thrown at once, so that the caller's task tag is restored on
  // both paths.
  std::exception_ptr failure;
  try {
    // The lambda refers to the local bytes, so the write must be awaited before this coroutine
    // ends.
    QCoro::Task<void> writing = startAs(change, [&] { return writer_(filePath_, bytes); });
    co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  TaskTag::setCurrent(caller);
  if (failure) std::rethrow_exception(failure);
  values_ = std::move(next);
}

}  // namespace tovik
