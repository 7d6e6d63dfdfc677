// The translated message files must leave no English behind: every key is there, every text is
// written in its language's own script, Traditional Chinese shows no Simplified-only character,
// Persian closes every directional isolate it opens and isolates every name it inserts, and the
// Russian plural forms follow the CLDR categories for real counts.

#include <gtest/gtest.h>

#include <QChar>
#include <QRegularExpressionMatchIterator>
#include <QRegularExpression>
#include <QString>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/tools/json.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue_files.h"
#include "support/test_paths.h"

namespace tovik {
namespace {

using test::readCatalogue;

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
    "actionResult",      "xrayRawPageTitle",   "prototypeXrayRuntimeDiagnostics",
    "prototypeEthernet", "serverDialingUseIp", "routingDnsSettings",
    "prototypeIpv4Dns",  "prototypeIpv6Dns",   "prototypeXrayOutboundJson",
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

// Characters that only the Simplified script writes, each followed by its Traditional form: those of
// the Simplified message file. Characters that Traditional texts also write in some word or as a
// common glyph variant (干 后 于 云 范 几 并 内 没 脱 别 兹 叙 据 凑) are left out.
constexpr std::u16string_view kSimplifiedThenTraditional =
    u"与與东東两兩严嚴个個为為义義乌烏乔喬书書买買亚亞仅僅从從优優会會传傳伦倫体體储儲兰蘭关關冈岡册冊"
    u"写寫决決凭憑凯凱则則刚剛创創删刪务務动動劳勞区區协協单單卢盧参參发發变變号號听聽启啟响響围圍国國"
    u"图圖圣聖坞塢处處备備复復头頭夹夾奥奧宁寧实實宾賓对對导導将將尔爾尝嘗属屬屿嶼岛島帮幫广廣库庫应應"
    u"开開弃棄当當录錄径徑态態扩擴扬揚护護报報拟擬拦攔择擇挂掛挝撾换換数數断斷无無旧舊时時显顯暂暫权權"
    u"条條来來极極标標栏欄档檔检檢欢歡汤湯泽澤浅淺测測济濟浏瀏湾灣满滿点點爱愛状狀独獨现現监監盖蓋码碼"
    u"确確离離称稱窝窩竞競简簡类類紧緊约約级級纳納纽紐线線组組终終绍紹经經绑綁结結绕繞给給络絡绝絕统統"
    u"继繼续續维維缅緬缓緩编編网網罗羅联聯腊臘节節苏蘇荐薦莱萊获獲营營萨薩虚虛装裝见見观觀规規览覽计計"
    u"订訂认認让讓议議记記许許设設访訪证證识識诊診译譯试試话話诞誕询詢该該语語误誤请請诺諾读讀调調贝貝"
    u"负負责責败敗贴貼资資赖賴赞贊转轉轮輪载載较較辑輯输輸达達过過运運还還这這进進远遠连連迟遲适適选選"
    u"钟鐘钥鑰钮鈕链鏈销銷错錯长長门門闭閉问問间間阅閱际際陆陸随隨隐隱韦韋韩韓页頁项項顺順须須顿頓预預"
    u"领領题題颜顏额額马馬验驗鲁魯鲜鮮麦麥";

// What a reader of Traditional Chinese sees for a message: its own text, else the Simplified one it
// inherits; a select message inherits case by case.
Json traditionalMessage(const Json& traditional, const Json& simplified, const std::string& key) {
  if (!traditional.contains(key)) return simplified.value(key, Json());
  Json message = traditional[key];
  if (message.is_object() && message.contains("select") && simplified.contains(key)) {
    Json cases = simplified[key]["cases"];
    for (const auto& [code, text] : message["cases"].items()) cases[code] = text;
    message["cases"] = cases;
  }
  return message;
}

TEST(TranslationScript, TraditionalChineseShowsNoSimplifiedOnlyCharacter) {
  const Json english = readCatalogue("en");
  const Json simplified = readCatalogue("zh");
  const Json traditional = readCatalogue("zh_Hant");
  for (const auto& [key, unused] : english.items()) {
    if (key.starts_with("@")) continue;
    const Json message = traditionalMessage(traditional, simplified, key);
    if (message.is_null()) continue;
    for (const auto& [variant, text] : textsOf(message)) {
      for (const QChar ch : text) {
        for (size_t i = 0; i + 1 < kSimplifiedThenTraditional.size(); i += 2) {
          if (ch.unicode() != kSimplifiedThenTraditional[i]) continue;
          ADD_FAILURE() << key << (variant.empty() ? "" : "." + variant)
                        << (traditional.contains(key) ? "" : " (inherited)") << " writes " << QString(ch).toStdString()
                        << " for " << QString(QChar(kSimplifiedThenTraditional[i + 1])).toStdString() << ": "
                        << text.toStdString();
        }
      }
    }
  }
}

// A name the user gave (a server, subscription, group, route or file) and code inserted into a Persian
// sentence sit between first-strong isolates: without them a name that ends in a mark, such as "VPN!",
// shows the mark at its start.
TEST(TranslationScript, PersianIsolatesEveryNameItInserts) {
  static const QRegularExpression placeholder(QStringLiteral(R"(\{(name|names|ruleName|suggestion)\})"));
  // The name of prototypeNameActive is always a Persian text of the catalogue itself; the two
  // confirmations keep their fixed wording, with the name bare.
  const std::set<std::string> bare = {"prototypeNameActive", "prototypeDeleteName",
                                      "subscriptionConvertToOrdinaryMessage"};
  const Json persian = readCatalogue("fa");
  for (const auto& [key, message] : persian.items()) {
    if (key.starts_with("@") || bare.contains(key)) continue;
    for (const auto& [variant, text] : textsOf(message)) {
      for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const qsizetype start = match.capturedStart();
        const qsizetype end = match.capturedEnd();
        const bool isolated =
            start > 0 && text[start - 1] == QChar(0x2068) && end < text.size() && text[end] == QChar(0x2069);
        EXPECT_TRUE(isolated) << key << variant << ": " << match.captured().toStdString() << " in "
                              << text.toStdString();
      }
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
      {"prototypeServerCount",
       &AppLocalizations::prototypeServerCount,
       {"1 сервер", "2 сервера", "5 серверов", "11 серверов", "21 сервер", "22 сервера", "25 серверов",
        "111 серверов"}},
      {"providerConfigurationCount",
       &AppLocalizations::providerConfigurationCount,
       {"1 конфигурация", "2 конфигурации", "5 конфигураций", "11 конфигураций", "21 конфигурация", "22 конфигурации",
        "25 конфигураций", "111 конфигураций"}},
      {"prototypeCheckedMinutesAgo",
       &AppLocalizations::prototypeCheckedMinutesAgo,
       {"Обновлено 1 минуту назад", "Обновлено 2 минуты назад", "Обновлено 5 минут назад", "Обновлено 11 минут назад",
        "Обновлено 21 минуту назад", "Обновлено 22 минуты назад", "Обновлено 25 минут назад",
        "Обновлено 111 минут назад"}},
      {"prototypeCheckedHoursAgo",
       &AppLocalizations::prototypeCheckedHoursAgo,
       {"Обновлено 1 час назад", "Обновлено 2 часа назад", "Обновлено 5 часов назад", "Обновлено 11 часов назад",
        "Обновлено 21 час назад", "Обновлено 22 часа назад", "Обновлено 25 часов назад", "Обновлено 111 часов назад"}},
      {"prototypeCheckedDaysAgo",
       &AppLocalizations::prototypeCheckedDaysAgo,
       {"Обновлено 1 день назад", "Обновлено 2 дня назад", "Обновлено 5 дней назад", "Обновлено 11 дней назад",
        "Обновлено 21 день назад", "Обновлено 22 дня назад", "Обновлено 25 дней назад", "Обновлено 111 дней назад"}},
      // Exactly 1 has a text of its own without the digit; 21 takes the ordinary "one" form.
      {"prototypeUpdatesEveryHours",
       &AppLocalizations::prototypeUpdatesEveryHours,
       {"обновляется каждый час", "обновляется каждые 2 часа", "обновляется каждые 5 часов",
        "обновляется каждые 11 часов", "обновляется каждый 21 час", "обновляется каждые 22 часа",
        "обновляется каждые 25 часов", "обновляется каждые 111 часов"}},
      {"subscriptionPackageExpiresInDays",
       &AppLocalizations::subscriptionPackageExpiresInDays,
       {"Истекает через 1 день", "Истекает через 2 дня", "Истекает через 5 дней", "Истекает через 11 дней",
        "Истекает через 21 день", "Истекает через 22 дня", "Истекает через 25 дней", "Истекает через 111 дней"}},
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
