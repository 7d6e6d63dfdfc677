/*
 * Checks how WireGuard configuration text, links and outbound JSON are turned into one outbound
 * shape, and which message refuses each kind of bad input. Keys come from the wg tool, made once
 * and shared by the tests, so expected values are built from them instead of written out. Failures
 * are compared through formatFailure, where an empty string stands for acceptance. Most cases
 * start from an input that is accepted and change one thing, so the message can be traced to that
 * change.
 */
#include <gtest/gtest.h>

#include <QUrl>

#include "service/shared/share/wire_guard_parser.h"
#include "share_test_support.h"

namespace tovik {
namespace {

using test::formatFailure;
using test::wgKeys;

// Builds a configuration that lacks only the interface address, so a caller that wants it accepted
// passes an Address line. The first extra lands in the Interface section and the second ends the
// text inside Peer, without a closing line break.
std::string configuration(const std::string& interfaceExtra, const std::string& peerExtra) {
  return "[Interface]\nPrivateKey = " + wgKeys().privateKey + "\n" + interfaceExtra +
         "\n[Peer]\nPublicKey = " + wgKeys().publicKey + "\nEndpoint = vpn.example:51820\n" + peerExtra;
}

// Base64 keys may contain "+", "/" and "=", which have meanings of their own in a link. "a+/="
// becomes "a%2B%2F%3D", so a key cannot end the user part or split a parameter.
std::string percent(const std::string& text) {
  return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString();
}

TEST(WireGuardParserTest, ConfigurationWithRealKeys) {
  // The text mixes in what real configurations have: comments after a section and a value, a
  // section name in lower case, and two addresses on one line.
  const std::string text =
      "[Interface]  # home\nPrivateKey = " + wgKeys().privateKey +
      "\nAddress = 10.0.0.2/32, fd00::2\nMTU = 1420\nDNS = 1.1.1.1\n\n[peer]\nPublicKey = " + wgKeys().publicKey +
      "\nPresharedKey = " + wgKeys().preSharedKey +
      "\nEndpoint = vpn.example:51820 # office\nPersistentKeepalive = 25\n";
  ASSERT_TRUE(WireGuardParser::isConfiguration(text));
  const Json outbound = WireGuardParser::parseConfiguration(text);
  // DNS is accepted but has no place in the outbound. The peer names no AllowedIPs, so it gets all
  // of IPv4 and IPv6. The address fd00::2 stays without a prefix length.
  const Json expected = {{"protocol", "wireguard"},
                         {"settings",
                          {{"secretKey", wgKeys().privateKey},
                           {"address", {"10.0.0.2/32", "fd00::2"}},
                           {"mtu", 1420},
                           {"peers",
                            {{{"publicKey", wgKeys().publicKey},
                              {"preSharedKey", wgKeys().preSharedKey},
                              {"endpoint", "vpn.example:51820"},
                              {"allowedIPs", {"0.0.0.0/0", "::/0"}},
                              {"keepAlive", 25}}}}}}};
  EXPECT_EQ(outbound.dump(), expected.dump());
}

TEST(WireGuardParserTest, ConfigurationRules) {
  // The cases with bare sections show an order of checks: a repeated Interface, an unknown section
  // or an absent Peer is reported even though no key was given. "Jc" and "jC" give the same
  // message, so the case of a field name does not matter.
  struct Case {
    std::string text;
    const char* failure;
  } cases[] = {
      {configuration("Address = 10.0.0.2", "AllowedIPs = 10.0.0.0/8, 192.168.1.1"), ""},
      {configuration("Address = 10.0.0.2\nJc = 4", ""), "AmneziaWG is not supported"},
      {configuration("Address = 10.0.0.2\njC = 4", ""), "AmneziaWG is not supported"},
      {configuration("Address = 10.0.0.2\nMTU = 0", ""), "Invalid WireGuard numeric parameter"},
      {configuration("Address = 10.0.0.2\nTable = off", ""), "Unsupported WireGuard configuration field"},
      {configuration("Address = 10.0.0.2\nAddress = 10.0.0.3", ""), "Duplicate WireGuard configuration field"},
      {configuration("Address = 10.0.0.2/33", ""), "Invalid WireGuard address or allowed IP"},
      {configuration("Address = 10.0.0.2", "AllowedIPs = 10.0.0.0/8,"), "Invalid WireGuard address or allowed IP"},
      {configuration("", ""), "Invalid WireGuard address or allowed IP"},
      {configuration("Address = 10.0.0.2", "PersistentKeepalive = 70000"), "Invalid WireGuard numeric parameter"},
      {"[Peer]\nPublicKey = " + wgKeys().publicKey + "\n[Interface]\n", "WireGuard Interface is required"},
      {"[Interface]\n[Interface]\n", "Duplicate WireGuard Interface"},
      {"[Interface]\nAddress = 10.0.0.2\n", "WireGuard Peer is required"},
      {"[Interface]\n[Relay]\n", "Unsupported WireGuard section"},
      {"[Interface]\n= value\n", "Invalid WireGuard configuration"},
      {"PrivateKey = x\n[Interface]\n", "Invalid WireGuard configuration"},
      {"[Interface]\nPrivateKey = c2hvcnQ=\nAddress = 10.0.0.2\n[Peer]\nPublicKey = " + wgKeys().publicKey +
           "\nEndpoint = vpn.example:51820\n",
       "WireGuard requires valid 32-byte keys"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatFailure([&] { WireGuardParser::parseConfiguration(c.text); }), c.failure) << c.text;
  const Json peer = WireGuardParser::parseConfiguration(cases[0].text)["settings"]["peers"][0];
  EXPECT_EQ(peer["allowedIPs"].dump(), R"(["10.0.0.0/8","192.168.1.1/32"])");
  EXPECT_EQ(WireGuardParser::parseConfiguration(cases[0].text)["settings"]["address"].dump(), R"(["10.0.0.2"])");
}

TEST(WireGuardParserTest, SharedChecks) {
  // URL-safe and unpadded keys come out in the standard form.
  std::string urlSafe = wgKeys().privateKey;
  for (char& c : urlSafe) c = c == '+' ? '-' : c == '/' ? '_' : c;
  // A 32-byte key takes 44 Base64 characters, of which exactly one is padding: ten groups of three
  // bytes leave two over. Dropping one character therefore removes the padding and nothing of the
  // key.
  urlSafe.pop_back();
  EXPECT_EQ(WireGuardParser::key(urlSafe), wgKeys().privateKey);
  EXPECT_EQ(WireGuardParser::endpoint("[2001:db8::1]:51820"), "[2001:db8::1]:51820");
  // The ports 0 and 65536 sit just outside the range. The others carry something besides host and
  // port, a space inside the host, or no host at all.
  for (const char* bad : {"host", "host:0", "host:65536", "user@host:1", "host:1/path", "host:1?q", "ho st:1", ":1"}) {
    EXPECT_EQ(formatFailure([&] { WireGuardParser::endpoint(bad); }),
              "WireGuard requires a valid peer endpoint and port")
        << bad;
  }
  // A list of numbers, with or without spaces after the commas, and the Base64 of the same three
  // bytes have to give equal results.
  EXPECT_EQ(WireGuardParser::reserved("1, 2,3"), WireGuardParser::reserved(test::base64(std::string("\x01\x02\x03"))));
  EXPECT_EQ(formatFailure([] { WireGuardParser::reserved("1,2"); }),
            "WireGuard reserved must contain exactly three bytes");
  // There are three numbers here, but 256 does not fit in a byte, so the count alone is not
  // enough.
  EXPECT_EQ(formatFailure([] { WireGuardParser::reserved("1,2,256"); }),
            "WireGuard reserved must contain exactly three bytes");
}

TEST(WireGuardParserTest, Links) {
  const std::string key = percent(wgKeys().privateKey);
  const std::string pub = percent(wgKeys().publicKey);
  const std::string good = "wireguard://" + key + "@[2001:db8::1]:51820?publickey=" + pub +
                           "&address=10.0.0.2%2F32&mtu=1280&reserved=1,2,3&keepalive=15#My%20Server";
  const Json outbound = WireGuardParser::parseLink(good);
  // The fragment is decoded into the tag. The dump fixes the member order, and for a link mtu and
  // reserved follow peers, whereas configuration text puts mtu ahead of them.
  EXPECT_EQ(outbound.dump(), Json({{"protocol", "wireguard"},
                                   {"tag", "My Server"},
                                   {"settings",
                                    {{"secretKey", wgKeys().privateKey},
                                     {"address", {"10.0.0.2/32"}},
                                     {"peers",
                                      {{{"publicKey", wgKeys().publicKey},
                                        {"endpoint", "[2001:db8::1]:51820"},
                                        {"allowedIPs", {"0.0.0.0/0", "::/0"}},
                                        {"keepAlive", 15}}}},
                                     {"mtu", 1280},
                                     {"reserved", {1, 2, 3}}}}})
                                 .dump());

  // The base stops before the query, so a case can put a slash there, which is refused, or go
  // straight on with parameters.
  const std::string base = "wg://" + key + "@vpn.example:51820";
  // The first case shows that "ip" works in place of "address". "PublicKey" after "publickey"
  // counts as a duplicate and "JMIN" is recognised, so parameter names are compared without regard
  // to case.
  struct Case {
    std::string link;
    const char* failure;
  } cases[] = {
      {base + "?publickey=" + pub + "&ip=10.0.0.2", ""},
      {base + "/?publickey=" + pub + "&ip=10.0.0.2", "Invalid WireGuard link"},
      {base + "?publickey=" + pub + "&PublicKey=" + pub + "&ip=10.0.0.2", "Duplicate WireGuard parameter"},
      {base + "?publickey=" + pub + "&ip=10.0.0.2&JMIN=1", "AmneziaWG is not supported"},
      {base + "?publickey=" + pub + "&ip=10.0.0.2&mtu=0", "Invalid WireGuard numeric parameter"},
      {base + "?publickey=" + pub + "&ip=10.0.0.2&reserved=1,2", "WireGuard reserved must contain exactly three bytes"},
      {base + "?publickey=" + pub, "Invalid WireGuard address or allowed IP"},
      {"wg://" + key + "@vpn.example?publickey=" + pub + "&ip=10.0.0.2",
       "WireGuard requires a valid peer endpoint and port"},
      {"wg://c2hvcnQ@vpn.example:1?publickey=" + pub + "&ip=10.0.0.2", "WireGuard requires valid 32-byte keys"},
      {"wg://%zz@vpn.example:1?publickey=" + pub + "&ip=10.0.0.2", "Invalid WireGuard link"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatFailure([&] { WireGuardParser::parseLink(c.link); }), c.failure) << c.link;
}

TEST(WireGuardParserTest, OutboundJson) {
  // This outbound is accepted with several loose values: an mtu of 0, which configuration text and
  // links refuse, no interface address, reserved bytes as text, and an empty pre-shared key.
  const Json good = {{"protocol", "wireguard"},
                     {"tag", "wg"},
                     {"settings",
                      {{"secretKey", wgKeys().privateKey},
                       {"mtu", 0},
                       {"reserved", "AQID"},
                       {"peers",
                        {{{"publicKey", wgKeys().publicKey},
                          {"preSharedKey", ""},
                          {"endpoint", "vpn.example:51820"},
                          {"allowedIPs", {"10.0.0.1"}}}}}}},
                     {"streamSettings", {{"sockopt", {{"mark", 1}}}}}};
  const Json checked = WireGuardParser::parseOutbound(good);
  // The empty pre-shared key is dropped instead of being checked as a key, and the bare allowed IP
  // gains "/32".
  EXPECT_EQ(
      checked["settings"]["peers"][0].dump(),
      Json({{"publicKey", wgKeys().publicKey}, {"endpoint", "vpn.example:51820"}, {"allowedIPs", {"10.0.0.1/32"}}})
          .dump());
  EXPECT_EQ(checked["settings"]["reserved"].dump(), "[1,2,3]");
  // Stream settings are passed through as they came.
  EXPECT_EQ(checked["streamSettings"], good["streamSettings"]);
  EXPECT_EQ(good["settings"]["peers"][0]["preSharedKey"], "") << "the caller's object is unchanged";

  // Each edit works on a fresh copy of the accepted outbound, so edits do not add up and a message
  // belongs to one change. An empty result means the edited outbound is still accepted.
  const auto edited = [&](const std::function<void(Json&)>& change) {
    Json copy = good;
    change(copy);
    return formatFailure([&] { WireGuardParser::parseOutbound(copy); });
  };
  // A value of the wrong type is a fault of the JSON, while a number out of range, as in the next
  // check, gets the numeric message.
  EXPECT_EQ(edited([](Json& o) { o["settings"]["peers"][0]["keepAlive"] = "25"; }), "Invalid WireGuard outbound JSON");
  EXPECT_EQ(edited([](Json& o) { o["settings"]["peers"][0]["keepAlive"] = 70000; }),
            "Invalid WireGuard numeric parameter");
  EXPECT_EQ(edited([](Json& o) { o["settings"]["mtu"] = 70000; }), "Invalid WireGuard numeric parameter");
  EXPECT_EQ(edited([](Json& o) { o["settings"]["peers"] = Json::array(); }), "Invalid WireGuard outbound JSON");
  // Two reserved bytes in a list give the general JSON message, unlike the text "1,2", which has a
  // message of its own.
  EXPECT_EQ(edited([](Json& o) {
              o["settings"]["reserved"] = Json::array({1, 2});
            }),
            "Invalid WireGuard outbound JSON");
  // A key may also be written in hexadecimal: 64 digits make 32 bytes.
  EXPECT_EQ(edited([](Json& o) { o["settings"]["secretKey"] = std::string(64, 'f'); }), "");
  EXPECT_EQ(edited([](Json& o) { o["settings"]["secretKey"] = "short"; }), "WireGuard requires valid 32-byte keys");
  // The address has to be a list here; even a valid address is refused as plain text.
  EXPECT_EQ(edited([](Json& o) { o["settings"]["address"] = "10.0.0.2"; }), "Invalid WireGuard outbound JSON");
}

}  // namespace
}  // namespace tovik
