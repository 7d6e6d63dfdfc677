// The message data files must agree with English: a translation may lack keys (they fall back),
// but it may not add keys, change a message's kind or use other parameters.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "core/tools/json.h"
#include "l10n/catalogue_files.h"
#include "support/test_paths.h"

namespace tovik {
namespace {

using test::readCatalogue;

// Names the kind together with the parameter that selects, so a translation that is also plural
// but counts by another parameter still differs from English. An object with neither key gives
// "invalid".
std::string kindOf(const Json& message) {
  if (message.is_string()) return "plain";
  if (message.contains("plural")) return "plural " + message["plural"].get<std::string>();
  if (message.contains("select")) return "select " + message["select"].get<std::string>();
  return "invalid";
}

// Every parameter a message uses: the ones written in any of its texts and the one that selects.
std::set<std::string> parametersOf(const Json& message) {
  // Group 1 is the name without its braces, so "{action} {result}" yields "action" and "result".
  // Being static, the pattern is compiled once, not for each message.
  static const std::regex placeholder(R"(\{([A-Za-z][A-Za-z0-9]*)\})");
  std::set<std::string> names;
  const auto scan = [&](const std::string& text) {
    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) names.insert((*it)[1]);
  };
  if (message.is_string()) {
    scan(message.get<std::string>());
    return names;
  }
  const bool plural = message.contains("plural");
  // The selecting parameter is added by hand because a form may leave it out of its text. An
  // object without "plural" is read as a select message.
  names.insert(message[plural ? "plural" : "select"].get<std::string>());
  for (const auto& [name, text] : message[plural ? "forms" : "cases"].items()) scan(text.get<std::string>());
  return names;
}

TEST(CatalogueData, EnglishDeclaresExactlyTheParametersItUses) {
  const Json english = readCatalogue("en");
  for (const auto& [key, message] : english.items()) {
    // Keys starting with "@" hold the locale or parameter declarations, not messages.
    if (key.starts_with("@")) continue;
    std::set<std::string> declared;
    const std::string meta = "@" + key;
    // A message without such an entry leaves the declared set empty, so it must not use any
    // parameter.
    if (english.contains(meta)) {
      for (const auto& [name, type] : english[meta]["placeholders"].items()) declared.insert(name);
    }
    EXPECT_EQ(parametersOf(message), declared) << key;
  }
}

TEST(CatalogueData, TranslationsUseOnlyEnglishKeysWithTheSameParameters) {
  const Json english = readCatalogue("en");
  for (const std::string language : {"fa", "ru", "zh", "zh_Hant"}) {
    const Json translation = readCatalogue(language);
    // A missing entry reads as "" and fails as well.
    EXPECT_EQ(translation.value("@@locale", ""), language);
    for (const auto& [key, message] : translation.items()) {
      if (key == "@@locale") continue;
      ASSERT_FALSE(key.starts_with("@")) << language << ": parameters are declared in English only: " << key;
      // An ASSERT ends the test here, before english[key] is read below: indexing a const object
      // needs a key that exists.
      ASSERT_TRUE(english.contains(key)) << language << " has a key English lacks: " << key;
      EXPECT_EQ(kindOf(message), kindOf(english[key])) << language << ": " << key;
      EXPECT_EQ(parametersOf(message), parametersOf(english[key])) << language << ": " << key;
      if (!message.is_string()) {
        // "other" is the form taken when a count or code has none of its own, so each translation
        // must carry it.
        EXPECT_TRUE(message[message.contains("plural") ? "forms" : "cases"].contains("other"))
            << language << ": " << key;
      }
    }
  }
}

}  // namespace
}  // namespace tovik
