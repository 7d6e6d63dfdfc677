// The translated message files must leave no English behind: every key is there, every text is
// written in its language's own script, Persian closes every directional isolate it opens, and the
// Russian plural forms follow the CLDR categories for real counts.

#include <gtest/gtest.h>

#include <QChar>
#include <QRegularExpression>
#include <QString>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/tools/json.h"
#include "l10n/app_localizations.h"

namespace tovik {
namespace {

Json readCatalogue(const std::string& language) {
  std::ifstream file(std::string(TOVIK_SOURCE_DIR) + "/src/l10n/messages_" + language + ".json");
  std::stringstream text;
  text << file.rdbuf();
  return Json::parse(text.str());
}

// Every text of a message with the name of its variant: the plain text, each plural form, or each
// select case. The select message's "other" case is the bare code and carries no words.
std::vector<std::pair<std::string, QString>> textsOf(const Json& message) {
  std::vector<std::pair<std::string, QString>> texts;
  if (message.is_string()) {
    texts.emplace_back("", QString::fromStdString(message.get<std::string>()));
    return texts;
  }
  const bool plural = message.contains("plural");
  for (const auto& [name, text] : message[plural ? "forms" : "cases"].items()) {
    if (!plural && name == "other") continue;
    texts.emplace_back(name, QString::fromStdString(text.get<std::string>()));
  }
  return texts;
}

bool hasLetterOf(const QString& text, QChar::Script script) {
  static const QRegularExpression placeholder(QStringLiteral(R"(\{[A-Za-z][A-Za-z0-9]*\})"));
  const QString words = QString(text).remove(placeholder);
  for (const QChar ch : words) {
    if (ch.script() == script) return true;
  }
  return false;
}

// Messages whose text in every language is nothing but product or protocol names, placeholders and
// symbols, so they carry no letter of the language's script: "{action} {result}", "Raw JSON", "Xray",
// "Ethernet", "IPv4 + IPv6", "DNS", "IPv4 DNS", "IPv6 DNS" and "Xray outbound JSON".
const std::set<std::string> kNamesOnly = {
    "actionResult",       "xrayRawPageTitle", "prototypeXrayRuntimeDiagnostics",
    "prototypeEthernet",  "serverDialingUseIp", "routingDnsSettings",
    "prototypeIpv4Dns",   "prototypeIpv6Dns",   "prototypeXrayOutboundJson",
};

struct Language {
  std::string name;
  QChar::Script script;
};

const Language kLanguages[] = {
    {"fa", QChar::Script_Arabic},
    {"ru", QChar::Script_Cyrillic},
    {"zh", QChar::Script_Han},
    {"zh_Hant", QChar::Script_Han},
};

TEST(TranslationScript, EveryTextIsWrittenInItsLanguagesScript) {
  for (const auto& language : kLanguages) {
    const Json catalogue = readCatalogue(language.name);
    for (const auto& [key, message] : catalogue.items()) {
      if (key.starts_with("@") || kNamesOnly.contains(key)) continue;
      for (const auto& [variant, text] : textsOf(message)) {
        EXPECT_TRUE(hasLetterOf(text, language.script))
            << language.name << ": " << key << (variant.empty() ? "" : "." + variant) << " = " << text.toStdString();
      }
    }
  }
}

TEST(TranslationScript, NoLanguageFallsBackToEnglish) {
  const Json english = readCatalogue("en");
  const Json simplified = readCatalogue("zh");
  for (const auto& language : kLanguages) {
    const Json catalogue = readCatalogue(language.name);
    for (const auto& [key, message] : english.items()) {
      if (key.starts_with("@")) continue;
      // Traditional Chinese leaves out what it writes like Simplified Chinese and inherits it.
      const bool own = catalogue.contains(key);
      const Json* translation = own ? &catalogue[key] : nullptr;
      if (!own && language.name == "zh_Hant" && simplified.contains(key)) translation = &simplified[key];
      ASSERT_NE(translation, nullptr) << language.name << " lacks " << key;
      if (!message.is_object() || !message.contains("select")) continue;
      for (const auto& [code, name] : message["cases"].items()) {
        const bool here = (*translation)["cases"].contains(code);
        const bool inherited = language.name == "zh_Hant" && simplified[key]["cases"].contains(code);
        EXPECT_TRUE(here || inherited) << language.name << " lacks the case " << code << " of " << key;
      }
    }
  }
}

// Addresses, versions and paths inside a Persian sentence sit between isolate marks; one left open
// turns the rest of the line around.
TEST(TranslationScript, PersianClosesEveryDirectionalIsolate) {
  const Json persian = readCatalogue("fa");
  for (const auto& [key, message] : persian.items()) {
    if (key.starts_with("@")) continue;
    for (const auto& [variant, text] : textsOf(message)) {
      int open = 0;
      bool closedUnopened = false;
      for (const QChar ch : text) {
        if (ch.unicode() >= 0x2066 && ch.unicode() <= 0x2068) ++open;
        if (ch.unicode() == 0x2069 && --open < 0) closedUnopened = true;
      }
      EXPECT_EQ(open, 0) << key << variant;
      EXPECT_FALSE(closedUnopened) << key << variant;
    }
  }
}

TEST(RussianPlurals, SevenPluralMessagesTakeTheCldrFormForRealCounts) {
  const AppLocalizationsRu russian;
  using Format = QString (AppLocalizations::*)(qint64) const;
  struct Row {
    const char* key;
    Format format;
    // Texts for 1, 2, 5, 11, 21, 22, 25 and 111.
    std::vector<const char*> expected;
  };
  const qint64 counts[] = {1, 2, 5, 11, 21, 22, 25, 111};
  const Row rows[] = {
      {"prototypeServerCount", &AppLocalizations::prototypeServerCount,
       {"1 сервер", "2 сервера", "5 серверов", "11 серверов", "21 сервер", "22 сервера", "25 серверов",
        "111 серверов"}},
      {"providerConfigurationCount", &AppLocalizations::providerConfigurationCount,
       {"1 конфигурация", "2 конфигурации", "5 конфигураций", "11 конфигураций", "21 конфигурация",
        "22 конфигурации", "25 конфигураций", "111 конфигураций"}},
      {"prototypeCheckedMinutesAgo", &AppLocalizations::prototypeCheckedMinutesAgo,
       {"Обновлено 1 минуту назад", "Обновлено 2 минуты назад", "Обновлено 5 минут назад",
        "Обновлено 11 минут назад", "Обновлено 21 минуту назад", "Обновлено 22 минуты назад",
        "Обновлено 25 минут назад", "Обновлено 111 минут назад"}},
      {"prototypeCheckedHoursAgo", &AppLocalizations::prototypeCheckedHoursAgo,
       {"Обновлено 1 час назад", "Обновлено 2 часа назад", "Обновлено 5 часов назад", "Обновлено 11 часов назад",
        "Обновлено 21 час назад", "Обновлено 22 часа назад", "Обновлено 25 часов назад",
        "Обновлено 111 часов назад"}},
      {"prototypeCheckedDaysAgo", &AppLocalizations::prototypeCheckedDaysAgo,
       {"Обновлено 1 день назад", "Обновлено 2 дня назад", "Обновлено 5 дней назад", "Обновлено 11 дней назад",
        "Обновлено 21 день назад", "Обновлено 22 дня назад", "Обновлено 25 дней назад",
        "Обновлено 111 дней назад"}},
      // Exactly 1 has a text of its own without the digit; 21 takes the ordinary "one" form.
      {"prototypeUpdatesEveryHours", &AppLocalizations::prototypeUpdatesEveryHours,
       {"обновляется каждый час", "обновляется каждые 2 часа", "обновляется каждые 5 часов",
        "обновляется каждые 11 часов", "обновляется каждый 21 час", "обновляется каждые 22 часа",
        "обновляется каждые 25 часов", "обновляется каждые 111 часов"}},
      {"subscriptionPackageExpiresInDays", &AppLocalizations::subscriptionPackageExpiresInDays,
       {"Истекает через 1 день", "Истекает через 2 дня", "Истекает через 5 дней", "Истекает через 11 дней",
        "Истекает через 21 день", "Истекает через 22 дня", "Истекает через 25 дней",
        "Истекает через 111 дней"}},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(row.expected.size(), std::size(counts)) << row.key;
    for (size_t i = 0; i < std::size(counts); ++i) {
      EXPECT_EQ((russian.*row.format)(counts[i]), QString::fromUtf8(row.expected[i])) << row.key << " " << counts[i];
    }
  }
}

}  // namespace
}  // namespace tovik
