#pragma once

// The error kernel: every failure the application raises or catches is one of these types.
// User texts are never made here; see failure_details.h and the failure texts service.

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace tovik {

// A document or text that could not be read (bad JSON, bad Base64, a bad configuration).
class FormatError : public std::runtime_error {
 public:
  explicit FormatError(std::string message, std::optional<std::int64_t> offset = std::nullopt)
      : std::runtime_error(message), message_(std::move(message)), offset_(offset) {}

  const std::string& message() const { return message_; }
  const std::optional<std::int64_t>& offset() const { return offset_; }

 private:
  std::string message_;
  std::optional<std::int64_t> offset_;
};

// A JSON text that does not parse, with where its reading stopped: the character offset and the
// line and column a person counts (from 1), never the parser's own words.
class JsonSyntaxError : public FormatError {
 public:
  JsonSyntaxError(std::int64_t offset, int line, int column)
      : FormatError("Invalid JSON", offset), line_(line), column_(column) {}

  int line() const { return line_; }
  int column() const { return column_; }

 private:
  int line_;
  int column_;
};

// One step of a JSON path: an object key or an array position.
using JsonPathSegment = std::variant<std::string, std::int64_t>;
using JsonPath = std::vector<JsonPathSegment>;

// A format error of a JSON text that also names the offending member, so an editor can point
// at it. The editor always marks one character at the offset.
class JsonDiagnostic : public FormatError {
 public:
  explicit JsonDiagnostic(std::string message, std::optional<std::int64_t> offset = std::nullopt,
                          std::optional<JsonPath> path = std::nullopt)
      : FormatError(std::move(message), offset), path_(std::move(path)) {}

  const std::optional<JsonPath>& path() const { return path_; }
  static constexpr int spanLength = 1;

  // The diagnostic carried by an error: a diagnostic itself, another format error turned into
  // one, or the diagnostic of an AppFailure's cause; nothing for anything else.
  static std::optional<JsonDiagnostic> fromError(const std::exception_ptr& error);

 private:
  std::optional<JsonPath> path_;
};

// A broken invariant or a refused operation; its message is a fixed English sentence.
class StateError : public std::logic_error {
 public:
  explicit StateError(const std::string& message) : std::logic_error(message) {}
  std::string message() const { return what(); }
};

// An invalid argument, with an optional message and the optional argument name.
class ArgumentError : public std::invalid_argument {
 public:
  explicit ArgumentError(std::optional<std::string> message, std::optional<std::string> name = std::nullopt)
      : std::invalid_argument(message.value_or(name.value_or("Invalid argument"))),
        message_(std::move(message)),
        name_(std::move(name)) {}

  const std::optional<std::string>& message() const { return message_; }
  const std::optional<std::string>& name() const { return name_; }

 private:
  std::optional<std::string> message_;
  std::optional<std::string> name_;
};

// A failed file-system operation: a message, the operating system's text and the path.
class FileSystemError : public std::runtime_error {
 public:
  FileSystemError(std::string message, std::string path = {}, std::optional<std::string> osError = std::nullopt);

  // The write failed because the disk (or the user's quota on it) is full: the user is told that,
  // in plain words, instead of the operation's technical text.
  static FileSystemError diskFull(std::string message, std::string path);

  const std::string& message() const { return message_; }
  const std::string& path() const { return path_; }
  const std::optional<std::string>& osError() const { return osError_; }
  bool isDiskFull() const { return diskFull_; }

 private:
  std::string message_;
  std::string path_;
  std::optional<std::string> osError_;
  bool diskFull_ = false;
};

// A failure reported by SQLite: its extended result code and the engine's message.
class SqliteError : public std::runtime_error {
 public:
  SqliteError(int extendedCode, std::string message);
  int extendedCode() const { return extendedCode_; }
  const std::string& message() const { return message_; }

 private:
  int extendedCode_;
  std::string message_;
};

// The kinds of failure of the HTTP client.
enum class HttpClientErrorKind {
  connectionTimeout,
  sendTimeout,
  receiveTimeout,
  badCertificate,
  badResponse,
  cancel,
  connectionError,
  unknown,
};

const char* httpClientErrorKindName(HttpClientErrorKind kind);

// A failure of the HTTP client: a time-out, a bad response (with its status when there was a
// response), a cancelled request, or a connection failure with the underlying error's text.
class HttpClientError : public std::runtime_error {
 public:
  HttpClientError(HttpClientErrorKind kind, std::optional<int> statusCode = std::nullopt, std::string underlying = {});

  HttpClientErrorKind kind() const { return kind_; }
  const std::optional<int>& statusCode() const { return statusCode_; }
  const std::string& underlying() const { return underlying_; }

 private:
  HttpClientErrorKind kind_;
  std::optional<int> statusCode_;
  std::string underlying_;
};

// A malformed HTTP exchange (bad header, too many redirects and the like).
class HttpProtocolError : public std::runtime_error {
 public:
  explicit HttpProtocolError(const std::string& message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
};

// Network-level failures that are not HTTP client errors.
class SocketError : public std::runtime_error {
 public:
  explicit SocketError(const std::string& message) : std::runtime_error(message) {}
};
class TlsHandshakeError : public std::runtime_error {
 public:
  explicit TlsHandshakeError(const std::string& message) : std::runtime_error(message) {}
};
// A wait that ran out of time; its text form is its message.
class TimeoutError : public std::runtime_error {
 public:
  explicit TimeoutError(const std::string& message) : std::runtime_error(message) {}
};

// A failed call of a native platform interface: a code with a message or details.
class NativePlatformError : public std::runtime_error {
 public:
  NativePlatformError(std::string code, std::optional<std::string> message,
                      std::optional<std::string> details = std::nullopt);

  const std::string& code() const { return code_; }
  const std::optional<std::string>& message() const { return message_; }
  const std::optional<std::string>& details() const { return details_; }

 private:
  std::string code_;
  std::optional<std::string> message_;
  std::optional<std::string> details_;
};

// A Windows call that failed with an HRESULT (for example a replace of a file).
class WindowsError : public std::runtime_error {
 public:
  WindowsError(std::string message, std::uint32_t hresult);
  std::uint32_t hresult() const { return hresult_; }

 private:
  std::uint32_t hresult_;
};

}  // namespace tovik
