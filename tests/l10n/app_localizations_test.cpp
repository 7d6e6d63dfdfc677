// The generated catalogue with the shipped texts: lookup, plural and select messages, and the
// texts whose exact characters matter.

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "l10n/lookup_app_localizations.h"

namespace tovik {
namespace {

// Lookup goes by language and, for Chinese, also by script. A script or country that makes no
// difference, such as Cyrl for ru or US for en, must neither block the match nor show up in the
// catalogue's locale name.
TEST(LookupAppLocalizations, ChoosesByLanguageAndHantScript) {
  struct Case {
    AppLocale locale;
    const char* expected;
  };
  const Case cases[] = {
      {{"zh", "Hant", ""}, "zh_Hant"}, {{"zh", "Hant", "CN"}, "zh_Hant"},  // the country is not looked at
      {{"zh", "Hans", ""}, "zh"},      {{"zh", "", ""}, "zh"},
      {{"zh", "", "TW"}, "zh"},  // Taiwan without a script is not Traditional here
      {{"en", "", "US"}, "en"},        {{"fa", "", "IR"}, "fa"},
      {{"ru", "Cyrl", ""}, "ru"},
  };
  for (const auto& c : cases) {
    // The support check and the lookup are separate functions that have to agree: a locale
    // reported as supported must also load. The next test holds the reverse.
    EXPECT_TRUE(appLocalizationsSupportsLocale(c.locale)) << c.locale.toString().toStdString();
    EXPECT_EQ(lookupAppLocalizations(c.locale)->localeName(), c.expected) << c.locale.toString().toStdString();
  }
}

TEST(LookupAppLocalizations, UnsupportedLanguageFailsNamingTheLocale) {
  struct Case {
    AppLocale locale;
    const char* shown;
  };
  // The expected names include the quotation marks. Empty parts are skipped when the name is
  // joined, so pt with no script and country BR reads "pt_BR" with a single underscore.
  for (const Case& c : {Case{{"de", "", ""}, "\"de\""}, Case{{"pt", "", "BR"}, "\"pt_BR\""},
                        Case{{"sr", "Latn", "RS"}, "\"sr_Latn_RS\""}}) {
    EXPECT_FALSE(appLocalizationsSupportsLocale(c.locale)) << c.shown;
    try {
      lookupAppLocalizations(c.locale);
      // Reached only when nothing was thrown. Without it, a lookup that quietly returned some
      // catalogue for German would pass the test.
      ADD_FAILURE() << c.shown << " was accepted";
    } catch (const ArgumentError& error) {
      const std::string expected = std::string("AppLocalizations.delegate failed to load unsupported locale ") +
                                   c.shown + ". This is likely an issue with the localizations generation tool. ";
      // Only the start is compared, so the message may go on with further advice without breaking
      // the test.
      EXPECT_TRUE(std::string(error.what()).starts_with(expected)) << error.what();
    }
  }
}

// Russian chooses by the last digits: 21 takes the same form as 1, and 104 the same as 2, while 11
// and 111 are exceptions that take the form of 5. English singles out 1 alone, so its 21 stays
// plural. The 1000 row also shows that the count is written without a group separator.
TEST(AppLocalizations, ServerCountPluralInEnglishAndRussian) {
  const AppLocalizationsEn english;
  const AppLocalizationsRu russian;
  struct Case {
    qint64 count;
    const char* english;
    const char* russian;
  };
  const Case cases[] = {
      {0, "0 servers", "0 серверов"},          {1, "1 server", "1 сервер"},
      {2, "2 servers", "2 сервера"},           {5, "5 servers", "5 серверов"},
      {11, "11 servers", "11 серверов"},       {21, "21 servers", "21 сервер"},
      {22, "22 servers", "22 сервера"},        {25, "25 servers", "25 серверов"},
      {111, "111 servers", "111 серверов"},    {104, "104 servers", "104 сервера"},
      {1000, "1000 servers", "1000 серверов"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(english.prototypeServerCount(c.count), c.english) << c.count;
    EXPECT_EQ(russian.prototypeServerCount(c.count), QString::fromUtf8(c.russian)) << c.count;
  }
}

// Every message with plural forms, at the counts a screen shows, in English (one form for 1,
// another for the rest) and in Persian (one text for every count, although the language's rules
// put 0 and 1 in a category of their own). "{n}" stands for the count.
TEST(AppLocalizations, PluralMessagesInEnglishAndPersian) {
  const AppLocalizationsEn english;
  const AppLocalizationsFa persian;
  using Text = QString (*)(const AppLocalizations&, qint64);
  struct Case {
    const char* key;
    // A lambda without captures converts to this plain function pointer. It takes the base class,
    // so one row can run its message on both the English and the Persian catalogue.
    Text text;
    // The English text for exactly 1. It need not contain the count: "updates every hour" has no
    // "{n}" at all.
    const char* one;
    const char* other;
    const char* persian;
  };
  const Case cases[] = {
      {"prototypeServerCount", [](const AppLocalizations& t, qint64 n) { return t.prototypeServerCount(n); },
       "1 server", "{n} servers", "{n} سرور"},
      {"providerConfigurationCount",
       [](const AppLocalizations& t, qint64 n) { return t.providerConfigurationCount(n); }, "1 configuration",
       "{n} configurations", "{n} پیکربندی"},
      {"prototypeCheckedMinutesAgo",
       [](const AppLocalizations& t, qint64 n) { return t.prototypeCheckedMinutesAgo(n); }, "Updated 1 minute ago",
       "Updated {n} minutes ago", "به\u200cروزرسانی {n} دقیقه پیش"},
      {"prototypeCheckedHoursAgo", [](const AppLocalizations& t, qint64 n) { return t.prototypeCheckedHoursAgo(n); },
       "Updated 1 hour ago", "Updated {n} hours ago", "به\u200cروزرسانی {n} ساعت پیش"},
      {"prototypeCheckedDaysAgo", [](const AppLocalizations& t, qint64 n) { return t.prototypeCheckedDaysAgo(n); },
       "Updated 1 day ago", "Updated {n} days ago", "به\u200cروزرسانی {n} روز پیش"},
      {"prototypeUpdatesEveryHours",
       [](const AppLocalizations& t, qint64 n) { return t.prototypeUpdatesEveryHours(n); }, "updates every hour",
       "updates every {n} hours", "به\u200cروزرسانی هر {n} ساعت"},
      {"subscriptionPackageExpiresInDays",
       [](const AppLocalizations& t, qint64 n) { return t.subscriptionPackageExpiresInDays(n); }, "Expires in 1 day",
       "Expires in {n} days", "انقضا تا {n} روز دیگر"},
  };
  // Builds the expected text by replacing each "{n}" with the count; a text without "{n}" comes
  // back unchanged. QString::number writes ASCII digits, so the Persian rows also require ASCII
  // digits rather than Persian ones.
  const auto filled = [](const char* text, qint64 n) {
    return QString::fromUtf8(text).replace(QStringLiteral("{n}"), QString::number(n));
  };
  for (const Case& c : cases) {
    // 0 and 1 are the counts where Persian could wrongly switch to a second form. 21 would expose
    // an English form chosen by the last digit, as Russian does it.
    for (const qint64 n : {0, 1, 2, 5, 21}) {
      EXPECT_EQ(c.text(english, n), filled(n == 1 ? c.one : c.other, n)) << c.key << " " << n;
      EXPECT_EQ(c.text(persian, n), filled(c.persian, n)) << c.key << " " << n;
    }
  }
}

// Spot checks with the full texts written out, including messages whose wording for 1 is more than
// a change of noun.
TEST(AppLocalizations, PluralMessagesWithFixedOrExactForms) {
  const AppLocalizationsEn english;
  const AppLocalizationsRu russian;
  const AppLocalizationsZh chinese;
  EXPECT_EQ(english.providerConfigurationCount(1), "1 configuration");
  EXPECT_EQ(english.prototypeCheckedMinutesAgo(1), "Updated 1 minute ago");
  EXPECT_EQ(english.prototypeCheckedDaysAgo(3), "Updated 3 days ago");
  EXPECT_EQ(english.prototypeUpdatesEveryHours(1), "updates every hour");
  EXPECT_EQ(english.prototypeUpdatesEveryHours(12), "updates every 12 hours");
  EXPECT_EQ(english.subscriptionPackageExpiresInDays(1), "Expires in 1 day");
  EXPECT_EQ(russian.prototypeUpdatesEveryHours(1), u"обновляется каждый час"_qs);
  // 1 and 21 fall into the same Russian category, yet only 1 drops its digit. The text for 1 must
  // therefore depend on the exact count; if it were tied to the category, 21 would read "every
  // hour" and lose its number.
  EXPECT_EQ(russian.prototypeUpdatesEveryHours(21), u"обновляется каждый 21 час"_qs);
  EXPECT_EQ(russian.prototypeUpdatesEveryHours(3), u"обновляется каждые 3 часа"_qs);
  EXPECT_EQ(russian.prototypeUpdatesEveryHours(12), u"обновляется каждые 12 часов"_qs);
  EXPECT_EQ(russian.subscriptionPackageExpiresInDays(22), u"Истекает через 22 дня"_qs);
  // The noun is in the accusative here, "минуту" and not "минута", so its forms cannot be borrowed
  // from a message that merely counts minutes.
  EXPECT_EQ(russian.prototypeCheckedMinutesAgo(21), u"Обновлено 21 минуту назад"_qs);
  EXPECT_EQ(chinese.providerConfigurationCount(1), u"1 份配置"_qs);  // one form for every count
}

// Codes are matched with their case, so "tw" does not find Taiwan and is shown as given. An empty
// code gives an empty text instead of an error.
TEST(AppLocalizations, RegionNamesWithSelectFallback) {
  const AppLocalizationsEn english;
  const AppLocalizationsRu russian;
  const AppLocalizationsZh simplified;
  const AppLocalizationsZhHant traditional;
  struct Case {
    const char* code;
    const char* english;
    const char* simplified;
    const char* traditional;
  };
  const Case cases[] = {
      {"CN", "Mainland China", "中国大陆", "中國大陸"},
      {"HK", "Hong Kong", "中国香港", "中國香港"},
      {"MO", "Macao", "澳门", "澳門"},
      {"TW", "Taiwan", "台湾", "台灣"},
      {"XK", "Kosovo", "科索沃", "科索沃"},
      {"geosite.TW", "Taiwan", "台湾", "台灣"},  // the part after the last "."
      {"ZZ", "ZZ", "ZZ", "ZZ"},                  // "other": the code itself
      {"tw", "tw", "tw", "tw"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    const QString code = QString::fromUtf8(c.code);
    EXPECT_EQ(english.countryRegionName(code), QString::fromUtf8(c.english)) << c.code;
    EXPECT_EQ(simplified.countryRegionName(code), QString::fromUtf8(c.simplified)) << c.code;
    // Kosovo is written alike in both scripts, so the XK row holds whether the Traditional
    // catalogue has its own case or takes the Simplified one. The Taiwan and Macao rows do need
    // Traditional texts.
    EXPECT_EQ(traditional.countryRegionName(code), QString::fromUtf8(c.traditional)) << c.code;
  }
  EXPECT_EQ(english.countryRegionName("DE"), "Germany");
  EXPECT_EQ(russian.countryRegionName("DE"), u"Германия"_qs);
  // The first letter lies outside ASCII, so this also shows that such characters reach the QString
  // undamaged.
  EXPECT_EQ(english.countryRegionName("AX"), u"Åland Islands"_qs);
}

// The Traditional catalogue needs texts only where its wording differs from the Simplified one;
// for the rest it answers with the Simplified text.
TEST(AppLocalizations, TraditionalChineseInheritsSimplifiedTexts) {
  const AppLocalizationsZh simplified;
  const AppLocalizationsZhHant traditional;
  EXPECT_EQ(traditional.prototypeCancel(), simplified.prototypeCancel());
  EXPECT_EQ(traditional.prototypeRulePosition(2), u"第 2 位"_qs);
  // Without one text that differs, the checks above would also pass if the Traditional catalogue
  // returned Simplified texts for everything.
  EXPECT_NE(traditional.prototypeDirect(), simplified.prototypeDirect());
}

TEST(AppLocalizations, ParametersKeepTheirPlaceAndPlainDigits) {
  const AppLocalizationsEn english;
  const AppLocalizationsFa persian;
  const AppLocalizationsRu russian;
  const AppLocalizationsZhHant traditional;
  // Numbers are inserted without regard to locale conventions: a locale-aware format would turn
  // 12345 into "12,345" here.
  EXPECT_EQ(english.jsonEditorErrorLocation(12345, 7), "Line 12345, column 7");
  // Both arguments are themselves texts of the catalogue, so the sentence takes two steps: look up
  // the action and the result, then place them in a third message.
  EXPECT_EQ(english.actionResult(english.prototypeDisconnect(), english.resultFailed()), "Disconnect failed");
  EXPECT_EQ(english.prototypeMoreRegions("Germany", 2), "Germany and 2 more");
  EXPECT_EQ(russian.prototypeMoreRegions("Germany", 2), u"Germany и ещё 2"_qs);
  // The count is of the regions besides the first one, in both Chinese scripts.
  EXPECT_EQ(AppLocalizationsZh().prototypeMoreRegions(u"德国"_qs, 2), u"德国及其他 2 个地区"_qs);
  EXPECT_EQ(traditional.prototypeMoreRegions(u"德國"_qs, 2), u"德國及其他 2 個地區"_qs);
  // The label comes first, so the same words fit a server, a subscription, a route or a list of names.
  EXPECT_EQ(russian.prototypeNameRemoved("A"), u"Удалено: «A»"_qs);
  EXPECT_EQ(russian.prototypeNameSaved("A"), u"Сохранено: «A»"_qs);
  EXPECT_EQ(traditional.jsonEditorErrorLocation(3, 4), u"第 3 行，第 4 欄"_qs);
  // A name the user gave is isolated, so a trailing mark stays at its end inside right-to-left text.
  EXPECT_EQ(persian.prototypeNameRemoved("VPN!"), u"\u2068VPN!\u2069 حذف شد"_qs);
  // Unlike the removed and saved texts above, this one puts no quotation marks around the name.
  EXPECT_EQ(russian.prototypeNameActive("Auto"), u"Сейчас используется: Auto"_qs);
  EXPECT_EQ(persian.prototypeRuleCount(1500), u"1500 قانون"_qs);  // ASCII digits, no grouping
  // The name stands bare here, without the isolate marks that prototypeNameRemoved adds. The
  // comparison is exact, so adding them to the message would fail this line.
  EXPECT_EQ(persian.prototypeDeleteName("A"), u"A حذف شود؟"_qs);
  EXPECT_EQ(traditional.prototypeDeleteName("A"), u"刪除「A」？"_qs);
  // Four different numbers are passed so that two swapped parameters would show up in the result.
  EXPECT_EQ(english.backupSummary(1, 2, 3, 4),
            u"Local servers: 1 · Raw JSON: 2 · Subscriptions: 3 · Custom routes: 4"_qs);
}

// The characters checked here are invisible or look like an ordinary space, so losing one while
// editing a message file would be hard to notice by eye.
TEST(AppLocalizations, InvisibleAndLayoutCharactersSurvive) {
  const AppLocalizationsEn english;
  const AppLocalizationsFa persian;
  const AppLocalizationsRu russian;
  // U+00A0 is a no-break space, which keeps the number and its unit on one line. A plain space
  // would look the same but fail here.
  EXPECT_EQ(russian.prototypeFastLatency(87), u"Быстро · 87\u00A0мс"_qs);
  // U+200C is the zero-width non-joiner: it keeps the letters on either side from joining without
  // showing a gap.
  EXPECT_EQ(persian.prototypeCustomRuleDataset(3), u"مجموعه\u200Cدادهٔ قوانین سفارشی 3"_qs);
  // U+2066 opens a left-to-right isolate and U+2069 closes one, so the three openings need the
  // three closings counted next. An isolate left open would affect the order of the text after it.
  EXPECT_EQ(persian.prototypeBypassNetworkInputHint().count(u"\u2066"_qs), 3);
  EXPECT_EQ(persian.prototypeBypassNetworkInputHint().count(u"\u2069"_qs), 3);
  EXPECT_EQ(english.systemExtensionApprovalHint().count(u'\n'), 2);
  // The two line breaks leave an empty line between the paragraphs; collapsing them to one break
  // or a space would fail here.
  EXPECT_TRUE(english.prototypeClearAllDataWarning().contains("access.\n\nThe theme"));
}

TEST(AppLocalizations, MissingTranslationFallsBackToEnglish) {
  // Until every language is complete, a key a language lacks reads in English rather than blank.
  const AppLocalizationsEn english;
  // Only non-empty texts are required, not a particular language, so the loop holds both while a
  // key falls back and after it has been translated.
  for (const auto& catalogue : {lookupAppLocalizations({"fa", "", ""}), lookupAppLocalizations({"zh", "Hant", ""})}) {
    EXPECT_FALSE(catalogue->menuBarQuitApp().isEmpty());
    EXPECT_FALSE(catalogue->resultFailed().isEmpty());
  }
  EXPECT_EQ(english.resultFailed(), "failed");
}

}  // namespace
}  // namespace tovik
