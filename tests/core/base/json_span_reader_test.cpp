// The byte reader that checks JSON without a document must accept exactly what parseJson
// accepts, and call a text compact only when the compact writer writes it back unchanged.
#include <gtest/gtest.h>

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
  for (const std::string& text : texts) {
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
      EXPECT_EQ(text, R"({"a":1.5})");
    }
  }
}

TEST(JsonSpanReader, DepthIsLimitedAsTheParserLimitsIt) {
  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
  };
  for (const int depth : {1, 8, 9}) {
    const std::string text = nested(depth);
    JsonSpanReader in(text, 8);
    std::string_view span;
    EXPECT_EQ(in.value(span), depth <= 8) << depth;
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
