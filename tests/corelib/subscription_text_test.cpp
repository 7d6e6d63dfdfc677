#include "base64.h"
#include "core_error.h"
#include "subscription_text.h"

#include <gtest/gtest.h>

namespace tovik::corelib {
namespace {

const std::string kLinks =
    "vless://b831381d-6324-4d53-ad4f-8cda48b30811@a.example:443?security=tls&sni=a.example#A\n"
    "trojan://pw@b.example:443#B\r\n"
    "ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ@c.example:8388#%F0%9F%9A%80%20C\n";

std::string wrapLines(const std::string& text, std::size_t width) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += width) out += text.substr(i, width) + "\r\n";
  return out;
}

TEST(SubscriptionText, DecodesEveryBase64Spelling) {
  std::string standard = encodeBase64(kLinks, true);
  std::string urlSafe = encodeBase64Url(kLinks, false);
  const std::string kBodies[] = {
      standard, urlSafe, encodeBase64(kLinks, false), wrapLines(standard, 76), "  \n" + standard + "\n\n", kLinks};
  for (const auto& body : kBodies) {
    SCOPED_TRACE(body);
    EXPECT_EQ(decodeSubscriptionText(body, std::nullopt), kLinks);
  }
}

TEST(SubscriptionText, TextThatOnlyLooksLikeBase64StaysAsItIs) {
  // "AAAA" decodes to NUL bytes and "abc" to bytes that are not UTF-8: neither is a body.
  for (const char* body : {"AAAA", "gICA", "plain words here", "vless://x@h:1"}) {
    EXPECT_EQ(decodeSubscriptionText(body, std::nullopt), body);
  }
}

// Decoded bytes count as a body only when they are UTF-8 text: line breaks and tabs pass,
// other control characters, DEL and every malformed, overlong or surrogate sequence do not,
// wherever they stand among long runs of ASCII and multi-byte characters.
TEST(SubscriptionText, DecodedBytesMustBeUtf8TextWithoutControlCharacters) {
  const std::string ascii(70, 'a');
  const std::pair<std::string, bool> kCases[] = {
      {"tab\there\r\nline\n", true},
      {"\xD0\x97\xE6\x9D\xB1\xF0\x9F\x87\xAF", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"bell\x07", false},
      {"del\x7F", false},
      {std::string("nul\x00x", 5), false},
      {"\xC0\xAF", false},
      {"\xE0\x80\xAF", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"\xF0\x9F\x87", false},
      {"\x80", false},
      {"\xFF", false},
  };
  for (const auto& [inner, text] : kCases) {
    for (const std::string& bytes : {inner, ascii + inner, inner + ascii, ascii + "\xD0\x97" + inner + ascii}) {
      SCOPED_TRACE(bytes);
      const std::string body = encodeBase64(bytes);
      EXPECT_EQ(decodeSubscriptionText(body, std::nullopt), text ? bytes : body);
    }
  }
}

TEST(SubscriptionText, ConvertsLinesInOrderAndSkipsUnreadableOnes) {
  std::string body = "# a comment\nftp://nope:1\n" + kLinks + "\nvless://broken\n";
  Json outbounds = convertShareText(encodeBase64(body), std::nullopt);
  ASSERT_EQ(outbounds.size(), 3u);
  EXPECT_EQ(outbounds[0]["tag"], "A");
  EXPECT_EQ(outbounds[1]["protocol"], "trojan");
  EXPECT_EQ(outbounds[2]["tag"], "\xF0\x9F\x9A\x80 C");
}

TEST(SubscriptionText, NothingReadableFailsWithTheFirstLinesReason) {
  try {
    convertShareText("\n\nftp://nope:1\nvless://broken\n", std::nullopt);
    FAIL();
  } catch (const CoreError& error) {
    EXPECT_STREQ(error.what(), "line 3: unsupported link scheme \"ftp\"");
  }
  EXPECT_EQ(convertShareText(" \n\r\n", std::nullopt), Json::array());
  // A scheme too long to be known is named whole, after the link's own faults.
  const std::pair<std::string, std::string> unknown[] = {
      {"AVeryVeryVeryLongScheme://b.example:443#x", "line 1: unsupported link scheme \"averyveryverylongscheme\""},
      {"\r\nAVeryVeryVeryLongScheme://b.example:port#x", "line 2: link has an invalid port"},
      {"FTP://b.example:443", "line 1: unsupported link scheme \"ftp\""},
  };
  for (const auto& [text, message] : unknown) {
    try {
      convertShareText(text, std::nullopt);
      ADD_FAILURE() << text;
    } catch (const CoreError& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
}

TEST(SubscriptionText, ReadsProxyOutboundsOfJsonDocuments) {
  const char* kConfig = R"({"outbounds":[
      {"protocol":"vless","tag":"p","settings":{"vnext":[]}},
      {"protocol":"freedom","tag":"direct"},{"protocol":"blackhole"}]})";
  EXPECT_EQ(convertShareText(kConfig, std::nullopt).size(), 1u);
  std::string list = std::string("[") + kConfig + "," + kConfig + "]";
  EXPECT_EQ(convertShareText(list, std::nullopt).size(), 2u);
  EXPECT_EQ(convertShareText(R"({"protocol":"trojan","settings":{}})", std::nullopt).size(), 1u);
  EXPECT_THROW(convertShareText("[1,", std::nullopt), CoreError);
  EXPECT_THROW(convertShareText(R"({"log":{}})", std::nullopt), CoreError);
  EXPECT_THROW(convertShareText(std::string(2000, '[') + std::string(2000, ']'), std::nullopt), CoreError);
}

TEST(SubscriptionText, LinksFromXrayJson) {
  Json outbounds = convertShareText(kLinks, std::nullopt);
  Json document{{"outbounds", outbounds}};
  document["outbounds"].push_back(Json{{"protocol", "freedom"}, {"tag", "direct"}});
  std::string links = convertXrayJsonToLinks(document.dump(2));
  EXPECT_EQ(convertShareText(links, std::nullopt), outbounds);
  EXPECT_EQ(convertXrayJsonToLinks(outbounds[1].dump()),
            links.substr(links.find('\n') + 1, links.rfind('\n') - links.find('\n') - 1));
  EXPECT_EQ(convertXrayJsonToLinks(R"({"outbounds":[]})"), "");
  try {
    convertXrayJsonToLinks(R"({"outbounds":[{"protocol":"freedom"},{"protocol":"vless","settings":{}}]})");
    FAIL();
  } catch (const CoreError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("outbounds[1]: ", 0), 0u) << error.what();
  }
  EXPECT_THROW(convertXrayJsonToLinks("{"), CoreError);
  EXPECT_THROW(convertXrayJsonToLinks("42"), CoreError);
}

}  // namespace
}  // namespace tovik::corelib
