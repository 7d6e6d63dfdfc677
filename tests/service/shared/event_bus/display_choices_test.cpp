// The display choices the bus keeps: their stored texts, readers, labels, locales, the
// connect-button snapping and the privacy page address.
#include <gtest/gtest.h>

#include "core/preferences/preferences_test_support.h"
#include "l10n/app_localizations.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/event_bus/doc_url_helper.h"

namespace tovik::test {
namespace {

TEST(DisplayChoicesTest, ConnectButtonScaleSnapsToQuarterSteps) {
  // The value goes to the nearest multiple of 25 and stays within 25 to 150. For example, 37 / 25
  // is 1.48 and gives 25, while 38 / 25 is 1.52 and gives 50; 137 and 138 part in the same way
  // into 125 and 150. Out of range, 200 stops at 150, and 0 and -40 at 25.
  const std::vector<std::pair<std::int64_t, int>> cases = {{37, 25},   {38, 50},   {62, 50},  {63, 75},
                                                           {200, 150}, {0, 25},    {-40, 25}, {100, 100},
                                                           {150, 150}, {137, 125}, {138, 150}};
  for (const auto& [value, snapped] : cases) EXPECT_EQ(ConnectButtonScale::snap(value), snapped) << value;
}

TEST(DisplayChoicesTest, StoredTextsReadBackAndAnythingElseGivesTheDefault) {
  // The loops write each value as text and read it back, so two values that shared a text would be
  // noticed.
  for (auto code : {ThemeCode::system, ThemeCode::light, ThemeCode::dark}) {
    EXPECT_EQ(themeCodeFromString(themeCodeText(code)), code);
  }
  for (auto code : {LanguageCode::system, LanguageCode::en, LanguageCode::ru, LanguageCode::fa, LanguageCode::zh,
                    LanguageCode::zhHant}) {
    EXPECT_EQ(languageCodeFromString(languageCodeText(code)), code);
  }
  for (auto order : {ServerSortOrder::defaultOrder, ServerSortOrder::name, ServerSortOrder::delay}) {
    EXPECT_EQ(serverSortOrderFromString(serverSortOrderCode(order)), order);
  }
  // The literal texts matter because they are what the preference file holds. A round trip alone
  // would still pass if writer and reader were renamed together, yet settings saved earlier would
  // then be lost.
  EXPECT_EQ(languageCodeText(LanguageCode::en), "en");
  EXPECT_EQ(languageCodeText(LanguageCode::ru), "ru");
  EXPECT_EQ(languageCodeText(LanguageCode::fa), "fa");
  EXPECT_EQ(latencyDisplayName(LatencyDisplay::signalBars), "signalBars");
  EXPECT_EQ(latencyDisplayName(LatencyDisplay::milliseconds), "milliseconds");

  // A missing value, a different letter case and a leading blank must all give the default. The
  // readers match exactly and neither trim nor fold case, and they report no error.
  for (const std::optional<QString>& unknown : {std::optional<QString>(), std::optional<QString>("Dark"),
                                                std::optional<QString>(""), std::optional<QString>(" light")}) {
    EXPECT_EQ(themeCodeFromString(unknown), ThemeCode::system);
    EXPECT_EQ(languageCodeFromString(unknown), LanguageCode::system);
    EXPECT_EQ(serverSortOrderFromString(unknown), ServerSortOrder::defaultOrder);
    EXPECT_EQ(latencyDisplayFromString(unknown), LatencyDisplay::milliseconds);
  }
  EXPECT_EQ(latencyDisplayFromString(QStringLiteral("signalBars")), LatencyDisplay::signalBars);
  EXPECT_EQ(latencyDisplayFromString(QStringLiteral("SignalBars")), LatencyDisplay::milliseconds);
}

TEST(DisplayChoicesTest, LabelsComeFromTheCatalogue) {
  // The catalogue is passed in by the caller, so the English texts can be checked whatever
  // language the machine uses.
  const AppLocalizationsEn en;
  EXPECT_EQ(themeCodeLabel(ThemeCode::system, en), "Follow system");
  EXPECT_EQ(themeCodeLabel(ThemeCode::light, en), "Light");
  EXPECT_EQ(themeCodeLabel(ThemeCode::dark, en), "Dark");
  const std::vector<std::pair<LanguageCode, const char*>> languages = {{LanguageCode::system, "Follow system"},
                                                                       {LanguageCode::en, "English"},
                                                                       {LanguageCode::ru, "Russian"},
                                                                       {LanguageCode::fa, "Persian"},
                                                                       {LanguageCode::zh, "Simplified Chinese"},
                                                                       {LanguageCode::zhHant, "Traditional Chinese"}};
  for (const auto& [code, label] : languages) EXPECT_EQ(languageCodeLabel(code, en), label);
}

TEST(DisplayChoicesTest, EachLanguageChoiceAsksForItsLocale) {
  // The two Chinese choices share the language zh and differ by script alone, so dropping the
  // script would make them the same locale.
  EXPECT_EQ(languageCodeLocale(LanguageCode::zh), (AppLocale{"zh", "Hans", ""}));
  EXPECT_EQ(languageCodeLocale(LanguageCode::zhHant), (AppLocale{"zh", "Hant", ""}));
  EXPECT_EQ(languageCodeLocale(LanguageCode::fa), (AppLocale{"fa", "", ""}));
  // Compared with what Qt reports for this machine instead of a literal, because the system choice
  // depends on where the test runs.
  EXPECT_EQ(languageCodeLocale(LanguageCode::system), AppLocale::fromQLocale(QLocale::system()));
  EXPECT_EQ(languageCodeResolvedLocale(LanguageCode::zhHant), (AppLocale{"zh", "Hant", ""}));
  EXPECT_EQ(languageCodeResolvedLocale(LanguageCode::ru), (AppLocale{"ru", "", ""}));
}

class PrivacyUriTest : public PreferencesFixture {};

TEST_F(PrivacyUriTest, ThePathFollowsTheLiveBussLanguage) {
  PreferencesKey preferences = newPreferences();
  // privacyUri() takes no arguments and finds the language through the live bus, so a bus has to
  // exist before the calls below.
  AppEventBus bus(preferences);
  // Just zh and ru have a path of their own. The other choices use the plain path, including
  // zhHant, which does not borrow the zh page, and system.
  const std::vector<std::pair<LanguageCode, const char*>> cases = {
      {LanguageCode::zh, "/zh/docs/privacy/"},  {LanguageCode::ru, "/ru/docs/privacy/"},
      {LanguageCode::zhHant, "/docs/privacy/"}, {LanguageCode::fa, "/docs/privacy/"},
      {LanguageCode::en, "/docs/privacy/"},     {LanguageCode::system, "/docs/privacy/"}};
  for (const auto& [language, path] : cases) {
    // Publishes straight to the bus without saving a preference. The new language counts at once,
    // as no event is processed before the address is read.
    bus.publish(bus.state().copyWith({.languageCode = language}));
    EXPECT_EQ(DocURLHelper::privacyUri().path(), QString::fromLatin1(path)) << path;
    EXPECT_EQ(DocURLHelper::privacyUri().scheme(), "https");
  }
}

}  // namespace
}  // namespace tovik::test
