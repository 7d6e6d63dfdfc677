/*
 * Composes the what() texts of the error types, while their separate parts stay readable through
 * accessors. The base class is initialised before the members, so each text is built before an
 * argument is moved from.
 */
#include "core/errors/errors.h"

#include <cstdio>

namespace tovik {

namespace {
// Absent or empty parts add no separator. "Write failed" with the system text "Disk error" and the
// path "/tmp/a" gives "Write failed: Disk error: /tmp/a".
std::string joinFileError(const std::string& message, const std::string& path,
                          const std::optional<std::string>& osError) {
  std::string text = message;
  if (osError && !osError->empty()) text += ": " + *osError;
  if (!path.empty()) text += ": " + path;
  return text;
}
}  // namespace

FileSystemError::FileSystemError(std::string message, std::string path, std::optional<std::string> osError)
    : std::runtime_error(joinFileError(message, path, osError)),
      message_(std::move(message)),
      path_(std::move(path)),
      osError_(std::move(osError)) {}

FileSystemError FileSystemError::diskFull(std::string message, std::string path) {
  FileSystemError error(std::move(message), std::move(path), std::string("No space left on device"));
  // The flag marks the case, not the text: the plain constructor given the same words leaves
  // isDiskFull() false.
  error.diskFull_ = true;
  return error;
}

SqliteError::SqliteError(int extendedCode, std::string message)
    : std::runtime_error("SQLite " + std::to_string(extendedCode) + ": " + message),
      extendedCode_(extendedCode),
      message_(std::move(message)) {}

const char* httpClientErrorKindName(HttpClientErrorKind kind) {
  switch (kind) {
    case HttpClientErrorKind::connectionTimeout: return "connectionTimeout";
    case HttpClientErrorKind::sendTimeout: return "sendTimeout";
    case HttpClientErrorKind::receiveTimeout: return "receiveTimeout";
    case HttpClientErrorKind::badCertificate: return "badCertificate";
    case HttpClientErrorKind::badResponse: return "badResponse";
    case HttpClientErrorKind::cancel: return "cancel";
    case HttpClientErrorKind::connectionError: return "connectionError";
    case HttpClientErrorKind::unknown: return "unknown";
  }
  // Reached only by a value outside the enumerators.
  return "unknown";
}

// The status is not part of the text: badResponse with 404 and no underlying text reads "HTTP
// client error: badResponse", and statusCode() carries the 404.
HttpClientError::HttpClientError(HttpClientErrorKind kind, std::optional<int> statusCode, std::string underlying)
    : std::runtime_error(std::string("HTTP client error: ") + httpClientErrorKindName(kind) +
                         (underlying.empty() ? std::string() : ": " + underlying)),
      kind_(kind),
      statusCode_(statusCode),
      underlying_(std::move(underlying)) {}

// The message wins over the details in the text; with neither, the code "E1" gives "E1: ".
NativePlatformError::NativePlatformError(std::string code, std::optional<std::string> message,
                                         std::optional<std::string> details)
    : std::runtime_error(code + ": " + message.value_or(details.value_or(""))),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)) {}

namespace {
std::string hresultText(const std::string& message, std::uint32_t hresult) {
  char buffer[16];
  // Pads to eight digits, so 5 becomes 0x00000005; these ten characters and the terminator fit the
  // buffer.
  std::snprintf(buffer, sizeof buffer, "0x%08X", hresult);
  return message + " (HRESULT " + buffer + ")";
}
}  // namespace

WindowsError::WindowsError(std::string message, std::uint32_t hresult)
    : std::runtime_error(hresultText(message, hresult)), hresult_(hresult) {}

}  // namespace tovik
