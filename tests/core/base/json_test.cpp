#include "core/tools/json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/errors/errors.h"
#include "core/tools/json_fields.h"

namespace tovik {
namespace {

// Expected texts were produced by a reference writer (python3 json.dumps with indent=2 or
// compact separators, ensure_ascii=False) from the same values.
TEST(JsonWriters, MatchTheReferenceWriter) {
  struct Case {
    const char* name;
    const char* source;
    const char* indented;
    const char* compact;
  };
  const Case cases[] = {
      {"nested",
       "{\"apiVersion\": 3, \"method\": \"pingBatch\", \"payload\": {\"servers\": [{\"tag\": \"a\", \"ports\": [1, -2, {\"deep\": [[], {}]}]}], \"flags\": [true, false, null], \"big\": 12345678901234}}",
       "{\012  \"apiVersion\": 3,\012  \"method\": \"pingBatch\",\012  \"payload\": {\012    \"servers\": [\012      {\012        \"tag\": \"a\",\012        \"ports\": [\012          1,\012          -2,\012          {\012            \"deep\": [\012              [],\012              {}\012            ]\012          }\012        ]\012      }\012    ],\012    \"flags\": [\012      true,\012      false,\012      null\012    ],\012    \"big\": 12345678901234\012  }\012}",
       "{\"apiVersion\":3,\"method\":\"pingBatch\",\"payload\":{\"servers\":[{\"tag\":\"a\",\"ports\":[1,-2,{\"deep\":[[],{}]}]}],\"flags\":[true,false,null],\"big\":12345678901234}}"},
      {"empty object", "{}", "{}", "{}"},
      {"empty array", "[]", "[]", "[]"},
      {"empty members", "{\"a\": {}, \"b\": [], \"c\": \"\", \"d\": [[]]}",
       "{\012  \"a\": {},\012  \"b\": [],\012  \"c\": \"\",\012  \"d\": [\012    []\012  ]\012}",
       "{\"a\":{},\"b\":[],\"c\":\"\",\"d\":[[]]}"},
      {"non-ASCII and escapes",
       "{\"\\u540d\\u524d\": \"\\u4e2d\\u6587 \\u00dcn\\u00efc\\u00f6d\\u00e9 \\u2713 \\ud83d\\ude80\", \"rtl\": \"\\u0645\\u0631\\u062d\\u0628\\u0627\", \"esc\": \"quote\\\" back\\\\ nl\\n tab\\t cr\\r bs\\b ff\\f ctl\\u0001\\u001f del\\u007f ls\\u2028 slash/\"}",
       "{\012  \"\345\220\215\345\211\215\": \"\344\270\255\346\226\207 \303\234n\303\257c\303\266d\303\251 \342\234\223 \360\237\232\200\",\012  \"rtl\": \"\331\205\330\261\330\255\330\250\330\247\",\012  \"esc\": \"quote\\\" back\\\\ nl\\n tab\\t cr\\r bs\\b ff\\f ctl\\u0001\\u001f del\177 ls\342\200\250 slash/\"\012}",
       "{\"\345\220\215\345\211\215\":\"\344\270\255\346\226\207 \303\234n\303\257c\303\266d\303\251 \342\234\223 \360\237\232\200\",\"rtl\":\"\331\205\330\261\330\255\330\250\330\247\",\"esc\":\"quote\\\" back\\\\ nl\\n tab\\t cr\\r bs\\b ff\\f ctl\\u0001\\u001f del\177 ls\342\200\250 slash/\"}"},
  };
  for (const auto& c : cases) {
    const Json value = parseJson(c.source);
    EXPECT_EQ(writeJsonIndented(value), c.indented) << c.name;
    EXPECT_EQ(writeJsonCompact(value), c.compact) << c.name;
  }
}

TEST(JsonWriters, KeepInsertionOrderAndNeverFailOnBrokenText) {
  Json value = Json::object();
  value["zeta"] = 1;
  value["alpha"] = 2;
  value["zeta"] = 3;  // a replaced member keeps its place
  EXPECT_EQ(writeJsonCompact(value), R"({"zeta":3,"alpha":2})");
  EXPECT_NO_THROW(writeJsonIndented(Json(std::string("\xff"))));
}

TEST(JsonParse, DepthLimitAndOffsets) {
  EXPECT_NO_THROW(parseJson(std::string(512, '[') + std::string(512, ']')));
  EXPECT_THROW(parseJson(std::string(513, '[') + std::string(513, ']')), FormatError);
  EXPECT_THROW(parseJson(std::string(100000, '[')), FormatError);
  try {
    parseJson("{\"a\": tru}");
    FAIL();
  } catch (const FormatError& e) {
    ASSERT_TRUE(e.offset());
  }
}

// Depth is measured before parsing, on the raw text: brackets inside strings, escaped quotes and
// escaped backslashes must not fool the count, and the refusal points at the first bracket too deep.
TEST(JsonParse, DepthIsCountedOnStructureOnly) {
  const auto nest = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += i % 2 ? "[" : "{\"k\":";
    text += "0";
    for (int i = depth - 1; i >= 0; --i) text += i % 2 ? "]" : "}";
    return text;
  };
  const std::string manyBrackets(2000, '[');
  // The offset of the bracket that opens level 513 when nest(512) follows a prefix one level deep.
  const auto innerRefusal = [&](const std::string& prefix) {
    return static_cast<std::int64_t>(prefix.size() + nest(511).find('0'));
  };
  const std::string escapedBackslash = "[\"\\\\\", ";
  std::string flatList = "[";
  for (int i = 0; i < 2500; ++i) flatList += "{},";
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::int64_t> refusedAt;  // nothing: accepted
  };
  const Case cases[] = {
      {"objects and lists at the limit", nest(512), std::nullopt},
      {"one level more", nest(513), static_cast<std::int64_t>(nest(512).find('0'))},
      {"brackets inside a string", "[\"" + manyBrackets + "\"]", std::nullopt},
      {"brackets inside a key", "{\"" + manyBrackets + "\": 1}", std::nullopt},
      {"escaped quote keeps the string open", "[\"\\\"" + manyBrackets + "\"]", std::nullopt},
      {"escaped backslash closes the string", escapedBackslash + nest(512) + "]", innerRefusal(escapedBackslash)},
      {"deep value after a long flat list", flatList + nest(512) + "]", innerRefusal(flatList)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.refusedAt) {
      EXPECT_NO_THROW(parseJson(c.text));
      continue;
    }
    try {
      parseJson(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find("deeper than 512"), std::string::npos) << e.what();
      EXPECT_EQ(e.offset(), c.refusedAt);
    }
  }
}

// A long list of small objects: with depth checked during parsing, every closing brace cost a walk
// over the list built so far. Now it is one pass, and the document reads in full.
TEST(JsonParse, LongListOfSmallObjectsReadsInFull) {
  std::string text = "[";
  for (int i = 0; i < 50000; ++i) text += i ? ",{\"a\":1}" : "{\"a\":1}";
  text += "]";
  const Json value = parseJson(text);
  ASSERT_TRUE(value.is_array());
  EXPECT_EQ(value.size(), 50000u);
  EXPECT_EQ(value.back(), Json({{"a", 1}}));
}

// Documents that exercise every kind of value, with repeated keys in several places: the tree is
// the one the library's own parser builds, member order included.
TEST(JsonParse, BuildsTheSameTreeAsTheLibraryParser) {
  std::string wide = "{";
  for (int i = 0; i < 300; ++i) wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  wide += "\"k7\":\"again\",\"k299\":[1],\"k0\":{\"x\":null}}";
  const char* const documents[] = {
      R"({"a":1,"b":{"c":[1,2,{"d":{}}],"e":[]},"f":[[[]]]})",
      R"({"a":1,"a":2})",
      R"({"a":1,"b":2,"c":3,"b":{"x":1},"d":4})",
      R"({"a":1,"b":2,"c":3,"c":[4]})",
      R"({"o":{"k":1,"j":2,"k":{"deep":true}},"k":0})",
      R"([{"k":1,"k":2},{"k":3},{}])",
      R"({"":1,"":2,"\u0041":3,"A":4})",
      R"({"s":"quote\" back\\ slash\/ \b\f\n\r\t \u00e9 \ud83d\ude80 \u0000 end"})",
      R"([0,-0,1,-1,18446744073709551615,-9223372036854775808,9223372036854775808,1.5,-2.5e-3,1E+2,1e308,5e-324])",
      R"([true,false,null,"",[],{}])",
      "  \t\n{ \"spaced\" :\r\n [ 1 , 2 ] }\n",
      "42",
      "\"just a string\"",
  };
  for (const char* text : documents) {
    SCOPED_TRACE(text);
    const Json value = parseJson(text);
    EXPECT_EQ(value, Json::parse(text));
    EXPECT_EQ(writeJsonCompact(value), Json::parse(text).dump());
  }
  EXPECT_EQ(writeJsonCompact(parseJson(wide)), Json::parse(wide).dump());
}

// A repeated key keeps the place where it first appeared and takes the last value.
TEST(JsonParse, RepeatedKeyKeepsFirstPlaceAndLastValue) {
  struct Case {
    const char* text;
    const char* compact;
  };
  const Case cases[] = {
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {R"({"a":1,"b":2,"c":3,"b":[4],"b":{"x":5}})", R"({"a":1,"b":{"x":5},"c":3})"},
      {R"({"a":{"k":1,"m":2,"k":3},"b":[{"z":1,"z":2}]})", R"({"a":{"k":3,"m":2},"b":[{"z":2}]})"},
      {R"({"a":{"deep":[1,2]},"a":null})", R"({"a":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(writeJsonCompact(parseJson(c.text)), c.compact) << c.text;
}

// One object of 100,000 members with repeated keys at its start, middle and end reads in full
// and in order; a parser that searches the members for every key takes minutes here.
TEST(JsonParse, ObjectOfManyKeysReadsInFull) {
  constexpr int count = 100000;
  std::string text = "{";
  for (int i = 0; i < count; ++i) text += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"key0\":\"first\",\"key50000\":\"middle\",\"key99999\":\"last\"}";
  const Json value = parseJson(text);
  ASSERT_EQ(value.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(value.front(), "first");
  EXPECT_EQ(value["key50000"], "middle");
  EXPECT_EQ(value.back(), "last");
  EXPECT_EQ(value["key12345"], 12345);
  std::size_t position = 0;
  for (const auto& [key, member] : value.items()) {
    if (key != "key" + std::to_string(position++)) {
      ADD_FAILURE() << "out of order at " << key;
      break;
    }
  }
}

// Syntax errors point at the byte where the text went wrong; numbers beyond a double, raw NUL
// bytes and invalid UTF-8 are refused as well.
TEST(JsonParse, SyntaxErrorsSayWhere) {
  struct Case {
    std::string text;
    std::int64_t offset;
  };
  const Case cases[] = {
      {R"({"a": tru})", 9},      {R"({"a":1,})", 7},
      {R"({"a":1 "b":2})", 9},   {R"([1,2)", 4},
      {R"({"a":1} x)", 8},       {"", 0},
      {"{\"k\":\"\xff\"}", 6},   {"[\"\x01\"]", 2},
      {R"({"a":"\ud800"})", 12}, {"[01]", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parseJson(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const FormatError& e) {
      EXPECT_EQ(e.offset(), c.offset) << e.what();
    }
  }
  try {
    parseJson(std::string("{\"a\":1}\0{", 9));
    ADD_FAILURE() << "accepted";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.offset(), 7);
  }
  EXPECT_THROW(parseJson(R"({"a":1,"b":[1e400]})"), FormatError);
}

TEST(JsonFields, MissingAndNullAlikeWrongTypeFailsNumbersTruncate) {
  Json o = Json::parse(R"({"s":"x","n":null,"i":3.9,"neg":-2.7,"b":"true"})");
  EXPECT_EQ(json_fields::optString(o, "s"), "x");
  EXPECT_EQ(json_fields::optString(o, "n"), std::nullopt);
  EXPECT_EQ(json_fields::optString(o, "missing"), std::nullopt);
  EXPECT_EQ(json_fields::optInt(o, "i"), 3);
  EXPECT_EQ(json_fields::optInt(o, "neg"), -2);
  EXPECT_THROW(json_fields::optBool(o, "b"), FormatError);
  EXPECT_THROW(json_fields::optInt(o, "s"), FormatError);
}

TEST(JsonFields, OutOfRangeNumbersSaturateInsteadOfWrapping) {
  Json o = Json::parse(R"({"huge":1e300,"tiny":-1e300,"unsigned":18446744073709551615})");
  EXPECT_EQ(json_fields::optInt(o, "huge"), INT64_MAX);
  EXPECT_EQ(json_fields::optInt(o, "tiny"), INT64_MIN);
  EXPECT_EQ(json_fields::optInt(o, "unsigned"), INT64_MAX);
}

TEST(JsonParse, NumbersBeyondADoubleAreFormatErrors) {
  for (const char* text : {"1e400", "[1, -1e400]", R"({"a": {"b": 2e999}})"}) {
    EXPECT_THROW(parseJson(text), FormatError) << text;
  }
  EXPECT_EQ(parseJson("1e300").get<double>(), 1e300);
}

}  // namespace
}  // namespace tovik
