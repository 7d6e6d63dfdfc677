// The conversion reply is written as it is made, and the most common request is read without a
// document: both must give, byte for byte, what the general envelope reader and the JSON library's
// own compact form give.
#include "base64.h"
#include "invoke.h"
#include "json_input.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QFile>
#include <gtest/gtest.h>

#include "support/test_paths.h"

namespace tovik::corelib {
namespace {

// The request the application sends, and the same request with a member the fast reader does not
// take, so that the general reader answers it.
std::string plainRequest(const std::string& text) {
  return Json{{"apiVersion", 3}, {"method", "convertShareLinksToXrayJson"}, {"payload", {{"text", text}}}}.dump(2);
}
std::string generalRequest(const std::string& text) {
  return Json{{"apiVersion", 3}, {"method", "convertShareLinksToXrayJson"}, {"payload", {{"text", text}}}, {"extra", 1}}
      .dump();
}

TEST(ConversionReply, MatchesTheGeneralReaderAndTheLibrarysCompactForm) {
  const std::string links =
      "vless://b831381d-6324-4d53-ad4f-8cda48b30811@a.example:443?security=reality&pbk=k&sni=s&type=ws&path=%2Fp#"
      "%F0%9F%9A%80%20A%22q%5C%09tab\n"
      "vmess://b831381d-6324-4d53-ad4f-8cda48b30811@b.example:8443?type=grpc&mode=multi#B%01ctl\n"
      "trojan://pw@b.example:443?type=xhttp&extra=%7B%22k%22%3A%5B1%2C2.5%2Cnull%5D%7D#C\n"
      "ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ@[2001:db8::1]:8388#D\n"
      "hysteria2://pw@h.example:443?obfs=salamander&obfs-password=s&alpn=#H\n"
      "https://u:p@x.example:443#E\n"
      "wireguard://" +
      encodeBase64(std::string(32, 'k')) + "@w.example:51820?publickey=" + encodeBase64(std::string(32, 'p')) +
      "&address=10.0.0.2&reserved=1,2,3#W\n"
      "not a link\n";
  const std::string cases[] = {
      links,
      encodeBase64(links),
      "line one\r\nline \"two\"\t\\",  // nothing readable: an error reply
      R"([{"protocol":"vless","tag":"j\u00e9\n"},{"protocol":"freedom"}])",
      "",
      // Hostile bodies: line breaks of every kind and empty lines between long lines, escapes on
      // either side of a scanning step's edge, a cut Base64 body, a deep document, many lines.
      "\r\r\n\n\rtrojan://pw@b.example:443#0123456789abcde\"f\\g\th\r\n\r\n"
      "TROJAN://pw@b.example:443?sni=0123456789abcdefghij#\xE5\x90\x8D"
      "0123456789abcdef\x01\r"
      "vless://id@a.example:443#\xD0\x97\r\n",
      encodeBase64(links).substr(0, encodeBase64(links).size() - 3),
      std::string(5000, '[') + std::string(5000, ']'),
      std::string(100000, '\n') + "trojan://pw@b.example:443#B",
      "averyveryverylongscheme://b.example:443#x\nAVeryVeryVeryLongScheme://b.example:port#y\n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    const std::string fast = invoke(plainRequest(text));
    EXPECT_EQ(fast, invoke(generalRequest(text)));
    EXPECT_EQ(fast, compactJson(parseInputJson(fast)));
  }
  const Json reply = parseInputJson(invoke(plainRequest(links)));
  ASSERT_TRUE(reply["success"].get<bool>()) << reply.dump();
  EXPECT_EQ(reply["data"]["outbounds"].size(), 7u);
  EXPECT_EQ(reply["data"]["outbounds"][0]["tag"], "\xF0\x9F\x9A\x80 A\"q\\\ttab");
}

TEST(ConversionReply, RequestsTheFastReaderDoesNotTakeAreAnsweredAsBefore) {
  const std::string text = encodeBase64("trojan://pw@b.example:443#B\n");
  const std::string expected = invoke(generalRequest(text));
  ASSERT_NE(expected.find("\"success\":true"), std::string::npos);
  // Escapes, a \u escape, white space, member order, no version: the same reply.
  const std::string same[] = {
      R"({"method":"convertShareLinksToXrayJson","payload":{"text":")" + text + R"("}})",
      " {\n\t\"payload\" : { \"text\" : \"" + text +
          "\\n\" } , \"apiVersion\":3, \"method\":\"convertShareLinksToXrayJson\" }\r\n",
      R"({"apiVersion":3,"method":"convertShare\u004cinksToXrayJson","payload":{"text":")" + text + R"("}})",
  };
  for (const std::string& request : same) EXPECT_EQ(invoke(request), expected) << request;
  // Requests that are wrong stay wrong, with the general reader's message.
  const std::pair<std::string, std::string> wrong[] = {
      {R"({"apiVersion":30,"method":"convertShareLinksToXrayJson","payload":{"text":"x"}})", "unsupported apiVersion"},
      {R"({"apiVersion":3,"method":"convertShareLinksToXrayJson","payload":{"text":"x"}} x)", "invalid request JSON"},
      {R"({"method":"convertShareLinksToXrayJson","payload":{"text":"\uD800"}})", "invalid request JSON"},
      {"{\"method\":\"convertShareLinksToXrayJson\",\"payload\":{\"text\":\"\xFF\"}}", "invalid request JSON"},
      {"{\"method\":\"convertShareLinksToXrayJson\",\"payload\":{\"text\":\"0123456789abcdefghij\xC3\x28 tail\"}}",
       "invalid request JSON"},
      {"{\"method\":\"convertShareLinksToXrayJson\",\"payload\":{\"text\":\"0123456789abcdefghij\xE5\x90\"}}",
       "invalid request JSON"},
      {"{\"method\":\"convertShareLinksToXrayJson\",\"payload\":{\"text\":\"0123456789abcdefghij\\x\"}}",
       "invalid request JSON"},
      {"{\"method\":\"convertShareLinksToXrayJson\",\"payload\":{\"text\":\"0123456789abcdefghij\\",
       "invalid request JSON"},
      {R"({"method":"convertShareLinksToXrayJson","payload":{"text":1}})", "must be text"},
      {R"({"method":"convertShareLinksToXrayJson","payload":{}})", "payload has no"},
  };
  for (const auto& [request, message] : wrong) {
    const Json reply = parseInputJson(invoke(request));
    EXPECT_FALSE(reply["success"].get<bool>()) << request;
    EXPECT_NE(reply["error"].get<std::string>().find(message), std::string::npos) << reply.dump();
  }
}

// The other requests that carry a body of text are read without a document too: with an age
// member, and the configuration check and conversion back to links. Each must get, byte for
// byte, the general reader's reply; a member the method does not read leaves it to the general
// reader and its message.
TEST(ConversionReply, EveryTextRequestMatchesTheGeneralReader) {
  const std::string links = encodeBase64("trojan://pw@b.example:443#B\nss://YWVzLTI1Ni1nY206cA@c.example:8388#C\n");
  const std::string unicodeLinks =
      "trojan://pw@b.example:443#\xD0\x97\xD0\xB0\xD0\xBB \"q\"\t\\\r\n"
      "vless://id@[2001:db8::1]:443?encryption=none#\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 \xE6\x9D\xB1\n";
  const std::string configuration =
      R"({"outbounds":[{"protocol":"trojan","tag":"B","settings":{"servers":[{"address":"b.example","port":443,)"
      R"("password":"pw"}]}},{"protocol":"freedom"}]})";
  const Json payloads[] = {
      {{"method", "decodeSubscriptionText"}, {"payload", {{"text", links}, {"age", nullptr}}}},
      {{"method", "decodeSubscriptionText"}, {"payload", {{"age", {{"secretKey", " \t"}}}, {"text", links}}}},
      {{"method", "decodeSubscriptionText"},
       {"payload", {{"text", links}, {"age", {{"secretKey", "AGE-SECRET-KEY-1X"}}}}}},
      {{"method", "convertShareLinksToXrayJson"}, {"payload", {{"text", links}, {"age", {{"secretKey", ""}}}}}},
      // Text in several scripts with characters to escape, as given and as Base64: the text the
      // reader has checked is written without a second check, in the same form.
      {{"method", "decodeSubscriptionText"}, {"payload", {{"text", unicodeLinks}}}},
      {{"method", "decodeSubscriptionText"}, {"payload", {{"text", encodeBase64(unicodeLinks)}}}},
      {{"method", "convertShareLinksToXrayJson"}, {"payload", {{"text", unicodeLinks}}}},
      {{"method", "testXray"}, {"payload", {{"xrayJson", configuration}}}},
      {{"method", "testXray"}, {"payload", {{"xrayJson", R"({"outbounds":[{"protocol":"warp"}]})"}}}},
      {{"method", "testXray"}, {"payload", {{"xrayJson", "{"}}}},
      {{"method", "convertXrayJsonToShareLinks"}, {"payload", {{"xrayJson", configuration}}}},
      {{"method", "convertXrayJsonToShareLinks"}, {"payload", {{"xrayJson", "[]"}}}},
  };
  for (Json request : payloads) {
    request["apiVersion"] = 3;
    SCOPED_TRACE(request.dump().substr(0, 120));
    const std::string fast = invoke(request.dump(2));
    Json general = request;
    general["extra"] = 1;
    EXPECT_EQ(fast, invoke(general.dump()));
    EXPECT_EQ(fast, compactJson(parseInputJson(fast)));
  }
  EXPECT_NE(invoke(payloads[7].dump()).find(R"("success":true)"), std::string::npos);
  EXPECT_NE(invoke(payloads[10].dump()).find("trojan://"), std::string::npos);

  // A member the method does not read, or an age member in a form the fast reader does not take.
  const std::pair<std::string, std::string> wrong[] = {
      {R"({"method":"testXray","payload":{"text":"{}"}})", "xrayJson"},
      {R"({"method":"convertXrayJsonToShareLinks","payload":{"text":"{}"}})", "xrayJson"},
      {R"({"method":"decodeSubscriptionText","payload":{"xrayJson":"eA=="}})", "text"},
      {R"({"method":"decodeSubscriptionText","payload":{"text":"eA==","age":{"secretKey":1}}})", "must be text"},
      {R"({"method":"decodeSubscriptionText","payload":{"text":"eA==","age":{}}})", "secretKey"},
      {R"({"method":"decodeSubscriptionText","payload":{"text":"eA==","age":"k"}})", "age"},
  };
  for (const auto& [request, message] : wrong) {
    const Json reply = parseInputJson(invoke(request));
    EXPECT_FALSE(reply["success"].get<bool>()) << request;
    EXPECT_NE(reply["error"].get<std::string>().find(message), std::string::npos) << reply.dump();
  }
}

std::string readDataFile(const char* name) {
  QFile file(test::testDataFile(QString::fromLatin1(name)));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll().toStdString();
}

// Lines with their own line break ("\n" or "\r\n"), the last one included.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at + 1));
    at = end + 1;
  }
  return lines;
}

// A varied body of 10,000 links (every protocol, transport and security, escapes, broken names,
// IPv6 hosts, comments, blank and unreadable lines, CRLF breaks), Base64 wrapped at 76 columns,
// must give exactly the outbounds recorded for its lines, in order. The recorded outbounds (one
// line each, empty for a line that is skipped) were recorded once from an earlier version of this
// converter, so that work on its speed cannot change a byte unnoticed.
TEST(ConversionReply, AVariedLargeBodyGivesTheRecordedOutbounds) {
  const std::vector<std::string> links = linesOf(readDataFile("varied_links.txt"));
  const std::vector<std::string> recorded = linesOf(readDataFile("varied_links_outbounds.txt"));
  ASSERT_EQ(links.size(), recorded.size());
  ASSERT_FALSE(links.empty());
  std::string body;
  std::string expected = R"({"success":true,"data":{"outbounds":[)";
  bool first = true;
  for (std::size_t i = 0; i < 10000; ++i) {
    body += links[i % links.size()];
    const std::string& outbound = recorded[i % recorded.size()];
    if (outbound.size() <= 1) continue;
    if (!first) expected += ',';
    expected.append(outbound, 0, outbound.size() - 1);
    first = false;
  }
  expected += R"(]},"error":""})";
  const std::string encoded = encodeBase64(body);
  std::string wrapped;
  for (std::size_t i = 0; i < encoded.size(); i += 76) wrapped += encoded.substr(i, 76) + "\r\n";
  const std::string request = plainRequest(wrapped);
  const std::string reply = invoke(request);
  // The C interface's text is written apart from the string form: the same bytes.
  std::unique_ptr<char, decltype(&std::free)> cText(invokeAsCText(request), &std::free);
  ASSERT_NE(cText, nullptr);
  EXPECT_TRUE(std::string_view(cText.get()) == reply);
  // Where the two first differ, rather than two megabytes of text.
  const auto [mine, theirs] = std::mismatch(reply.begin(), reply.end(), expected.begin(), expected.end());
  EXPECT_TRUE(mine == reply.end() && theirs == expected.end())
      << "differs at byte " << (mine - reply.begin()) << ": " << std::string(mine, reply.end()).substr(0, 300)
      << "\nexpected: " << std::string(theirs, expected.end()).substr(0, 300);
}

}  // namespace
}  // namespace tovik::corelib
