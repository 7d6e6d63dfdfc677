#include "l10n/app_locale_policy.h"

#include <gtest/gtest.h>

namespace tovik {

void PrintTo(const AppLocale& locale, std::ostream* out) { *out << locale.toString().toStdString(); }

namespace {

TEST(AppLocalePolicy, NormalizedSupportedLocales) {
  const QList<AppLocale> expected = {
      {"en", "", ""}, {"fa", "", ""}, {"ru", "", ""}, {"zh", "Hans", ""}, {"zh", "Hant", ""}};
  EXPECT_EQ(AppLocalePolicy::normalizeSupportedLocales(), expected);
}

TEST(AppLocalePolicy, Resolve) {
  struct Case {
    const char* name;
    std::optional<AppLocale> requested;
    std::optional<QString> abi;
    AppLocale expected;
  };
  const AppLocale en{"en", "", ""}, fa{"fa", "", ""}, ru{"ru", "", ""};
  const AppLocale hans{"zh", "Hans", ""}, hant{"zh", "Hant", ""};
  const auto linuxArm64 = AppLocalePolicy::linuxArm64Abi;
  const Case cases[] = {
      {"nothing requested", std::nullopt, std::nullopt, en},
      {"Persian of Iran", AppLocale{"fa", "", "IR"}, std::nullopt, fa},
      {"Russian in Cyrillic", AppLocale{"ru", "Cyrl", ""}, std::nullopt, ru},
      {"English of the US", AppLocale{"en", "", "US"}, std::nullopt, en},
      {"Chinese", AppLocale{"zh", "", ""}, std::nullopt, hans},
      {"Chinese of China", AppLocale{"zh", "", "CN"}, std::nullopt, hans},
      {"Chinese of Singapore", AppLocale{"zh", "", "SG"}, std::nullopt, hans},
      {"Chinese of Taiwan", AppLocale{"zh", "", "TW"}, std::nullopt, hant},
      {"Chinese of Hong Kong", AppLocale{"zh", "", "HK"}, std::nullopt, hant},
      {"Chinese of Macao", AppLocale{"zh", "", "MO"}, std::nullopt, hant},
      {"Traditional script anywhere", AppLocale{"zh", "Hant", "CN"}, std::nullopt, hant},
      {"Simplified script", AppLocale{"zh", "Hans", ""}, std::nullopt, hans},
      {"Simplified script in Taiwan", AppLocale{"zh", "Hans", "TW"}, std::nullopt, hant},  // the country decides
      {"German", AppLocale{"de", "", ""}, std::nullopt, en},
      {"Japanese on Linux arm64", AppLocale{"ja", "", ""}, linuxArm64, en},
      {"Japanese elsewhere", AppLocale{"ja", "", ""}, std::nullopt, en},
      {"Chinese on Linux arm64", AppLocale{"zh", "Hant", ""}, linuxArm64, en},
      {"Persian on Linux arm64", AppLocale{"fa", "", ""}, linuxArm64, fa},
  };
  const auto supported = AppLocalePolicy::normalizeSupportedLocales();
  for (const auto& c : cases) {
    EXPECT_EQ(AppLocalePolicy::resolve(c.requested, supported, c.abi), c.expected) << c.name;
  }
}

TEST(AppLocalePolicy, ComparesCanonicalLanguageAndCountryCodes) {
  // Deprecated codes match their current ones; the supported entry is returned as it stands.
  const QList<AppLocale> supported = {{"en", "", ""}, {"iw", "", ""}, {"de", "", "DE"}, {"my", "", "MM"}};
  EXPECT_EQ(AppLocalePolicy::resolve(AppLocale{"he", "", ""}, supported), (AppLocale{"iw", "", ""}));
  EXPECT_EQ(AppLocalePolicy::resolve(AppLocale{"de", "", "DD"}, supported), (AppLocale{"de", "", "DE"}));
  EXPECT_EQ(AppLocalePolicy::resolve(AppLocale{"my", "", "BU"}, supported), (AppLocale{"my", "", "MM"}));
  EXPECT_EQ((AppLocale{"in", "", ""}.canonicalLanguage()), "id");
  EXPECT_EQ((AppLocale{"zh", "", "TW"}.canonicalCountry()), "TW");
}

}  // namespace
}  // namespace tovik
