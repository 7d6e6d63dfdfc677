/*
 * Holds two JSON readers against each other: FlatJsonObject, which takes simple one-level objects
 * and returns false for the rest, and the general Json parser. Sample texts go through read(), and
 * where it accepts one, each member is compared with what the general parser found. The last test
 * sends whole VMess links through parseShareLink, with JSON that suits one reader or the other,
 * and expects equal results and fixed error wording.
 */
#include "base64.h"
#include "core_error.h"
#include "flat_json_object.h"
#include "json_input.h"
#include "share_link.h"

#include <gtest/gtest.h>

namespace tovik::corelib {
namespace {

// The small reader either gives up or reads exactly what the general parser reads.
TEST(FlatJsonObject, ReadsWhatTheGeneralParserReadsOrGivesUp) {
  const std::pair<const char*, bool> kTexts[] = {
      {R"({"add":"h.example","port":"443","id":"x"})", true},
      {R"( { "port" : 443 , "neg" : -12, "zero": 0, "n": null, "e": "" } )", true},
      {R"({"path":"\/ws\"q\\\b\f\n\r\t","k\/ey":"v"})", true},
      {R"({"ps":"Frankfurt \u00e9"})", false},
      {R"({"a":"1","a":"2","a":3})", true},
      {R"({})", true},
      {"{\"ps\":\"\xD0\x9C\xD0\xBE\"}", true},
      {R"({"port":443.0})", false},
      {R"({"port":4e2})", false},
      {R"({"port":-0})", false},
      {R"({"port":0443})", false},
      {R"({"port":1234567890123456789})", false},
      {R"({"tls":true})", false},
      {R"({"v":{"x":1}})", false},
      {R"({"v":[1]})", false},
      {R"({"a":"1",})", false},
      {R"({"a":"1"} x)", false},
      {R"({"a":"1"}{})", false},
      {R"({"a":nul})", false},
      {R"({"a":nullx})", false},
      {R"({"a" "1"})", false},
      {"{\"a\":\"line\nbreak\"}", false},
      {"{\"a\":\"1\"}\f", false},
      {"\xEF\xBB\xBF{\"a\":\"1\"}", false},
      {R"({"a":"\x"})", false},
      {R"({"a":"1\)", false},
      // Strings longer than one step of the scan, with what ends or breaks them on either side
      // of a step's edge.
      {R"({"path":"/0123456789abcde\"q\\0123456789abcdef\/z","n":"0123456789abcdef"})", true},
      {"{\"ps\":\"\xD0\x9C\xD0\xBE 0123456789abcdef \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\"}", true},
      {"{\"a\":\"0123456789abcdefghij\x01\"}", false},
      {"{\"a\":\"0123456789abcdefghijklmnopqrstuvwxyz0123456789\n\"}", false},
      {R"({"a":"0123456789abcdefghijklmnopq\)", false},
      {R"({"a":"0123456789abcdefghijklmnopq)", false},
      {R"({"a":"0123456789abcdefghijklmno\u0041"})", false},
      {R"([1])", false},
      {R"("text")", false},
      {"", false},
  };
  for (const auto& [text, plain] : kTexts) {
    SCOPED_TRACE(text);
    FlatJsonObject flat;
    std::string unescaped;
    const bool read = flat.read(text, unescaped);
    EXPECT_EQ(read, plain);
    // Must come before the general parser runs, which would throw on the broken texts.
    if (!read) continue;
    const Json document = Json::parse(text);
    ASSERT_TRUE(document.is_object());
    // Walks the general parser's members, where a repeated name appears once with its last value.
    // For {"a":"1","a":"2","a":3} find("a") therefore has to give the integer 3.
    for (const auto& [name, value] : document.items()) {
      const auto found = flat.find(name);
      ASSERT_TRUE(found.has_value()) << name;
      if (value.is_string()) {
        EXPECT_EQ(found->kind, FlatJsonObject::Kind::text);
        EXPECT_EQ(found->text, value.get<std::string>());
      } else if (value.is_number_integer()) {
        EXPECT_EQ(found->kind, FlatJsonObject::Kind::integer);
        // An integer is handed out as its digits, which must equal the usual decimal form. This is
        // why -0 can't be accepted: its value prints as 0, not as the text that was read.
        EXPECT_EQ(found->text, std::to_string(value.get<long long>()));
      } else {
        EXPECT_TRUE(value.is_null());
        EXPECT_EQ(found->kind, FlatJsonObject::Kind::null);
      }
    }
    EXPECT_FALSE(flat.find("absent").has_value());
  }
}

// More members than the reader holds are left to the general parser.
TEST(FlatJsonObject, ManyMembersAreLeftToTheGeneralParser) {
  // Gives {"k0":0,"k1":1, and so on up to "k39":39}. Each member is plain enough for the small
  // reader, so only their number can make it give up.
  std::string text = "{";
  for (int i = 0; i < 40; ++i) text += (i ? "," : "") + ("\"k" + std::to_string(i) + "\":" + std::to_string(i));
  text += "}";
  FlatJsonObject flat;
  std::string unescaped;
  EXPECT_FALSE(flat.read(text, unescaped));
}

// The older form packs the whole JSON into Base64 after the scheme, where the URI form spreads the
// same values over user, host, query and fragment.
std::string legacyVmess(const std::string& json) { return "vmess://" + encodeBase64(json); }

// Older-form VMess links read by either reader convert the same way, and their errors stay.
TEST(FlatJsonObject, LegacyVmessLinksConvertTheSameByEitherReader) {
  // The yardstick for the texts below, which describe the same server. The %2F in the path stands
  // for a slash, and the fragment holds the name that the JSON form keeps in ps.
  const std::string uriForm =
      "vmess://b831381d-6324-4d53-ad4f-8cda48b30811@v.example:443?type=ws&path=%2Fws&host=cdn.example&security=tls&"
      "sni=cdn.example#legacy";
  // Both texts must end up with the name "legacy": the first repeats ps, where the last value wins
  // over "old", and the second writes its letter a as an escape. The port is a number in one and
  // text in the other.
  const std::string kSame[] = {
      // The small reader: escapes, an integer port, a repeated member, blanks to trim.
      R"({"add":"v.example","port":443,"id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":0,"net":"ws",)"
      R"("path":"\/ws","host":" cdn.example ","tls":"tls","sni":"cdn.example","ps":"old","ps":"legacy","v":null})",
      // The general parser: a \u escape, a fractional field, a boolean and a nested member nobody reads.
      R"({"add":"v.example","port":"443","id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"0","net":"ws",)"
      R"("path":"/ws","host":"cdn.example","tls":"tls","sni":"cdn.example","ps":"leg\u0061cy","v":2.0,)"
      R"("x":true,"y":{"z":[1]}})",
  };
  for (const auto& json : kSame) {
    SCOPED_TRACE(json);
    EXPECT_EQ(parseShareLink(legacyVmess(json)), parseShareLink(uriForm));
  }
  // Fixes which check speaks first. A port of 0443 isn't JSON and fails as a syntax error, while
  // -0 is valid JSON for zero and gets as far as the check for required fields. The same message
  // covers a missing id.
  const std::pair<std::string, const char*> kBad[] = {
      {R"({"add":"v.example","port":443,"id":"a","net":true})", "field net has the wrong type"},
      {R"({"add":"v.example","port":443,"id":"a"} x)", "invalid legacy vmess link: syntax error"},
      {R"({"add":"v.example","port":0443,"id":"a"})", "invalid legacy vmess link: syntax error"},
      {R"({"add":"v.example","port":"443"})", "requires add, port and id"},
      {R"({"add":"v.example","port":-0,"id":"a"})", "requires add, port and id"},
      {R"(["add"])", "not a JSON object"},
  };
  for (const auto& [json, reason] : kBad) {
    SCOPED_TRACE(json);
    try {
      parseShareLink(legacyVmess(json));
      // Reached only when nothing was thrown. It records the failure and lets the loop go on to
      // the next text.
      ADD_FAILURE() << "accepted";
    } catch (const CoreError& error) {
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace tovik::corelib
