/*
 * Reads windows of a log file, copies a log or a configuration out through a file tool, and finds
 * a log's path in a start record. A log request is checked first and then handed to a pool thread,
 * where one helper does the blocking work. The exports await a FileTool, either the caller's or a
 * new one. No state is kept between calls, so a result depends on the arguments and on the file
 * system at that moment.
 */
#include "service/advanced/xray/runtime/runtime_diagnostic_files.h"

#include <QFile>
#include <QFileInfo>

#include "core/async/run_in_pool.h"
#include "core/errors/errors.h"
#include "core/tools/file_tool.h"
#include "core/tools/json.h"

namespace tovik {

namespace {

// The read itself, off the UI thread. Failures travel back as themselves.
std::optional<LogWindow> readWindow(const QString& path, std::int64_t limit, std::int64_t offset) {
  const QFileInfo info(path);
  // exists() follows links, so it is false for a link whose target is gone. The isSymLink() test
  // keeps such a link from being reported as absent; it fails the next check instead.
  if (!info.exists() && !info.isSymLink()) return std::nullopt;
  if (!info.isFile()) throw FileSystemError("Log file is unavailable", "");
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw FileSystemError("Log file is unavailable", "");
  const std::int64_t length = file.size();
  // With -1 and a limit of 1000, a 5000-byte file is read from 4000 and a 300-byte file from 0. An
  // offset past the end is pulled back to the length, which gives an empty window, not an error.
  const std::int64_t start = offset == -1 ? std::max<std::int64_t>(0, length - limit) : std::min(offset, length);
  LogWindow window;
  window.offset = start;
  window.size = length;
  if (!file.seek(start)) throw FileSystemError("Log file could not be read", path.toStdString());
  const std::int64_t count = std::min(length - start, limit);
  window.data = file.read(count);
  // A short read without a file error is accepted, as when the log was truncated after its size
  // was taken. window.size then still holds the earlier length.
  if (window.data.size() != count && file.error() != QFileDevice::NoError) {
    throw FileSystemError("Log file could not be read", path.toStdString());
  }
  return window;  // QFile closes the file on every path
}

std::shared_ptr<FileTool> orDefault(std::shared_ptr<FileTool> files) {
  return files ? files : std::make_shared<FileTool>();
}

}  // namespace

QCoro::Task<std::optional<LogWindow>> RuntimeDiagnosticFiles::readLog(QString path, std::int64_t limit,
                                                                      std::int64_t offset) {
  if (offset < -1 || limit < 1 || limit > kMaxLogRead) throw FormatError("Invalid log request");
  co_return co_await runInPool([path, limit, offset] { return readWindow(path, limit, offset); });
}

QCoro::Task<QString> RuntimeDiagnosticFiles::readConfiguration(QString text) {
  // The limit counts UTF-8 bytes, so text outside ASCII reaches it with fewer characters.
  if (text.toUtf8().size() > kMaxConfiguration) throw FormatError("Configuration is too large");
  co_return text;
}

QCoro::Task<bool> RuntimeDiagnosticFiles::exportConfiguration(QString text, std::shared_ptr<FileTool> files) {
  const std::shared_ptr<FileTool> tool = orDefault(std::move(files));
  co_return co_await tool->saveData(text.toUtf8(), QStringLiteral("Velmora-runtime.json"));
}

// The configuration is JSON stored as a string inside JSON, hence the two parses. A missing
// member, a wrong type or a parse error all give none.
std::optional<QString> RuntimeDiagnosticFiles::logPath(const std::optional<StartVpnRequest>& startRecord, bool access) {
  if (!startRecord || !startRecord->coreInvokeText) return std::nullopt;
  // The record holds the core's invocation; the configuration is the text in its payload.
  Json configuration;
  try {
    const Json invoke = parseJson(*startRecord->coreInvokeText);
    if (!invoke.is_object()) return std::nullopt;
    const auto payload = invoke.find("payload");
    if (payload == invoke.end() || !payload->is_object()) return std::nullopt;
    const auto text = payload->find("xrayJson");
    if (text == payload->end() || !text->is_string()) return std::nullopt;
    configuration = parseJson(text->get_ref<const std::string&>());
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!configuration.is_object()) return std::nullopt;
  const auto log = configuration.find("log");
  if (log == configuration.end() || !log->is_object()) return std::nullopt;
  const auto member = log->find(access ? "access" : "error");
  if (member == log->end() || !member->is_string()) return std::nullopt;
  const std::string value = member->get<std::string>();
  // "none" is what runtimeLog writes for a log that is switched off, so it is no path.
  if (value.empty() || value == "none") return std::nullopt;
  return QString::fromStdString(value);
}

QCoro::Task<bool> RuntimeDiagnosticFiles::exportLog(QString path, QString name, std::shared_ptr<FileTool> files) {
  if (!QFileInfo(path).isFile()) throw FileSystemError("Log file is unavailable", "");
  const std::shared_ptr<FileTool> tool = orDefault(std::move(files));
  co_return co_await tool->saveFile(path, suggestedFileName(name), QStringLiteral("log"));
}

QString RuntimeDiagnosticFiles::suggestedFileName(const QString& name) {
  QString safe;
  for (const QChar c : name) {
    if (c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(c)) {
      safe += QLatin1Char('_');
    } else {
      safe += c;
    }
  }
  safe = safe.trimmed();
  // A name of dots alone would name the folder itself or its parent.
  while (safe.startsWith(QLatin1Char('.'))) safe.remove(0, 1);
  while (safe.endsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char(' '))) safe.chop(1);
  // A name such as "..." has been stripped to nothing by now.
  return safe.isEmpty() ? QStringLiteral("log") : safe;
}

}  // namespace tovik
