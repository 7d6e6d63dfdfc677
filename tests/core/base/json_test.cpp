#include "core/tools/json.h"

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/tools/json_fields.h"

namespace tovik {
namespace {

TEST(JsonWriters, IndentedForm) {
  Json value = Json::parse(R"({"apiVersion":3,"method":"xrayVersion","e":{},"l":[],"n":[1,{"é":"中"}]})");
  EXPECT_EQ(writeJsonIndented(value),
            "{\n  \"apiVersion\": 3,\n  \"method\": \"xrayVersion\",\n  \"e\": {},\n  \"l\": [],\n"
            "  \"n\": [\n    1,\n    {\n      \"é\": \"中\"\n    }\n  ]\n}");
  EXPECT_EQ(writeJsonCompact(value), R"({"apiVersion":3,"method":"xrayVersion","e":{},"l":[],"n":[1,{"é":"中"}]})");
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

}  // namespace
}  // namespace tovik
