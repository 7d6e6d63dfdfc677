#include <gtest/gtest.h>

#include "service/servers/outbound/outbound_rows.h"
#include "service/shared/share/standard_outbound_share_service.h"
#include "service/shared/share/xray_share_reader.h"
#include "share_test_support.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using test::formatFailure;
using test::runTask;

Json storedDocument(const CoreConfigCompanion& row) {
  return parseJson(QByteArray::fromBase64((*row.data)->toUtf8()).toStdString());
}

TEST(XrayShareReaderTest, SplitsShareTagsIntoNameAndDescription) {
  const std::string description = test::base64UrlUnpadded("Fast & near");
  std::vector<Json> outbounds{
      Json{{"protocol", "trojan"}, {"tag", "Tokyo ?serverDescription=" + description + "#x"}},
      Json{{"settings", Json::object()}, {"tag", "?serverDescription=" + description}},
      Json{{"protocol", "vless"}, {"name", "Named"}},
  };
  const auto rows = runTask(XrayShareReader::readOutbounds(outbounds));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(*rows[0].name, "Tokyo");
  EXPECT_EQ(storedDocument(rows[0]).dump(),
            R"({"outbounds":[{"protocol":"trojan","tag":"Tokyo"}],"meta":{"serverDescription":"Fast & near"}})");
  EXPECT_EQ(storedDocument(rows[1]).dump(),
            R"({"outbounds":[{"settings":{}}],"meta":{"serverDescription":"Fast & near"}})");
  EXPECT_EQ(*rows[2].name, "Named");
  EXPECT_EQ(*rows[2].type, "outbound");
  EXPECT_EQ(*rows[2].delay, 9000);
  EXPECT_EQ(*rows[2].subId, 0);
}

TEST(XrayShareReaderTest, ParsesTextThroughTheCore) {
  test::CountingCore core;
  XrayShareReader reader(core.converter());
  const auto rows = runTask(reader.parseShareText("trojan://secret@example.com:443#Paris"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(*rows[0].name, "Paris");
  EXPECT_TRUE(rows[0].tags->startsWith(QStringLiteral("trojan,"))) << rows[0].tags->toStdString();
}

TEST(StandardOutboundShareServiceTest, PreparesWhatTheCoreReceives) {
  std::vector<Json> sent;
  StandardOutboundShareService recording([&sent](Json document) -> QCoro::Task<std::string> {
    sent.push_back(document);
    co_return std::string("vmess://link");
  });
  const Json user = {{"id", "u"}, {"security", "auto"}};
  const Json oneUser = {{"protocol", "vmess"},
                        {"settings", {{"vnext", {{{"address", "a.example"}, {"port", 443}, {"users", {user}}}}}}}};
  EXPECT_EQ(runTask(recording.encode(oneUser)), "vmess://link");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(
      sent[0].dump(),
      R"({"outbounds":[{"protocol":"vmess","settings":{"address":"a.example","port":443,"id":"u","security":"auto"}}]})");
  EXPECT_TRUE(oneUser["settings"].contains("vnext")) << "the caller's object is unchanged";

  Json twoUsers = oneUser;
  twoUsers["settings"]["vnext"][0]["users"].push_back(user);
  EXPECT_EQ(formatFailure([&] { runTask(recording.encode(twoUsers)); }),
            "This VMess configuration cannot be represented as a standard link. Share the JSON document to preserve "
            "the configuration.");

  const Json wg = {{"protocol", "wireguard"}, {"settings", {{"secretKey", "k"}}}};
  EXPECT_EQ(runTask(recording.encode(wg)), writeJsonIndented(Json{{"outbounds", {wg}}}));
  EXPECT_EQ(sent.size(), 1u) << "neither failure nor WireGuard reached the core";
}

TEST(StandardOutboundShareServiceTest, SocksThroughTheCore) {
  test::CountingCore core;
  StandardOutboundShareService service(
      [&core](Json document) { return core.api().convertXrayJsonToShareLinks(std::move(document)); });
  const Json socks = {
      {"protocol", "socks"},
      {"tag", "S"},
      {"settings",
       {{"servers", {{{"address", "127.0.0.1"}, {"port", 1080}, {"users", {{{"user", "u"}, {"pass", "p"}}}}}}}}}};
  const std::string link = runTask(service.encode(socks));
  EXPECT_EQ(link.rfind("socks://", 0), 0u) << link;
  EXPECT_NE(link.find("127.0.0.1:1080"), std::string::npos) << link;

  const std::string socksError =
      "This SOCKS configuration cannot be represented as a standard link. Share the JSON document to preserve the "
      "configuration.";
  for (const Json& settings : {Json{{"address", "a b"}, {"port", 1080}}, Json{{"address", "h"}, {"port", 0}},
                               Json{{"address", "h"}, {"port", 1}, {"user", 5}},
                               Json{{"servers", {{{"address", "h"}, {"port", 1}}, {{"address", "h"}, {"port", 2}}}}}}) {
    EXPECT_EQ(formatFailure([&] {
                runTask(service.encode(Json{{"protocol", "socks"}, {"settings", settings}}));
              }),
              socksError)
        << settings.dump();
  }
  const std::string linkError =
      "The generated SOCKS link has no valid server address or port. Share the JSON document instead.";
  for (const char* bad : {"socks://h", " socks://h:1", "socks://h:1\nsocks://h:2", "http://h:1", "socks://h:0"}) {
    EXPECT_EQ(formatFailure([&] { StandardOutboundShareService::validateSocksLink(bad); }), linkError) << bad;
  }
  EXPECT_EQ(formatFailure([] { StandardOutboundShareService::validateSocksLink("socks://dTpw@[::1]:1080#x"); }), "");
}

}  // namespace
}  // namespace tovik
