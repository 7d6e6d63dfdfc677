#include "service/shared/failure/app_failure_message.h"

#include <gtest/gtest.h>

#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "l10n/app_localizations.h"

namespace tovik {
namespace {

std::exception_ptr make(auto error) { return std::make_exception_ptr(error); }

TEST(AppFailureMessage, EnglishMessages) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::optional<QString> operation;
    QString expected;
  };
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
    EXPECT_EQ(appFailureMessage(english, c.error, c.operation), c.expected) << c.name;
  }
}

TEST(AppFailureMessage, NativeOperationTitles) {
  const AppLocalizationsEn english;
  EXPECT_EQ(nativeOperationFailureTitle(english, "startFailed"), "Connection failed");
  EXPECT_EQ(nativeOperationFailureTitle(english, "stopFailed"), "Disconnect failed");
  EXPECT_EQ(nativeOperationFailureTitle(english, "startTimeout"), u"Connect \u00B7 Timeout"_qs);
  EXPECT_EQ(nativeOperationFailureTitle(english, "stopTimeout"), u"Disconnect \u00B7 Timeout"_qs);
  EXPECT_EQ(nativeOperationFailureTitle(english, "cleanup"), std::nullopt);
  EXPECT_EQ(nativeOperationFailureTitle(english, ""), std::nullopt);
}

}  // namespace
}  // namespace tovik
