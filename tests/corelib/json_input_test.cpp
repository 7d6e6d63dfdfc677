// Reading JSON from outside in the core library: the tree equals the one the library's own parser
// builds, repeated keys included, and failures name their byte.

#include "json_input.h"

#include "core_error.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace tovik::corelib {
namespace {

TEST(JsonInput, BuildsTheSameTreeAsTheLibraryParser) {
  // An object of 300 keys that then repeats one near the start, one in the middle and the last.
  // Each repeat has to find its key among all the others, and the last one holds a repeated key
  // itself.
  std::string wide = "{";
  for (int i = 0; i < 300; ++i) wide += "\"tag" + std::to_string(i) + "\":{\"port\":" + std::to_string(i) + "},";
  wide += "\"tag3\":1,\"tag150\":[],\"tag299\":{\"port\":0,\"port\":7}}";
  struct Case {
    std::string text;
    const char* compact;  // nullptr: only compared with the library parser
  };
  // A repeated key keeps its first place and takes the last value, so {"a":1,"b":2,"a":3} reads as
  // {"a":3,"b":2}.
  const Case cases[] = {
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {R"({"outbounds":[{"tag":"x","tag":"y"},{}],"log":{},"outbounds":[]})", R"({"outbounds":[],"log":{}})"},
      {R"({"k":{"a":1,"b":{"c":[1,{"d":2,"d":3}]},"a":[true]}})", R"({"k":{"a":[true],"b":{"c":[1,{"d":3}]}}})"},
      {R"(["\"\\\/\b\f\n\r\t\u00e9\ud83d\ude80",-0,1.5e-3,18446744073709551615,-9223372036854775808,null,false])",
       nullptr},
      {" \n[ {} , [ ] ]\t", "[{},[]]"},
      {wide, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Json value = parseInputJson(c.text);
    EXPECT_EQ(value, Json::parse(c.text));
    // The text is compared as well, because an integer and a fraction of equal value count as
    // equal trees but print differently.
    EXPECT_EQ(compactJson(value), Json::parse(c.text).dump());
    if (c.compact) EXPECT_EQ(compactJson(value), c.compact);
  }
}

// Looking through all earlier keys for each new one would take about five billion comparisons
// here, so the size also guards the way repeats are found.
TEST(JsonInput, ObjectOfManyKeysReadsInFull) {
  constexpr int count = 100000;
  std::string text = "{";
  for (int i = 0; i < count; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k0\":-1,\"k99999\":{\"last\":true}}";
  const Json value = parseInputJson(text);
  ASSERT_EQ(value.size(), static_cast<std::size_t>(count));
  // The repeats at the end replace values in place: k0 is still first and k99999 still last.
  EXPECT_EQ(value.front(), -1);
  EXPECT_EQ(value.back(), Json({{"last", true}}));
  EXPECT_EQ(std::next(value.items().begin(), 500).key(), "k500");
}

TEST(JsonInput, FailuresNameTheirByte) {
  struct Case {
    std::string text;
    const char* message;
  };
  // Bytes count from 1, and a text that ends too soon names the byte after its end: 5 for the four
  // bytes of [1,2 and 1 for empty input. A lone surrogate is noticed only at the closing quote,
  // byte 13. Number range and nesting errors carry no byte, and 513 levels is one more than
  // allowed.
  const Case cases[] = {
      {R"({"a": tru})", "bad body: syntax error at byte 10"},
      {R"({"a":1,})", "bad body: syntax error at byte 8"},
      {R"([1,2)", "bad body: syntax error at byte 5"},
      {"", "bad body: syntax error at byte 1"},
      {"{\"k\":\"\xff\"}", "bad body: syntax error at byte 7"},
      {R"({"a":"\ud800"})", "bad body: syntax error at byte 13"},
      {R"({"a":[1e400]})", "bad body: number out of range"},
      {std::string(513, '[') + std::string(513, ']'), "bad body: nesting deeper than 512 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    try {
      parseInputJson(c.text, "bad body");
      ADD_FAILURE() << "accepted";
    } catch (const CoreError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace tovik::corelib
