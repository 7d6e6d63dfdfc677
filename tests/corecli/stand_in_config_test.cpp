// The stand-in core's configuration reader: nesting is limited before any parsing, brackets inside
// strings do not count, and a long list of outbounds is read whole.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "stand_in_config.h"

namespace tovik::corecli {
namespace {

std::string nested(int levels) {
  // An object at the top, then lists down to the given depth.
  return R"({"deep":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

std::string failureOf(const std::string& text) {
  try {
    parseStandInConfig(text);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return {};
}

TEST(StandInConfig, NestingIsLimitedAndBracketsInTextDoNotCount) {
  struct Case {
    std::string text;
    std::string failure;  // empty: read
  };
  const std::string quoted = R"({"log":{"loglevel":")" + std::string(600, '[') + R"(\"{"}})";
  const Case cases[] = {
      {nested(512), ""},
      {nested(513), "configuration is nested too deeply"},
      {std::string(100000, '['), "configuration is nested too deeply"},
      {quoted, ""},
      {R"({"log":)", "invalid configuration JSON"},
      {"[]", "configuration must be a JSON object"},
  };
  for (const Case& c : cases) {
    const std::string failure = failureOf(c.text);
    if (c.failure.empty()) {
      EXPECT_EQ(failure, "") << c.text.substr(0, 40);
    } else {
      EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << failure;
    }
  }
  EXPECT_EQ(parseStandInConfig(quoted).logLevel, std::string(600, '[') + "\"{");
}

TEST(StandInConfig, AllOfALongOutboundListIsRead) {
  std::string text = R"({"observatory":{"subjectSelector":["proxy"]},"outbounds":[)";
  const int count = 5000;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += R"({"tag":"proxy-)" + std::to_string(i) + R"(","settings":{"a":[1,{"b":2}]}})";
  }
  text += "]}";
  const StandInConfig config = parseStandInConfig(text);
  ASSERT_EQ(config.observedTags.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(config.observedTags.back(), "proxy-4999");
}

}  // namespace
}  // namespace tovik::corecli
