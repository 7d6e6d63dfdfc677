#include "service/settings/app_localizations_for_locale.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {

TEST(AppLocalizationsForLocale, FallsBackToEnglishWhenTheLookupFails) {
  EXPECT_EQ(appLocalizationsForLocale({"ru", "", ""})->localeName(), "ru");
  EXPECT_EQ(appLocalizationsForLocale({"zh", "Hant", "TW"})->localeName(), "zh_Hant");
  const auto fallback = appLocalizationsForLocale({"de", "", "DE"});
  EXPECT_EQ(fallback->localeName(), "en");
  EXPECT_EQ(fallback->menuBarQuitApp(), "Quit");
}

}  // namespace
}  // namespace tovik
