/*
 * Checks that IpLiteral accepts only strictly written IPv4 and IPv6 addresses, and that the family
 * and loopback flags follow from the parsed address.
 */
#include <gtest/gtest.h>

#include "service/connect/ip_literal.h"

namespace tovik {
namespace {

TEST(IpLiteralTest, StrictParsing) {
  struct Case {
    const char* text;
    bool parses;
    bool ipv6;
    bool loopback;
  } cases[] = {
      {"1.2.3.4", true, false, false},
      {"127.9.9.9", true, false, true},
      {"255.255.255.255", true, false, false},
      {"256.1.1.1", false, false, false},
      {"127.1", false, false, false},
      {"01.2.3.4", false, false, false},
      {"1.2.3.4.", false, false, false},
      {" 1.2.3.4", false, false, false},
      {"1.2.3.4/8", false, false, false},
      {"::1", true, true, true},
      {"::ffff:127.0.0.1", true, true, true},
      {"::ffff:1.2.3.4", true, true, false},
      {"::ffff:01.2.3.4", false, false, false},
      {"2001:db8::1", true, true, false},
      {"fe80::1%eth0", false, false, false},
      {"[::1]", false, false, false},
      {"::2", true, true, false},
      {"", false, false, false},
  };
  for (const auto& c : cases) {
    const auto literal = IpLiteral::parse(c.text);
    ASSERT_EQ(literal.has_value(), c.parses) << c.text;
    // Refused texts have no flags to compare, so the last two columns of those rows are unused.
    if (!literal) continue;
    EXPECT_EQ(literal->ipv6, c.ipv6) << c.text;
    EXPECT_EQ(literal->isLoopback(), c.loopback) << c.text;
  }
  EXPECT_FALSE(IpLiteral::parseIpv4("::1"));
  EXPECT_FALSE(IpLiteral::parseIpv6("1.2.3.4"));
}

}  // namespace
}  // namespace tovik
