#include <gtest/gtest.h>

#include "service/shared/share/legacy_vmess_parser.h"
#include "share_test_support.h"

namespace tovik {
namespace {

using test::formatFailure;

const std::string kUuid = "b831381d-6324-4d53-ad4f-8cda48b30811";

Json base() { return Json{{"add", "example.com"}, {"port", "443"}, {"id", kUuid}}; }

std::string link(const Json& object) { return "vmess://" + test::base64(object.dump()); }

Json with(Json object, const Json& more) {
  for (auto it = more.begin(); it != more.end(); ++it) object[it.key()] = it.value();
  return object;
}

TEST(LegacyVmessParserTest, BuildsTheOutboundInKeyOrder) {
  const Json outbound = LegacyVmessParser::parse(link(with(base(), {{"ps", "Tokyo"},
                                                                    {"net", "ws"},
                                                                    {"path", "/ray"},
                                                                    {"host", "cdn.example"},
                                                                    {"tls", "tls"},
                                                                    {"sni", "sni.example"},
                                                                    {"alpn", "h2, http/1.1"},
                                                                    {"fp", "Chrome"},
                                                                    {"scy", "aes-128-gcm"}})));
  EXPECT_EQ(outbound.dump(),
            R"({"protocol":"vmess","tag":"Tokyo","settings":{"vnext":[{"address":"example.com","port":443,"users":)"
            R"([{"id":")" +
                kUuid +
                R"(","security":"aes-128-gcm"}]}]},"streamSettings":{"network":"ws","wsSettings":{"path":"/ray",)"
                R"("host":"cdn.example"},"security":"tls","tlsSettings":{"serverName":"sni.example","alpn":["h2",)"
                R"("http/1.1"],"fingerprint":"chrome"}}})");
}

TEST(LegacyVmessParserTest, StreamSettingsByTransport) {
  struct Case {
    Json fields;
    std::string stream;
  } cases[] = {
      {{{"net", ""}}, R"({"network":"tcp"})"},
      {{{"net", "raw"}}, R"({"network":"raw"})"},
      {{{"net", "tcp"}, {"type", "http"}, {"host", "a.com,b.com"}, {"path", "/a,/b"}},
       R"({"network":"tcp","tcpSettings":{"header":{"type":"http","request":{"headers":{"Host":["a.com","b.com"]},)"
       R"("path":["/a","/b"]}}}})"},
      {{{"net", "ws"}}, R"({"network":"ws","wsSettings":{"path":""}})"},
      {{{"net", "grpc"}, {"type", "multi"}, {"path", "svc"}, {"host", "auth"}},
       R"({"network":"grpc","grpcSettings":{"serviceName":"svc","multiMode":true,"authority":"auth"}})"},
      {{{"net", "kcp"}, {"type", "wechat-video"}, {"path", "seed"}},
       R"({"network":"kcp","kcpSettings":{},"finalmask":{"udp":[{"type":"mkcp-legacy","settings":{"value":"seed"}},)"
       R"({"type":"mkcp-legacy","settings":{"header":"wechat"}}]}})"},
      {{{"net", "kcp"}},
       R"({"network":"kcp","kcpSettings":{},"finalmask":{"udp":[{"type":"mkcp-legacy","settings":{}}]}})"},
      {{{"net", "httpupgrade"}}, R"({"network":"httpupgrade","httpupgradeSettings":{"host":"","path":""}})"},
      {{{"net", "splithttp"}}, R"({"network":"xhttp","xhttpSettings":{"host":"","path":"","mode":"auto"}})"},
      {{{"net", "tcp"}, {"tls", "tls"}, {"pcs", "AB:" + std::string(62, 'c')}},
       R"({"network":"tcp","security":"tls","tlsSettings":{"pinnedPeerCertSha256":"AB:)" + std::string(62, 'c') +
           R"("}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LegacyVmessParser::parse(link(with(base(), c.fields)))["streamSettings"].dump(), c.stream)
        << c.fields.dump();
  }
}

TEST(LegacyVmessParserTest, FieldRules) {
  const std::string id30(30, 'x');
  struct Case {
    Json fields;
    const char* failure;  // "" when the link is accepted
  } cases[] = {
      {{{"port", 443}}, ""},
      {{{"port", 443.0}}, "Legacy VMess requires add, port and id"},
      {{{"port", "0"}}, "Legacy VMess requires add, port and id"},
      {{{"add", ""}}, "Legacy VMess requires add, port and id"},
      {{{"aid", "0"}}, ""},
      {{{"aid", 0}}, ""},
      {{{"aid", "x"}}, "Legacy VMess alterId is not supported"},
      {{{"aid", 2}}, "Legacy VMess alterId is not supported"},
      {{{"id", id30}}, ""},
      {{{"id", id30 + "x"}}, "Invalid legacy VMess base64 JSON"},
      {{{"id", std::string(32, 'a')}}, ""},
      {{{"add", "exa mple.com"}}, "Invalid legacy VMess base64 JSON"},
      {{{"add", Json::object()}}, "Invalid legacy VMess base64 JSON"},
      {{{"net", "WS"}}, "Unsupported legacy VMess transport"},
      {{{"net", "tcp"}, {"type", "srtp"}}, "Unsupported legacy VMess TCP header"},
      {{{"net", "grpc"}, {"type", "x"}}, "Unsupported legacy VMess gRPC mode"},
      {{{"net", "kcp"}, {"type", "x"}}, "Unsupported legacy VMess KCP header"},
      {{{"net", "xhttp"}, {"type", "x"}}, "Unsupported legacy VMess XHTTP mode"},
      {{{"tls", "TLS"}}, "Unsupported legacy VMess TLS mode"},
      {{{"tls", "tls"}, {"fp", "netscape"}}, "Unsupported legacy VMess TLS fingerprint"},
      {{{"vcn", "name"}}, "Legacy VMess certificate checks require TLS"},
      {{{"tls", "tls"}, {"pcs", std::string(64, 'a') + ","}}, "Unsupported legacy VMess certificate pin"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatFailure([&] { LegacyVmessParser::parse(link(with(base(), c.fields))); }), c.failure)
        << c.fields.dump();
  }
}

// The outbound written straight as text is the parsed outbound's compact text, byte for byte; a
// link outside the common shapes, or a faulty one, is left to the parser.
TEST(LegacyVmessParserTest, CompactTextIsTheParsedOutboundWritten) {
  const std::string id = "\"id\":\"" + kUuid + "\"";
  const std::string pin = std::string(64, 'a');
  struct Case {
    std::string object;  // the link's JSON
    bool written;        // made as text, not left to the parser
  } cases[] = {
      {"{\"add\":\"example.com\",\"port\":\"443\"," + id + "}", true},
      {"{\"v\":\"2\",\"ps\":\"vmess-ws v1\",\"add\":\"vm.example.com\",\"port\":443," + id +
           ",\"aid\":\"0\",\"net\":\"ws\",\"type\":\"none\",\"host\":\"vm.example.com\",\"path\":\"/vm\",\"tls\":\"tls\"}",
       true},
      {" { \"add\" : \" 2001:db8::1 \", \"port\" : 8443 , " + id +
           ", \"ps\":\"\\u65e5\\u672c \\\"q\\\" \\/ \\u0001\\t\", \"n\":null,\"x\":7,\"net\":\"grpc\",\"type\":\"multi\","
           "\"path\":\"svc\",\"host\":\"auth\",\"tls\":\"tls\",\"sni\":\"g.example\",\"alpn\":\"h2, http/1.1\",\"fp\":\"Chrome\","
           "\"scy\":\"aes-128-gcm\"} ",
       true},
      {"{\"add\":\"a.example\",\"port\":1," + id + ",\"net\":\"grpc\",\"type\":\"gun\",\"aid\":0}", true},
      {"{\"add\":\"a.example\",\"port\":1," + id + ",\"net\":\"httpupgrade\",\"host\":\"h\",\"path\":\"/p\"}", true},
      {"{\"add\":\"a.example\",\"port\":1," + id + ",\"net\":\"splithttp\",\"type\":\"stream-one\"}", true},
      {"{\"add\":\"a.example\",\"port\":1," + id +
           ",\"net\":\"raw\",\"tls\":\"none\",\"ps\":\"\\u00a0 caf\u00e9 \\u3000\"}",
       true},
      {"{\"add\":\"a.example\",\"port\":1," + id + ",\"tls\":\"tls\",\"ps\":null,\"scy\":\"\"}", true},
      {"{\"add\":\"a.example\",\"port\":1," + id +
           ",\"net\":\"ws\",\"host\":\" a\\u00a0 \",\"path\":\"\\u2003/p \",\"ps\":\"\\t\\u0085x\\u0085 \"}",
       true},
      // Left to the parser: other transports and headers, certificate checks, numbers that are
      // not plain whole numbers, other values, a repeated field, faults.
      {"{\"add\":\"a.example\",\"port\":1," + id + ",\"net\":\"kcp\",\"path\":\"seed\"}", false},
      {"{\"add\":\"a.example\",\"port\":1," + id + ",\"type\":\"http\",\"host\":\"a,b\"}", false},
      {"{\"add\":\"a.example\",\"port\":1," + id + ",\"tls\":\"tls\",\"pcs\":\"" + pin + "\"}", false},
      {"{\"add\":\"a.example\",\"port\":443.0," + id + "}", false},
      {"{\"add\":\"a.example\",\"port\":0443," + id + "}", false},
      {"{\"add\":\"a.example\",\"port\":-1," + id + "}", false},
      {"{\"add\":\"a.example\",\"port\":1," + id + ",\"mux\":true}", false},
      {"{\"add\":\"a.example\",\"port\":1," + id + ",\"extra\":{}}", false},
      {"{\"add\":\"a.example\",\"port\":1," + id + ",\"add\":\"b.example\"}", false},
      {"{\"add\":\"a.example\",\"port\":1," + id + ",\"net\":\"WS\"}", false},
      {"{\"add\":\"a.example\",\"port\":1," + id + ",\"tls\":\"tls\",\"fp\":\"netscape\"}", false},
      {"{\"add\":\"a.example\",\"port\":1," + id + ",\"aid\":2}", false},
      {"{\"add\":\"a.example\",\"port\":1," + id + "} x", false},
  };
  for (const Case& c : cases) {
    const std::string text = "vmess://" + test::base64(c.object);
    const std::optional<std::string> written = LegacyVmessParser::compactText(text);
    EXPECT_EQ(written.has_value(), c.written) << c.object;
    if (written) EXPECT_EQ(*written, writeJsonCompact(LegacyVmessParser::parse(text))) << c.object;
  }
  for (const std::string& broken : {std::string("vmess://"), std::string("vmess://%%%"), std::string("vm")}) {
    EXPECT_FALSE(LegacyVmessParser::compactText(broken)) << broken;
  }
}

TEST(LegacyVmessParserTest, BrokenEnvelopes) {
  for (const std::string& text :
       {std::string("vmess://"), std::string("vmess://%%%"), "vmess://" + test::base64("[1,2]"),
        "vmess://" + test::base64("{\"add\":"), "vmess://" + test::base64("\xff\xfe"), std::string("vm")}) {
    EXPECT_EQ(formatFailure([&] { LegacyVmessParser::parse(text); }), "Invalid legacy VMess base64 JSON") << text;
  }
  // URL-safe alphabet without padding reads too.
  const std::string body = test::base64UrlUnpadded(with(base(), {{"ps", "?\?>>"}}).dump());
  EXPECT_EQ(LegacyVmessParser::parse("vmess://" + body)["tag"], "?\?>>");
}

}  // namespace
}  // namespace tovik
