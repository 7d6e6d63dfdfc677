#include "config_validator.h"
#include "core_error.h"
#include "share_link.h"

#include <gtest/gtest.h>

namespace tovik::corelib {
namespace {

// Real-world link shapes: every one must survive link -> outbound -> link -> outbound, and
// the outbound it gives must pass the configuration check.
const char* const kRoundTripLinks[] = {
    "vless://b831381d-6324-4d53-ad4f-8cda48b30811@[2001:db8::1]:443?encryption=none&flow=xtls-rprx-vision&"
    "security=reality&sni=www.example.com&fp=chrome&pbk=SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc&"
    "sid=6ba85179e30d4fc2&spx=%2F&type=tcp#%F0%9F%87%A9%F0%9F%87%AA%20Berlin",
    "vless://b831381d-6324-4d53-ad4f-8cda48b30811@h.example.com:443?type=xhttp&path=%2Fx&mode=packet-up&"
    "extra=%7B%22xPaddingBytes%22%3A%22100-1000%22%7D&security=tls&sni=h.example.com&alpn=h2&fp=firefox#xhttp",
    "vless://b831381d-6324-4d53-ad4f-8cda48b30811@h.example.com:443?type=grpc&serviceName=svc&authority=a.example&"
    "security=reality&pbk=SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc&sid=ab&sni=www.microsoft.com#grpc%20reality",
    "vless://b831381d-6324-4d53-ad4f-8cda48b30811@h.example.com:80?type=kcp&seed=abc&headerType=wechat-video",
    "vless://b831381d-6324-4d53-ad4f-8cda48b30811@h.example.com:80?type=httpupgrade&path=%2Fu&host=a.b#upgrade",
    "vless://b831381d-6324-4d53-ad4f-8cda48b30811@h.example.com:80?type=tcp&headerType=http&host=a.com,b.com&path=%2Fp",
    "vless://b831381d-6324-4d53-ad4f-8cda48b30811@h.example.com:80?type=raw#raw",
    "vmess://b831381d-6324-4d53-ad4f-8cda48b30811@example.com:8443?encryption=aes-128-gcm&type=ws&"
    "path=%2Fws%3Fed%3D2048&host=cdn.example.com&security=tls&sni=cdn.example.com&alpn=h2,http/1.1#ws%20node",
    "trojan://p%40ss%3Aword@1.2.3.4:443?type=grpc&serviceName=grpc-svc&mode=multi&sni=t.example.org#Trojan",
    "trojan://secret@[::1]:443?security=none#no%20tls",
    "ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ@198.51.100.7:8388#SS%20node",
    "ss://2022-blake3-aes-128-gcm:YWJjZGVmZ2hpamtsbW5vcA%3D%3D@198.51.100.7:8388#2022",
    "ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpwYXNz@[2001:db8::7]:8388?type=ws&path=%2Fss#ss%20ws",
    "socks://dXNlcjpwYXNz@127.0.0.1:1080#s",
    "socks://proxy.example.com:1080",
    "http://user:pa%20ss@proxy.example.com:3128#h",
    "https://user:pass@secure.example.com:443#tls%20http",
    "hysteria2://letmein@hy.example.com:443?sni=hy.example.com&obfs=salamander&obfs-password=secret#hy2",
    "hysteria2://p%C3%A4ss@[2001:db8::2]:8443?pinSHA256=ab%3Acd#%E4%B8%AD%E6%96%87",
    "wireguard://yAnz5TF%2BlXXJte14tji3zlMNq%2Bhd2rYUIgJBgB3fBmk%3D@wg.example.com:51820?"
    "publickey=xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg%3D&address=10.0.0.2/32,fd00::2/128&mtu=1420&"
    "reserved=1,2,3&keepalive=25#wg",
};

Json configWith(const Json& outbound) {
  return Json{{"outbounds", Json::array({outbound, Json{{"protocol", "freedom"}, {"tag", "direct"}}})}};
}

TEST(ShareLink, RoundTripsKeepTheOutbound) {
  for (const char* link : kRoundTripLinks) {
    SCOPED_TRACE(link);
    Json outbound = parseShareLink(link);
    std::string written = writeShareLink(outbound);
    EXPECT_EQ(parseShareLink(written), outbound) << written;
    EXPECT_EQ(writeShareLink(parseShareLink(written)), written);
    EXPECT_EQ(validateXrayConfig(configWith(outbound)), "");
  }
}

TEST(ShareLink, VlessRealityBecomesTheXrayShape) {
  Json outbound = parseShareLink(kRoundTripLinks[0]);
  EXPECT_EQ(outbound["protocol"], "vless");
  EXPECT_EQ(outbound["tag"], "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA Berlin");
  const Json& server = outbound["settings"]["vnext"][0];
  EXPECT_EQ(server["address"], "2001:db8::1");
  EXPECT_EQ(server["port"], 443);
  EXPECT_EQ(server["users"][0]["flow"], "xtls-rprx-vision");
  EXPECT_EQ(server["users"][0]["encryption"], "none");
  const Json& stream = outbound["streamSettings"];
  EXPECT_EQ(stream["network"], "tcp");
  EXPECT_EQ(stream["security"], "reality");
  EXPECT_EQ(stream["realitySettings"]["publicKey"], "SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc");
  EXPECT_EQ(stream["realitySettings"]["shortId"], "6ba85179e30d4fc2");
  EXPECT_EQ(stream["realitySettings"]["spiderX"], "/");
}

TEST(ShareLink, ProtocolSpecificShapes) {
  Json hy2 = parseShareLink(kRoundTripLinks[17]);
  EXPECT_EQ(hy2["protocol"], "hysteria");
  EXPECT_EQ(hy2["settings"], (Json{{"version", 2}, {"address", "hy.example.com"}, {"port", 443}}));
  EXPECT_EQ(hy2["streamSettings"]["hysteriaSettings"]["auth"], "letmein");
  EXPECT_EQ(hy2["streamSettings"]["finalmask"]["udp"][0]["settings"]["password"], "secret");

  Json ss2022 = parseShareLink(kRoundTripLinks[11]);
  EXPECT_EQ(ss2022["settings"]["servers"][0]["password"], "YWJjZGVmZ2hpamtsbW5vcA==");

  Json wg = parseShareLink(kRoundTripLinks[19]);
  EXPECT_EQ(wg["settings"]["secretKey"], "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=");
  EXPECT_EQ(wg["settings"]["peers"][0]["allowedIPs"], (Json{"0.0.0.0/0", "::/0"}));
  EXPECT_EQ(wg["settings"]["peers"][0]["keepAlive"], 25);

  Json kcp = parseShareLink(kRoundTripLinks[3]);
  EXPECT_EQ(kcp["streamSettings"]["finalmask"]["udp"][1]["settings"]["header"], "wechat");

  Json https = parseShareLink(kRoundTripLinks[16]);
  EXPECT_EQ(https["streamSettings"]["security"], "tls");
  EXPECT_EQ(https["streamSettings"]["tlsSettings"]["serverName"], "secure.example.com");
}

TEST(ShareLink, EquivalentSpellingsGiveTheSameOutbound) {
  const std::pair<const char*, const char*> kSame[] = {
      // SIP002 and the older all-Base64 shadowsocks form.
      {"ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ@198.51.100.7:8388#n",
       "ss://YWVzLTI1Ni1nY206cGFzc3dvcmRAMTk4LjUxLjEwMC43OjgzODg#n"},
      // Plain and Base64 SOCKS credentials; socks5 as an alias.
      {"socks://user:pass@h.example:1080", "socks5://dXNlcjpwYXNz@h.example:1080"},
      {"hy2://pw@h.example:443", "hysteria2://pw@h.example:443"},
      {"wg://yAnz5TF-lXXJte14tji3zlMNq-hd2rYUIgJBgB3fBmk@h.example:1?publickey=xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg&address=10.0.0.2",
       "wireguard://yAnz5TF%2BlXXJte14tji3zlMNq%2Bhd2rYUIgJBgB3fBmk%3D@h.example:1?publickey=xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg%3D&address=10.0.0.2"},
      // The older vmess form: Base64 of a JSON object.
      {"vmess://eyJhZGQiOiJ2LmV4YW1wbGUiLCJwb3J0Ijo0NDMsImlkIjoiYjgzMTM4MWQtNjMyNC00ZDUzLWFkNGYtOGNkYTQ4YjMwODExIiwi"
       "YWlkIjoiMCIsIm5ldCI6IndzIiwicGF0aCI6Ii93cyIsImhvc3QiOiJjZG4uZXhhbXBsZSIsInRscyI6InRscyIsInNuaSI6ImNkbi5leGFt"
       "cGxlIiwicHMiOiJsZWdhY3kifQ==",
       "vmess://b831381d-6324-4d53-ad4f-8cda48b30811@v.example:443?type=ws&path=%2Fws&host=cdn.example&security=tls&"
       "sni=cdn.example#legacy"},
  };
  for (const auto& [a, b] : kSame) {
    SCOPED_TRACE(a);
    EXPECT_EQ(parseShareLink(a), parseShareLink(b));
  }
}

TEST(ShareLink, UnreadableLinksFailWithAReason) {
  const std::pair<const char*, const char*> kBad[] = {
      {"ftp://h.example:21", "unsupported link scheme"},
      {"vless://id@h.example", "no server port"},
      {"vless://id@h.example:0", "invalid port"},
      {"vless://id@h.example:70000", "invalid port"},
      {"vless://@h.example:443", "user id"},
      {"vless://id@[::1:443", "unterminated IPv6"},
      {"vless://id@h.example:443?type=quic", "unsupported transport"},
      {"vless://id@h.example:443?security=xtls", "unsupported security"},
      {"vless://id@h.example:443?security=reality", "public key"},
      {"vless://id@h.example:443?type=xhttp&extra=%7B", "extra"},
      {"vless://id@h.example:443?type=grpc&mode=weird", "gRPC mode"},
      {"ss://YWJj@h.example:8388", "method and password"},
      {"ss://rc4-md5:pw@h.example:8388", "unsupported shadowsocks method"},
      {"ss://YWVzLTI1Ni1nY206cGFzc3dvcmQ@h.example:8388?plugin=obfs-local", "plugins"},
      {"ss://!!!", "invalid shadowsocks link"},
      {"hysteria2://pw@h.example:443?obfs=gecko", "obfuscation"},
      {"wireguard://short@h.example:51820?publickey=x&address=10.0.0.2", "32-byte keys"},
      {"wireguard://yAnz5TF%2BlXXJte14tji3zlMNq%2Bhd2rYUIgJBgB3fBmk%3D@h.example:1?publickey=xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg%3D&address=10.0.0.300",
       "address"},
      {"wireguard://yAnz5TF%2BlXXJte14tji3zlMNq%2Bhd2rYUIgJBgB3fBmk%3D@h.example:1?publickey=xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg%3D&address=10.0.0.2&reserved=1,2",
       "three bytes"},
      {"vmess://bm90IGpzb24=", "legacy vmess"},
      {"vmess://eyJhZGQiOiJ2LmV4YW1wbGUiLCJwb3J0Ijo0NDMsImlkIjoiYSIsImFpZCI6IjQifQ==", "alterId"},
      {"socks://h.example:1080/path", "path"},
      {"vless://id@h%ZZ.example:443", "server address"},
      {"not a link", "not a share link"},
  };
  for (const auto& [link, reason] : kBad) {
    SCOPED_TRACE(link);
    try {
      parseShareLink(link);
      ADD_FAILURE() << "accepted";
    } catch (const CoreError& error) {
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
    }
  }
}

TEST(ShareLink, InsecureFlagIsNotCarriedIntoTheOutbound) {
  // A link cannot switch certificate checks off: the outbound keeps verification.
  Json outbound = parseShareLink("trojan://pw@h.example:443?security=tls&allowInsecure=1&sni=h.example");
  EXPECT_FALSE(outbound["streamSettings"]["tlsSettings"].contains("allowInsecure"));
}

TEST(ShareLink, WritesTheFlatSettingsFormTheApplicationSends) {
  Json vmess{{"protocol", "vmess"},
             {"settings",
              {{"address", "v.example"},
               {"port", 443},
               {"id", "b831381d-6324-4d53-ad4f-8cda48b30811"},
               {"security", "auto"}}}};
  EXPECT_EQ(writeShareLink(vmess),
            "vmess://b831381d-6324-4d53-ad4f-8cda48b30811@v.example:443?encryption=auto&type=tcp");
  Json socks{{"protocol", "socks"},
             {"tag", "a b"},
             {"settings", {{"address", "127.0.0.1"}, {"port", 1080}, {"user", "u"}, {"pass", "p:w"}}}};
  EXPECT_EQ(writeShareLink(socks), "socks://dTpwOnc@127.0.0.1:1080#a%20b");
  EXPECT_EQ(parseShareLink(writeShareLink(socks))["settings"]["servers"][0]["users"][0]["pass"], "p:w");
}

TEST(ShareLink, OutboundsWithoutALinkFormAreRefused) {
  const std::pair<Json, const char*> kBad[] = {
      {Json{{"protocol", "freedom"}}, "no share-link form"},
      {Json{{"protocol", "vless"}}, "settings"},
      {Json{{"protocol", "vless"},
            {"settings",
             {{"vnext", Json::array({Json{{"address", "a"}, {"port", 1}}, Json{{"address", "b"}, {"port", 2}}})}}}},
       "several servers"},
      {Json{{"protocol", "vmess"}, {"settings", {{"address", "a"}, {"port", 0}, {"id", "x"}}}}, "port"},
      {Json{{"protocol", "vless"},
            {"settings", {{"address", "a"}, {"port", 1}, {"id", "x"}}},
            {"streamSettings", {{"network", "xdrive"}}}},
       "no share-link form"},
      {Json{{"protocol", "wireguard"},
            {"settings", {{"secretKey", "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk="}, {"peers", Json::array()}}}},
       "one peer"},
  };
  for (const auto& [outbound, reason] : kBad) {
    SCOPED_TRACE(outbound.dump());
    try {
      writeShareLink(outbound);
      ADD_FAILURE() << "written";
    } catch (const CoreError& error) {
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
    }
  }
}

// Parts of a link are decoded into a buffer of fixed size first and parameters kept in a list of
// fixed length: a long link with many parameters must lose nothing past either.
TEST(ShareLink, LongLinksWithManyParametersKeepEveryPart) {
  std::string link = "vless://b831381d-6324-4d53-ad4f-8cda48b30811@h.example:443?";
  for (int i = 0; i < 40; ++i) link += "x" + std::to_string(i) + "=v%20" + std::to_string(i) + "&";
  const std::string path(2000, 'p');
  std::string name;
  std::string escapedName;
  for (int i = 0; i < 1000; ++i) {
    name += "\xC3\xA9";
    escapedName += "%C3%A9";
  }
  link += "type=ws&path=%2F" + path + "&security=tls&sni=s.example&type=grpc#" + escapedName;
  const Json outbound = parseShareLink(link);
  EXPECT_EQ(outbound["tag"], name);
  EXPECT_EQ(outbound["streamSettings"]["network"], "ws");  // the first "type" counts
  EXPECT_EQ(outbound["streamSettings"]["wsSettings"]["path"], "/" + path);
  EXPECT_EQ(outbound["streamSettings"]["tlsSettings"]["serverName"], "s.example");
}

}  // namespace
}  // namespace tovik::corelib
