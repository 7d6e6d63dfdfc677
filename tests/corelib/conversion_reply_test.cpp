// The conversion reply is written as it is made, and the most common request is read without a
// document: both must give, byte for byte, what the general envelope reader and the JSON library's
// own compact form give.
#include "base64.h"
#include "invoke.h"
#include "json_input.h"

#include <gtest/gtest.h>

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
      "wireguard://" + encodeBase64(std::string(32, 'k')) + "@w.example:51820?publickey=" +
      encodeBase64(std::string(32, 'p')) + "&address=10.0.0.2&reserved=1,2,3#W\n"
      "not a link\n";
  const std::string cases[] = {
      links,
      encodeBase64(links),
      "line one\r\nline \"two\"\t\\",  // nothing readable: an error reply
      R"([{"protocol":"vless","tag":"j\u00e9\n"},{"protocol":"freedom"}])",
      "",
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
      " {\n\t\"payload\" : { \"text\" : \"" + text + "\\n\" } , \"apiVersion\":3, \"method\":\"convertShareLinksToXrayJson\" }\r\n",
      R"({"apiVersion":3,"method":"convertShare\u004cinksToXrayJson","payload":{"text":")" + text + R"("}})",
  };
  for (const std::string& request : same) EXPECT_EQ(invoke(request), expected) << request;
  // Requests that are wrong stay wrong, with the general reader's message.
  const std::pair<std::string, std::string> wrong[] = {
      {R"({"apiVersion":30,"method":"convertShareLinksToXrayJson","payload":{"text":"x"}})", "unsupported apiVersion"},
      {R"({"apiVersion":3,"method":"convertShareLinksToXrayJson","payload":{"text":"x"}} x)", "invalid request JSON"},
      {R"({"method":"convertShareLinksToXrayJson","payload":{"text":"\uD800"}})", "invalid request JSON"},
      {"{\"method\":\"convertShareLinksToXrayJson\",\"payload\":{\"text\":\"\xFF\"}}", "invalid request JSON"},
      {R"({"method":"convertShareLinksToXrayJson","payload":{"text":1}})", "must be text"},
      {R"({"method":"convertShareLinksToXrayJson","payload":{}})", "payload has no"},
  };
  for (const auto& [request, message] : wrong) {
    const Json reply = parseInputJson(invoke(request));
    EXPECT_FALSE(reply["success"].get<bool>()) << request;
    EXPECT_NE(reply["error"].get<std::string>().find(message), std::string::npos) << reply.dump();
  }
}

}  // namespace
}  // namespace tovik::corelib
