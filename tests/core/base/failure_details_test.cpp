/*
 * Pins down how an exception becomes text for the user, a failure category, a type name or a JSON
 * diagnostic. Errors are built as exception pointers and passed to the functions under test, which
 * have to recover the concrete type from them. An AppFailure may carry another error as its cause,
 * so several cases check that the cause is followed inwards. Errors that crossed a Qt future
 * arrive in a wrapper and must give the same answers as bare ones.
 */
#include "core/errors/failure_details.h"

#include <gtest/gtest.h>

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "core/errors/errors.h"
#include "core/errors/exception_type_name.h"

namespace tovik {
namespace {

// The auto parameter keeps the concrete type of the argument, which make_exception_ptr needs: it
// copies by static type, so a base class parameter would slice the error.
std::exception_ptr make(auto error) { return std::make_exception_ptr(error); }

TEST(FailureDetails, RulesInOrder) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::string expected;
  };
  // A nested cause is followed to the innermost text: cleanup around stopFailed around "boom"
  // gives "boom". For cleanupBeforeDelete a closing line is added after the cause text, even when
  // there is none, hence the expected text that starts with a line break. An empty result means
  // there is nothing to show, as for a cancelled request.
  const Case cases[] = {
      {"no error", nullptr, ""},
      {"redirect cause text",
       make(AppFailure(FailureCategory::network, "redirect", "Download redirected to a non-HTTPS URL")),
       "Download redirected to a non-HTTPS URL"},
      {"notFound without cause", make(AppFailure(FailureCategory::conflict, "notFound")),
       "The requested item no longer exists."},
      {"changed without cause", make(AppFailure(FailureCategory::conflict, "configurationChanged")),
       "The configuration changed during this operation. Reopen it and try again."},
      {"other code without cause", make(AppFailure(FailureCategory::runtime, "startFailed")), ""},
      {"cleanupBeforeDelete with file error",
       make(AppFailure(FailureCategory::storage, "cleanupBeforeDelete",
                       make(FileSystemError("Cannot delete", "/tmp/x", "Permission denied")))),
       "Cannot delete: Permission denied: /tmp/x\nNo app data was deleted."},
      {"cleanupBeforeDelete without cause", make(AppFailure(FailureCategory::storage, "cleanupBeforeDelete")),
       "\nNo app data was deleted."},
      {"nested cause",
       make(AppFailure(FailureCategory::runtime, "cleanup",
                       make(AppFailure(FailureCategory::runtime, "stopFailed", "boom")))),
       "boom"},
      {"format error with offset", make(FormatError("Invalid JSON value", 12)), "Invalid JSON value (offset 12)"},
      {"timeout", make(HttpClientError(HttpClientErrorKind::receiveTimeout)), "Request timed out (receiveTimeout)"},
      {"bad response 404", make(HttpClientError(HttpClientErrorKind::badResponse, 404)), "HTTP 404"},
      {"bad response without status", make(HttpClientError(HttpClientErrorKind::badResponse)), "HTTP error"},
      {"cancel", make(HttpClientError(HttpClientErrorKind::cancel)), ""},
      {"connection error", make(HttpClientError(HttpClientErrorKind::connectionError, std::nullopt, "refused")),
       "refused"},
      {"connection error bare", make(HttpClientError(HttpClientErrorKind::connectionError)), "connectionError"},
      {"sqlite", make(SqliteError(2067, "UNIQUE constraint failed")), "SQLite 2067: UNIQUE constraint failed"},
      {"state", make(StateError("Command queue is paused")), "Command queue is paused"},
      {"argument without message", make(ArgumentError(std::nullopt, "row")), "row"},
      {"argument bare", make(ArgumentError(std::nullopt)), "Invalid argument"},
      {"plain exception", make(std::runtime_error("text form")), "text form"},
  };
  for (const auto& c : cases) EXPECT_EQ(failureDetails(c.error), c.expected) << c.name;
}

TEST(FailureDetails, AppFailureTextForm) {
  // Without a text the code stands alone; with one, the two are joined by a colon and a space.
  EXPECT_STREQ(AppFailure(FailureCategory::runtime, "startFailed").what(), "startFailed");
  EXPECT_STREQ(AppFailure(FailureCategory::network, "redirect", "why").what(), "redirect: why");
}

TEST(FailureCategoryOf, ByErrorType) {
  // An AppFailure reports the category it was built with; the other errors get theirs from their
  // type, and a type without a rule gives unknown.
  EXPECT_EQ(failureCategory(make(AppFailure(FailureCategory::permission, "x"))), FailureCategory::permission);
  EXPECT_EQ(failureCategory(make(HttpClientError(HttpClientErrorKind::cancel))), FailureCategory::network);
  EXPECT_EQ(failureCategory(make(TimeoutError("late"))), FailureCategory::network);
  EXPECT_EQ(failureCategory(make(SqliteError(1, "x"))), FailureCategory::storage);
  EXPECT_EQ(failureCategory(make(JsonDiagnostic("x"))), FailureCategory::input);
  EXPECT_EQ(failureCategory(make(std::runtime_error("x"))), FailureCategory::unknown);
}

// The failure as a Qt future hands it over: wrapped, because it is not a QException.
std::exception_ptr throughQtFuture(std::exception_ptr error) {
  // The job runs on a thread pool thread, and waitForFinished throws its failure again here. The
  // pointer must not be null, since rethrowing a null one is undefined behaviour.
  QFuture<void> job = QtConcurrent::run([error] { std::rethrow_exception(error); });
  try {
    job.waitForFinished();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

TEST(FailureDetails, UnwrapsAFailureThatCrossedAQtFuture) {
  const auto fileError = throughQtFuture(make(FileSystemError("Cannot write file", "/tmp/x", "Disk full")));
  // A null pointer would mean the job ended without throwing, and the checks below would then test
  // nothing.
  ASSERT_NE(fileError, nullptr);
  EXPECT_EQ(failureDetails(fileError), "Cannot write file: Disk full: /tmp/x");
  EXPECT_EQ(failureCategory(fileError), FailureCategory::storage);
  const auto stateError = throughQtFuture(make(StateError("Linux Core did not start")));
  EXPECT_EQ(failureDetails(stateError), "Linux Core did not start");
  EXPECT_EQ(failureCategory(throughQtFuture(make(FormatError("bad")))), FailureCategory::input);
}

TEST(HandledExceptionTypeName, NamesTheThrownTypeAndNothingOfItsText) {
  EXPECT_EQ(handledExceptionTypeName(), "unknown") << "outside a catch block";
  try {
    // The comparison below is exact, so a name that took in any part of this text would fail it.
    throw FormatError("secret-host.example:443");
  } catch (const std::exception&) {
    EXPECT_EQ(handledExceptionTypeName(), "tovik::FormatError") << "the thrown type, not the caught one";
  }
  try {
    // An int has no what() and no std::exception base, so the name has to come from the exception
    // being handled.
    throw 7;
  } catch (...) {
    EXPECT_EQ(handledExceptionTypeName(), "int");
  }
}

TEST(JsonDiagnosticFromError, FollowsCauses) {
  JsonDiagnostic inner("outbounds must be an array", 4, JsonPath{std::string("outbounds")});
  auto wrapped = make(AppFailure(FailureCategory::input, "invalid", make(inner)));
  // The diagnostic sits one level down, as the cause of the AppFailure, and comes back with its
  // message and path.
  auto found = JsonDiagnostic::fromError(wrapped);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->message(), "outbounds must be an array");
  ASSERT_TRUE(found->path());
  EXPECT_EQ(std::get<std::string>(found->path()->at(0)), "outbounds");

  // A plain FormatError is also turned into a diagnostic: its offset 3 is kept and the path stays
  // empty. A runtime_error yields no diagnostic.
  auto plain = JsonDiagnostic::fromError(make(FormatError("bad", 3)));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->offset(), 3);
  EXPECT_FALSE(plain->path());
  EXPECT_FALSE(JsonDiagnostic::fromError(make(std::runtime_error("x"))));
}

}  // namespace
}  // namespace tovik
