/*
 * Checks how an exception becomes the text a user reads: a title, followed on a new line by
 * details when there is something to add. The table tests pass errors, either built by hand or
 * caught from a real library call, to appFailureMessage together with a language catalogue and an
 * optional operation title, and compare the whole result. The title comes from a core failure code
 * if there is one, otherwise from the caller's operation, otherwise from the kind of failure. The
 * lookup of titles for core codes is also tested on its own.
 */
#include "service/shared/failure/app_failure_message.h"

#include <gtest/gtest.h>

#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "core/errors/failure_details.h"
#include "core/tools/json.h"
#include "l10n/app_localizations.h"

namespace tovik {
namespace {

// Takes the error by its concrete type, so the exception pointer holds that type and not a base
// class. The result can serve as the cause of another AppFailure, which is how the tables build
// their chains.
std::exception_ptr make(auto error) { return std::make_exception_ptr(error); }

TEST(AppFailureMessage, EnglishMessages) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::optional<QString> operation;
    QString expected;
  };
  // In the chain row, "cleanup" has no title of its own, so the search goes on to the cause and
  // finds stopFailed, which gives "Disconnect failed" in place of the caller's "Clear failed". The
  // FormatError row has the text "startFailed", but a message is not a code, so it appears as
  // details and not as a title. The details "  failed" with a line feed equal the title once
  // trimmed, and are therefore left out.
  const Case cases[] = {
      {"no error", nullptr, std::nullopt, "failed"},
      {"network failure with a text cause",
       make(AppFailure(FailureCategory::network, "redirect", "Download redirected to a non-HTTPS URL")), std::nullopt,
       u"Download \u00B7 failed\nDownload redirected to a non-HTTPS URL"_qs},
      {"conflict without cause", make(AppFailure(FailureCategory::conflict, "notFound")), std::nullopt,
       "failed\nThe requested item no longer exists."},
      {"core code beats the caller's operation", make(AppFailure(FailureCategory::runtime, "startTimeout")),
       "Save failed", u"Connect \u00B7 Timeout"_qs},
      {"core code found along the cause chain",
       make(AppFailure(FailureCategory::runtime, "cleanup", make(AppFailure(FailureCategory::runtime, "stopFailed")))),
       "Clear failed", "Disconnect failed"},
      {"chain stops at a cause that is no AppFailure",
       make(AppFailure(FailureCategory::input, "bad", make(FormatError("startFailed")))), std::nullopt,
       "failed\nstartFailed"},
      {"cleanupBeforeDelete keeps its note",
       make(AppFailure(FailureCategory::storage, "cleanupBeforeDelete",
                       make(FileSystemError("Cannot delete", "/data/run", "Permission denied")))),
       std::nullopt, "failed\nCannot delete: Permission denied: /data/run\nNo app data was deleted."},
      {"format error is input", make(FormatError("Invalid JSON value", 12)), std::nullopt,
       "failed\nInvalid JSON value (offset 12)"},
      {"bad response", make(HttpClientError(HttpClientErrorKind::badResponse, 404)), std::nullopt,
       u"Download \u00B7 failed\nHTTP 404"_qs},
      {"cancelled request has no details", make(HttpClientError(HttpClientErrorKind::cancel)), std::nullopt,
       u"Download \u00B7 failed"_qs},
      {"configuration title", make(AppFailure(FailureCategory::configuration, "invalid", "bad outbound")), std::nullopt,
       u"Xray \u00B7 failed\nbad outbound"_qs},
      {"permission title", make(AppFailure(FailureCategory::permission, "denied")), std::nullopt,
       "Permission not granted"},
      {"caller's operation", make(AppFailure(FailureCategory::storage, "write", "disk full")), "Save failed",
       "Save failed\ndisk full"},
      {"details equal to the title are not repeated", make(AppFailure(FailureCategory::unknown, "x", "  failed\n")),
       std::nullopt, "failed"},
      {"unknown error type falls back to its text", make(std::runtime_error("boom")), std::nullopt, "failed\nboom"},
  };
  const AppLocalizationsEn english;
  for (const auto& c : cases) {
    // Compares the full text, so an extra line, a missing separator or a stray blank also fails
    // the row named in the output.
    EXPECT_EQ(appFailureMessage(english, c.error, c.operation), c.expected) << c.name;
  }
}

// Runs the call and returns what it really threw, so the tests work with the library's own
// exception and its wording. The pointer keeps the exception alive after the catch block. If
// nothing is thrown, the test is marked as failed and null is returned; ADD_FAILURE is used
// because FAIL cannot be used in a function that returns a value.
std::exception_ptr failureOf(const std::function<void()>& run) {
  try {
    run();
  } catch (...) {
    return std::current_exception();
  }
  ADD_FAILURE() << "no failure";
  return nullptr;
}

// What the parser, the database engine, the JSON library and the platform channel say is never
// shown: the window says it in its own language, with a parser's position as a person counts it.
TEST(AppFailureMessage, LibraryFailuresAreToldInTheWindowsLanguage) {
  // The third line is two blanks, "b", a colon, a blank and tru, which fill columns 1 to 10. The
  // parser gives up at the line feed in column 11, where the word should have gone on, and that is
  // the position the messages must show.
  const std::exception_ptr syntax = failureOf([] { parseJson("{\n  \"a\": 1,\n  \"b\": tru\n}"); });
  const std::exception_ptr wrapped = std::make_exception_ptr(AppFailure(FailureCategory::input, "invalid", syntax));
  const std::exception_ptr locked = std::make_exception_ptr(SqliteError(5, "database is locked"));
  const std::exception_ptr channel = std::make_exception_ptr(
      NativePlatformError("channel-error", "Unable to establish connection on channel: \"x.host\"."));
  // Asking a JSON number for a string makes the library throw a type error. It has no place in a
  // text, so the expected message ends without line and column.
  const std::exception_ptr typeError = failureOf([] { (void)Json(5).get<std::string>(); });
  struct Case {
    const char* name;
    std::exception_ptr error;
    QString english;
  };
  const Case cases[] = {
      {"a syntax error", syntax, u"Save failed\nJSON invalid \u00B7 Line 3, column 11"_qs},
      {"a syntax error under an application failure", wrapped,
       u"Save failed\nJSON invalid \u00B7 Line 3, column 11"_qs},
      {"a locked database", locked, "Save failed\nThe app's data could not be read or written. Try again."},
      {"a platform channel nobody answers", channel, "Save failed\nNot available on this system."},
      {"a member of the wrong type", typeError, "Save failed\nJSON invalid"},
  };
  const AppLocalizationsEn english;
  const AppLocalizationsFa persian;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(appFailureMessage(english, c.error, english.buttonSaveFailed()), c.english);
    const QString inPersian = appFailureMessage(persian, c.error, persian.buttonSaveFailed());
    // Words that would show a leak: the JSON library's prefix, the database's message, the channel
    // text, and a raw offset. "Save failed" is among them because the title has to come from the
    // Persian catalogue too.
    for (const char* internal : {"json.exception", "database is locked", "channel", "offset", "Save failed"}) {
      EXPECT_FALSE(inPersian.contains(QString::fromLatin1(internal))) << inPersian.toStdString();
    }
  }
  EXPECT_EQ(appFailureMessage(persian, syntax), persian.resultFailed() + u'\n' + persian.validationJsonInvalid() +
                                                    u" \u00B7 "_qs + persian.jsonEditorErrorLocation(3, 11));
  // The log keeps the English line, with the same position and without the parser's words.
  EXPECT_EQ(failureDetails(syntax), "Invalid JSON at line 3, column 11");
}

// A full disk is the one storage failure a user can mend: it is told in their words, and the
// path of the file (often one inside the application's own folders) is left out.
TEST(AppFailureMessage, AFullDiskIsToldInPlainWordsWithoutAPath) {
  const QString full = "The disk is full. Free some space and try again.";
  struct Case {
    const char* name;
    std::exception_ptr error;
    QString expected;
  };
  // The first three rows reach the same sentence by different ways: a file error marked as a full
  // disk, the database's own code for it, and a full disk found as the cause inside an AppFailure.
  // The last row is the counterpart: another file error keeps its reason and its path, so the
  // plain sentence must not replace storage errors in general.
  const Case cases[] = {
      {"a file write", make(FileSystemError::diskFull("Cannot write file", "/home/a/.velmora-write-x/payload")),
       "Save failed\n" + full},
      {"the database", make(SqliteError(13, "database or disk is full")), "Save failed\n" + full},
      {"carried by an AppFailure",
       make(AppFailure(
           FailureCategory::storage, "cleanup",
           make(FileSystemError::diskFull("Cannot write routing data file", "/d/.velmora-geodata-x/a.dat")))),
       "Save failed\n" + full},
      {"another file failure keeps its text",
       make(FileSystemError("Cannot write file", "/backups/Tovik-backup.json", "Permission denied")),
       "Save failed\nCannot write file: Permission denied: /backups/Tovik-backup.json"},
  };
  const AppLocalizationsEn english;
  for (const auto& c : cases) {
    EXPECT_EQ(appFailureMessage(english, c.error, QStringLiteral("Save failed")), c.expected) << c.name;
  }
}

TEST(AppFailureMessage, NativeOperationTitles) {
  const AppLocalizationsEn english;
  EXPECT_EQ(nativeOperationFailureTitle(english, "startFailed"), "Connection failed");
  EXPECT_EQ(nativeOperationFailureTitle(english, "stopFailed"), "Disconnect failed");
  EXPECT_EQ(nativeOperationFailureTitle(english, "startTimeout"), u"Connect \u00B7 Timeout"_qs);
  EXPECT_EQ(nativeOperationFailureTitle(english, "stopTimeout"), u"Disconnect \u00B7 Timeout"_qs);
  // A code without a title gives no value rather than a general text, which leaves the choice to
  // the caller. The message for a "cleanup" failure depends on this to go on to its cause.
  EXPECT_EQ(nativeOperationFailureTitle(english, "cleanup"), std::nullopt);
  EXPECT_EQ(nativeOperationFailureTitle(english, ""), std::nullopt);
}

}  // namespace
}  // namespace tovik
