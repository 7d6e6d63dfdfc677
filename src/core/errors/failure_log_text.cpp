#include "core/errors/failure_log_text.h"

#include "core/errors/errors.h"
#include "core/errors/failure_details.h"
#include "core/tools/url_redaction.h"

namespace tovik {

namespace {

// Members joined by ".", positions as "[i]"; the whole document is "(document)".
QString jsonPathText(const JsonPath& path) {
  QString text;
  for (const JsonPathSegment& segment : path) {
    if (const auto* key = std::get_if<std::string>(&segment)) {
      if (!text.isEmpty()) text += QLatin1Char('.');
      text += QString::fromStdString(*key);
    } else {
      text += QStringLiteral("[%1]").arg(std::get<std::int64_t>(segment));
    }
  }
  return text.isEmpty() ? QStringLiteral("(document)") : text;
}

// The file a file-system failure names, or nothing.
QString failedFile(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const FileSystemError& e) {
    return QString::fromStdString(e.path());
  } catch (...) {
    return {};
  }
}

}  // namespace

QString failureLogText(const std::exception_ptr& error) noexcept {
  try {
    // File faults carry their path in their details already.
    QString text = QString::fromStdString(failureDetails(error));
    const std::optional<JsonDiagnostic> diagnostic = JsonDiagnostic::fromError(error);
    if (diagnostic && diagnostic->path()) text += QStringLiteral(" (path: %1)").arg(jsonPathText(*diagnostic->path()));
    // A full disk's details leave the file out for the user; the log keeps it.
    const QString file = failedFile(error);
    if (!file.isEmpty() && !text.contains(file)) text += QStringLiteral(" (file: %1)").arg(file);
    return redactUrlsInText(text);
  } catch (...) {
    return {};
  }
}

}  // namespace tovik
