// The byte reader that checks JSON without a document must accept exactly what parseJson
// accepts, and call a text compact only when the compact writer writes it back unchanged.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "core/tools/json_span_reader.h"

namespace tovik {
namespace {

bool parses(std::string_view text) {
  try {
    parseJson(text);
    return true;
  } catch (const FormatError&) {
    return false;
  }
}

TEST(JsonSpanReader, AcceptsWhatTheParserAcceptsAndKnowsTheCompactForm) {
  std::vector<std::string> texts = {
      R"({"a":1,"b":[true,false,null],"c":{"d":"e"}})", R"({ "a": 1 })", R"({"a":1.5})", R"({"a":-0})", R"({"a":1e3})",
      R"({"a":12345678901234567890123})", R"({"a":"x\/y"})", R"({"a":"\u00e9"})", R"({"a":"\u001f"})",
      R"({"a":"\u001F"})", R"({"a":"\n\t\"\\"})", R"({"a":"\ud83d\ude00"})", R"({"a":1,"a":2})", "{\"a\":\"\xC3\xA9\"}",
      "{\"a\":\"\xC3\"}", "{\"a\":\"\xED\xA0\x80\"}", "{\"a\":\"\x01\"}", R"({"a":"\ud83d"})", R"({"a":"\ude00"})",
      R"({"a":01})", R"({"a":1.})", R"({"a":tru})", R"({"a":1,})", R"([1,2)", R"({"a" 1})", "[]", "{}", R"([{},[],""])",
      "[ ]", R"({"a":"\x"})", "\"abc", "[-]", "[1e]", "[\"\x7F\"]",
      // Numbers past a double are refused, numbers below it read as zero.
      "[1e400]", "[-2e308]", "[1.7e308]", "[1e-400]", "[0.000001e-320]", "[1" + std::string(400, '0') + "]",
      "[1e99999999999999999999]", "[1e-99999999999999999999]"};
  // Objects of many keys, a key repeated among the first, among the later or across both.
  const auto object = [](const std::vector<std::string>& keys) {
    std::string text = "{";
    for (const std::string& key : keys) text += (text.size() > 1 ? ",\"" : "\"") + key + "\":[{\"k\":1,\"m\":2}]";
    return text + "}";
  };
  const std::vector<std::string> many = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
  texts.push_back(object(many));
  for (const auto& [first, second] :
       std::vector<std::pair<std::size_t, std::size_t>>{{0, 7}, {9, 11}, {2, 10}, {8, 9}}) {
    std::vector<std::string> keys = many;
    keys[second] = keys[first];
    texts.push_back(object(keys));
    keys = many;
    keys[second] = keys[first] + "x";
    texts.push_back(object(keys));
  }
  // Nested in containers too, so that the reading that no longer tells the compact form meets
  // every case inside a value as well as at its start.
  for (std::size_t i = 0, given = texts.size(); i < given; ++i) {
    texts.push_back("[" + texts[i] + "]");
    texts.push_back("{\"x\":[{\"y\":" + texts[i] + "},2]}");
  }
  for (const std::string& text : texts) {
    // A reader that tells no compact form accepts and spans the same values.
    JsonSpanReader checked(text);
    checked.ignoreCompact();
    std::string_view checkedSpan;
    const bool checkedRead = checked.value(checkedSpan) && checked.atEnd();
    EXPECT_EQ(checkedRead, parses(text)) << text;
    if (checkedRead) EXPECT_EQ(checkedSpan, text);

    JsonSpanReader in(text);
    std::string_view span;
    const bool read = in.value(span) && in.atEnd();
    ASSERT_EQ(read, parses(text)) << text;
    if (!read) continue;
    EXPECT_EQ(span, text);
    // Compact means the writer gives the same bytes back; of the texts it does give back, only
    // the fraction is left to the documents (the reader does not reproduce number formatting).
    const bool roundTrips = writeJsonCompact(parseJson(text)) == text;
    if (in.compact()) {
      EXPECT_TRUE(roundTrips) << text;
    } else if (roundTrips) {
      EXPECT_NE(text.find(R"({"a":1.5})"), std::string::npos) << text;
    }
  }
}

TEST(JsonSpanReader, DepthIsLimitedAsTheParserLimitsIt) {
  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
  };
  // Objects and lists mixed, the deepest one a list or an object.
  const auto mixed = [](int depth, bool innermostObject) {
    std::string open;
    std::string close;
    for (int level = 1; level <= depth; ++level) {
      const bool object = (level == depth) ? innermostObject : level % 2 == 0;
      open += object ? (level == depth ? "{" : "{\"k\":") : "[";
      close.insert(0, object ? "}" : "]");
    }
    return open + close;
  };
  for (const bool told : {true, false}) {
    for (const int depth : {1, 8, 9}) {
      for (const std::string& text : {nested(depth), mixed(depth, true), mixed(depth, false)}) {
        ASSERT_TRUE(parses(text)) << text;
        JsonSpanReader in(text, 8);
        if (!told) in.ignoreCompact();
        std::string_view span;
        EXPECT_EQ(in.value(span), depth <= 8) << text;
        // Containers the caller opened itself count towards the limit.
        JsonSpanReader inner(text, 8);
        if (!told) inner.ignoreCompact();
        EXPECT_EQ(inner.value(span, 2), depth <= 6) << text;
      }
    }
  }
}

// An object from outside may hold a hundred thousand keys: a repeat is still found wherever it
// stands, and an object without one still reads as compact, without comparing every key with
// every other (which took time in the square of the keys).
TEST(JsonSpanReader, RepeatedKeysAreFoundInObjectsOfManyKeys) {
  const auto key = [](std::size_t i) { return "k" + std::to_string(i); };
  struct Case {
    std::size_t keys;
    std::optional<std::pair<std::size_t, std::size_t>> repeat;  // the key at .second names .first
  };
  const std::vector<Case> cases = {
      {33, std::nullopt},     {33, {{0, 32}}},        {33, {{31, 32}}},           {40, {{9, 35}}},
      {100000, std::nullopt}, {100000, {{0, 99999}}}, {100000, {{99998, 99999}}}, {100000, {{50000, 70000}}},
      {100000, {{3, 5}}},
  };
  for (const Case& c : cases) {
    std::string text = "{\"outer\":{";
    for (std::size_t i = 0; i < c.keys; ++i) {
      if (i > 0) text += ',';
      const std::size_t named = c.repeat && c.repeat->second == i ? c.repeat->first : i;
      text += "\"" + key(named) + "\":[" + std::to_string(i) + "]";
    }
    text += "}}";
    const std::string label =
        std::to_string(c.keys) + " keys, repeat " +
        (c.repeat ? std::to_string(c.repeat->first) + "@" + std::to_string(c.repeat->second) : std::string("none"));
    JsonSpanReader in(text);
    std::string_view span;
    ASSERT_TRUE(in.value(span) && in.atEnd()) << label;
    EXPECT_EQ(in.compact(), !c.repeat.has_value()) << label;
    // The same object read with the compact form no longer told, and again after a reset.
    JsonSpanReader checked(text);
    checked.ignoreCompact();
    EXPECT_TRUE(checked.value(span) && checked.atEnd()) << label;
    EXPECT_EQ(span, text) << label;
  }
}

TEST(JsonSpanReader, StringsDecodeAndEncodeAsTheDocumentDoes) {
  for (const std::string text : {R"("plain")", R"("\u00e9\n\"\\\/\b\f\r\t\u0001")", R"("\ud83d\ude00 x")",
                                 "\"\xE6\x97\xA5\xE6\x9C\xAC \x7F\""}) {
    JsonSpanReader in(text);
    std::string_view raw;
    ASSERT_TRUE(in.string(raw)) << text;
    const std::string decoded = JsonSpanReader::decode(raw);
    EXPECT_EQ(decoded, parseJson(text).get<std::string>()) << text;
    std::string encoded = "\"";
    appendCompactJsonString(encoded, decoded);
    encoded += '"';
    EXPECT_EQ(encoded, writeJsonCompact(Json(decoded))) << text;
  }
  EXPECT_TRUE(isValidJsonUtf8("plain \xC3\xA9 text of some length"));
  EXPECT_FALSE(isValidJsonUtf8("plain text of some length \xC3"));
  EXPECT_FALSE(isValidJsonUtf8("\xF5\x80\x80\x80"));
}

// UTF-8 is checked many bytes at a time: a character beyond ASCII, whole or broken, is judged at
// every place of a text longer than two of the checker's steps.
TEST(JsonSpanReader, Utf8IsJudgedAtEveryPlaceOfALongText) {
  const std::vector<std::pair<std::string, bool>> inserts = {
      {"\xC3\xA9", true}, {"\xF0\x9F\x98\x80", true}, {"\xC3", false}, {"\xFF", false}, {"\xED\xA0\x80", false}};
  for (const auto& [insert, valid] : inserts) {
    for (std::size_t place = 0; place <= 70; ++place) {
      std::string text(70, 'a');
      text.insert(place, insert);
      EXPECT_EQ(isValidJsonUtf8(text), valid) << "place " << place << ", " << insert.size() << " bytes";
    }
  }
  EXPECT_TRUE(isValidJsonUtf8(std::string(70, 'a')));
}

// Long strings are scanned many bytes at a time: a byte that ends the plain run (the closing
// quote, an escape, a control character, a byte of a multi-byte character, valid or not) is
// found at every place of a block, and the bytes next to those that stop it are not.
TEST(JsonSpanReader, LongStringsStopAtEveryKindOfByteAtEveryPlace) {
  const std::vector<std::string> inserts = {"\"",   "\\n",      "\\u00e9", "\x01",         "\x1F", " ",
                                            "\x7F", "\xC3\xA9", "\xC3",    "\xE6\x97\xA5", "\xFF", "\xF0\x9F\x98\x80",
                                            "\\"};
  for (const std::string& insert : inserts) {
    for (std::size_t place = 0; place < 40; ++place) {
      std::string content(40, 'a');
      content.insert(place, insert);
      const std::string text = "[\"" + content + "\"]";
      const bool parsed = parses(text);
      JsonSpanReader in(text);
      std::string_view span;
      EXPECT_EQ(in.value(span) && in.atEnd(), parsed) << testing::PrintToString(insert) << " at " << place;
      if (!parsed) continue;
      const std::string string = text.substr(1, text.size() - 2);
      JsonSpanReader strings(string);
      std::string_view raw;
      ASSERT_TRUE(strings.string(raw));
      EXPECT_EQ(JsonSpanReader::decode(raw), parseJson(text)[0].get<std::string>())
          << testing::PrintToString(insert) << " at " << place;
    }
  }
}

}  // namespace
}  // namespace tovik
