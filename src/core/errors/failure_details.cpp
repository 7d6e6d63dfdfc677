/*
 * Turns a captured exception into a detail text, a category or a JSON diagnostic by rethrowing it
 * and taking the first catch clause that matches, so specific types must stay ahead of
 * std::exception and the catch-all. Wrappers are followed by recursion: a QUnhandledException
 * leads to the exception it carries, and an AppFailure mostly to its cause, though its category is
 * its own. Text building happens in detailsOf, which may throw, while the noexcept failureDetails
 * turns such a throw into an empty text.
 */
#include "core/errors/failure_details.h"

#include <QException>
#include <string_view>

#include "core/errors/errors.h"

namespace tovik {

// Only the cause adds text here, not the fixed sentences of appFailureDetails: code "missing"
// without a cause gives "missing", with the cause text "no row" it gives "missing: no row".
std::string AppFailure::toString() const {
  const std::string details = failureDetails(cause_);
  return details.empty() ? code_ : code_ + ": " + details;
}

const char* AppFailure::what() const noexcept {
  try {
    // The text is stored in a member because the returned pointer has to stay valid after this
    // call; if building it throws, the bare code still goes out.
    what_ = toString();
  } catch (...) {
    return code_.c_str();
  }
  return what_.c_str();
}

std::string failureDetails(const FailureCause& cause) noexcept {
  try {
    // Text is tried before an error, and a cause with neither gives an empty string.
    if (const auto* text = cause.text()) return *text;
    if (const auto* error = cause.error()) return failureDetails(*error);
  } catch (...) {
    return {};  // details are best effort: no text rather than a failure while reporting one
  }
  return {};
}

namespace {

std::string appFailureDetails(const AppFailure& failure) {
  // Tested before the general cause branch, which would return the cause's text without the added
  // sentence.
  if (failure.code() == "cleanupBeforeDelete") {
    return failureDetails(failure.cause()) + "\nNo app data was deleted.";
  }
  // The fixed sentences below serve only failures without a cause; a cause that yields no text
  // still ends here, with an empty result.
  if (!failure.cause().isEmpty()) return failureDetails(failure.cause());
  const std::string& code = failure.code();
  if (code == "changed" || code == "configurationChanged") {
    return "The configuration changed during this operation. Reopen it and try again.";
  }
  if (code == "missing" || code == "notFound") return "The requested item no longer exists.";
  return {};
}

std::string httpClientDetails(const HttpClientError& error) {
  switch (error.kind()) {
    case HttpClientErrorKind::connectionTimeout:
    case HttpClientErrorKind::sendTimeout:
    case HttpClientErrorKind::receiveTimeout:
      return std::string("Request timed out (") + httpClientErrorKindName(error.kind()) + ")";
    case HttpClientErrorKind::badResponse:
      // A status of 404 gives "HTTP 404"; the plain wording covers a response whose status is not
      // known.
      return error.statusCode() ? "HTTP " + std::to_string(*error.statusCode()) : std::string("HTTP error");
    case HttpClientErrorKind::cancel: return {};
    // The remaining kinds report the underlying message, or the kind's name when there is none, so
    // the line is not left blank.
    default: return error.underlying().empty() ? httpClientErrorKindName(error.kind()) : error.underlying();
  }
}

}  // namespace

namespace {
constexpr int kSqliteFull = 13;
const char kDiskFullDetails[] = "The disk is full";
}  // namespace

bool isDiskFull(const std::exception_ptr& error) noexcept {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const FileSystemError& e) {
    return e.isDiskFull();
  } catch (const SqliteError& e) {
    // SQLite keeps the primary result code in the low byte of an extended code, so the mask makes
    // 269 (256 + 13) match as well as 13.
    return (e.extendedCode() & 0xff) == kSqliteFull;
  } catch (const AppFailure& failure) {
    const auto* cause = failure.cause().error();
    // A cause that holds only text has no exception to look into and does not count as a full
    // disk.
    return cause && isDiskFull(*cause);
  } catch (const QUnhandledException& e) {
    return isDiskFull(e.exception());
  } catch (...) {
    return false;
  }
}

// May throw (only when memory runs out); failureDetails below never does.
static std::string detailsOf(const std::exception_ptr& error) {
  if (!error) return {};
  // Asked before the clauses below, since they would return the failure's own wording instead of
  // the shared sentence.
  if (isDiskFull(error)) return kDiskFullDetails;
  try {
    std::rethrow_exception(error);
  } catch (const AppFailure& failure) {
    // An exception thrown inside a handler skips the sibling clauses and would leave this
    // function, so this inner try is what keeps the failure's code in the report.
    try {
      return appFailureDetails(failure);
    } catch (...) {
      return failure.code();
    }
  } catch (const HttpClientError& e) {
    try {
      return httpClientDetails(e);
    } catch (...) {
      return {};
    }
  } catch (const JsonSyntaxError& e) {
    try {
      return e.message() + " at line " + std::to_string(e.line()) + ", column " + std::to_string(e.column());
    } catch (...) {
      return {};
    }
  } catch (const FormatError& e) {
    try {
      return e.offset() ? e.message() + " (offset " + std::to_string(*e.offset()) + ")" : e.message();
    } catch (...) {
      return {};
    }
  } catch (const FileSystemError& e) {
    return e.what();
  } catch (const SqliteError& e) {
    return e.what();
  } catch (const HttpProtocolError& e) {
    return e.what();
  } catch (const NativePlatformError& e) {
    try {
      if (e.message()) return e.code() + ": " + *e.message();
      if (e.details()) return e.code() + ": " + *e.details();
      return e.code() + ": ";
    } catch (...) {
      return {};
    }
  } catch (const StateError& e) {
    return e.what();
  } catch (const ArgumentError& e) {
    return e.what();
  } catch (const QUnhandledException& e) {
    // A job that let its failure escape into a Qt future: report the failure it carries.
    return e.exception() ? detailsOf(e.exception()) : std::string("Unknown error");
  } catch (const std::exception& e) {
    // The JSON library's own failures (a member of the wrong type, say) name its internals.
    if (std::string_view(e.what()).starts_with("[json.exception.")) return "Invalid JSON value";
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

std::string failureDetails(const std::exception_ptr& error) noexcept {
  try {
    return detailsOf(error);
  } catch (...) {
    return {};
  }
}

FailureCategory failureCategory(const std::exception_ptr& error) noexcept {
  if (!error) return FailureCategory::unknown;
  try {
    std::rethrow_exception(error);
  } catch (const AppFailure& failure) {
    // The failure's own category decides, whatever its cause is.
    return failure.category();
  } catch (const HttpClientError&) {
    return FailureCategory::network;
  } catch (const SocketError&) {
    return FailureCategory::network;
  } catch (const HttpProtocolError&) {
    return FailureCategory::network;
  } catch (const TlsHandshakeError&) {
    return FailureCategory::network;
  } catch (const TimeoutError&) {
    return FailureCategory::network;
  } catch (const FileSystemError&) {
    return FailureCategory::storage;
  } catch (const SqliteError&) {
    return FailureCategory::storage;
  } catch (const FormatError&) {
    return FailureCategory::input;
  } catch (const QUnhandledException& e) {
    // A carried null pointer comes back as unknown through the check at the top.
    return failureCategory(e.exception());
  } catch (...) {
    return FailureCategory::unknown;
  }
}

// An existing diagnostic is returned as a copy, while a FormatError becomes a new one from its
// message and offset. An AppFailure is followed down to its cause, and a cause with text alone
// gives nothing.
std::optional<JsonDiagnostic> JsonDiagnostic::fromError(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const JsonDiagnostic& diagnostic) {
    return diagnostic;
  } catch (const FormatError& e) {
    return JsonDiagnostic(e.message(), e.offset());
  } catch (const AppFailure& failure) {
    if (const auto* cause = failure.cause().error()) return fromError(*cause);
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace tovik
