/*
 * Checks the validator that inspects an Xray configuration and answers with text: an empty string
 * means accepted, anything else is a message that, for a fault inside the document, begins with
 * the path of the offending member. One large valid configuration serves as the baseline. The main
 * test damages a new copy of it at one place per case and compares the path and wording of the
 * answer, while the smaller tests cover minimal documents and text that does not parse into a
 * usable object. The baseline has to be accepted for the damaged cases to prove anything.
 */
#include "config_validator.h"

#include <gtest/gtest.h>

namespace tovik::corelib {
namespace {

// A configuration shaped like the connection compiler's output: a tunnel and a SOCKS inbound,
// two proxy entries behind a balancer, the usual direct, block and DNS outbounds, routing
// data rules and a DNS section with fake DNS.
Json compiledConfig() {
  // Parsed anew on each call, so a caller may change its copy freely. The mutation table addresses
  // entries by position, for example outbound 3 as the freedom one and outbound 6 as the loopback
  // one, so new entries belong at the end of their lists. Several spellings of the same thing are
  // here on purpose to be accepted: ports as 443, "443", "0-65535" and "1000-2000,3000", and
  // server settings both nested under vnext or servers and written flat. The loopback's inboundTag
  // matches no entry in inbounds, and that must pass too.
  return Json::parse(R"({
    "log": {"loglevel": "warning"},
    "dns": {
      "servers": [
        {"address": "https://1.1.1.1/dns-query", "tag": "app-dns-proxy"},
        {"address": "223.5.5.5", "tag": "app-dns-direct", "domains": ["geosite:cn"], "expectedIPs": ["geoip:cn"]},
        {"address": "fakedns", "tag": "app-dns-fake"},
        "localhost", "tcp://8.8.8.8:53", "https+local://dns.example/dns-query", "[2001:db8::53]"
      ],
      "hosts": {"router.local": "192.168.1.1", "multi.local": ["10.0.0.1", "10.0.0.2"]},
      "queryStrategy": "UseIPv4", "disableCache": true, "disableFallbackIfMatch": true
    },
    "fakedns": [{"ipPool": "198.18.0.0/15", "poolSize": 65535}],
    "inbounds": [
      {"tag": "tunIn", "protocol": "tun", "settings": {"name": "tovik0", "mtu": 1500},
       "sniffing": {"enabled": true, "routeOnly": false, "destOverride": ["http", "tls", "quic", "fakedns"]}},
      {"tag": "socks-in", "protocol": "socks", "listen": "127.0.0.1", "port": 10808,
       "settings": {"auth": "noauth", "udp": true}},
      {"tag": "api-in", "protocol": "dokodemo-door", "listen": "127.0.0.1", "port": "10085",
       "settings": {"address": "127.0.0.1"}}
    ],
    "outbounds": [
      {"tag": "app-entry-1", "protocol": "vless",
       "settings": {"vnext": [{"address": "203.0.113.5", "port": 443,
         "users": [{"id": "b831381d-6324-4d53-ad4f-8cda48b30811", "encryption": "none", "flow": "xtls-rprx-vision"}]}]},
       "streamSettings": {"network": "tcp", "security": "reality",
         "realitySettings": {"serverName": "www.example.com", "fingerprint": "chrome",
           "publicKey": "SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc", "shortId": "6ba85179e30d4fc2"}}},
      {"tag": "app-entry-2", "protocol": "trojan",
       "settings": {"address": "t.example.org", "port": "443", "password": "pw"},
       "streamSettings": {"network": "ws", "wsSettings": {"path": "/ws", "host": "t.example.org"},
         "security": "tls", "tlsSettings": {"serverName": "t.example.org", "alpn": ["h2", "http/1.1"]},
         "sockopt": {"dialerProxy": "app-exit-1"}}},
      {"tag": "app-exit-1", "protocol": "shadowsocks",
       "settings": {"servers": [{"address": "2001:db8::9", "port": 8388, "method": "2022-blake3-aes-128-gcm", "password": "k"}]}},
      {"tag": "direct", "protocol": "freedom", "settings": {"domainStrategy": "UseIPv4"}},
      {"tag": "block", "protocol": "blackhole", "settings": {"response": {"type": "http"}}},
      {"tag": "dns-out", "protocol": "dns", "settings": {"rewriteNetwork": "tcp"}},
      {"tag": "dns-forward", "protocol": "loopback", "settings": {"inboundTag": "app-dns-forward"}}
    ],
    "routing": {
      "domainStrategy": "IPIfNonMatch",
      "rules": [
        {"type": "field", "inboundTag": ["tunIn"], "port": 53, "outboundTag": "dns-out"},
        {"ruleTag": "ads", "domain": ["geosite:category-ads-all", "ext:custom.dat:ads"], "outboundTag": "block"},
        {"ip": ["geoip:private", "10.0.0.0/8", "fd00::/8", "!geoip:cn"], "outboundTag": "direct"},
        {"network": "tcp,udp", "port": "0-65535", "balancerTag": "proxy"},
        {"protocol": ["bittorrent"], "sourcePort": "1000-2000,3000", "outboundTag": "direct"}
      ],
      "balancers": [{"tag": "proxy", "selector": ["app-entry-1", "app-entry-2"],
                     "strategy": {"type": "leastPing"}, "fallbackTag": "app-entry-1"}]
    },
    "observatory": {"subjectSelector": ["app-entry-"], "probeURL": "https://www.gstatic.com/generate_204",
                    "probeInterval": "1m", "enableConcurrency": true},
    "metrics": {"tag": "metrics", "listen": "127.0.0.1:10809"},
    "stats": {}, "policy": {"system": {"statsOutboundUplink": true}}
  })");
}

// If this fails, look here first: the mutation cases may then report the baseline's own fault
// instead of the one they introduce.
TEST(ConfigValidator, AcceptsACompiledConfiguration) { EXPECT_EQ(validateXrayConfig(compiledConfig()), ""); }

// Shows how little is required: an empty object passes, and so does a freedom outbound without tag
// or settings. The vmess id "short-id" is not a UUID and is still accepted; the last test in the
// file holds the counterpart, an id that is refused.
TEST(ConfigValidator, AcceptsMinimalDocuments) {
  for (const char* text :
       {R"({})", R"({"outbounds":[{"protocol":"freedom"}]})",
        R"({"outbounds":[{"protocol":"vmess","settings":{"address":"v.example","port":443,"id":"short-id"}}]})",
        R"({"outbounds":[{"protocol":"hysteria","settings":{"version":2,"address":"h.example","port":443},
                               "streamSettings":{"network":"hysteria","security":"tls"}}]})"}) {
    EXPECT_EQ(validateXrayConfigText(text), "") << text;
  }
}

// Each case changes the compiled configuration at one place (a JSON pointer) and names the
// path the message must start with and a word it must hold.
struct Mutation {
  // Slashes separate the steps and list positions are plain numbers, as in /outbounds/0/tag, so
  // the dot in /dns/hosts/router.local is just part of a member name.
  const char* pointer;
  // Text needs its own JSON quotes: R"("70000")" sets a string, while "70000" sets a number.
  const char* value;  // JSON text; nullptr removes the member
  // Written in the validator's notation, outbounds[0].tag, without the colon that follows it in
  // the message. It can differ from the changed place: a rule that loses its outboundTag is
  // reported as the rule itself.
  const char* path;
  // Searched for in the whole message with case respected, so pick words that the path does not
  // already contain.
  const char* words;
};

TEST(ConfigValidator, RejectsBrokenConfigurationsNamingThePath) {
  const Mutation kCases[] = {
      {"/outbounds/1/tag", R"("app-entry-1")", "outbounds[1].tag", "duplicate tag"},
      {"/inbounds/2/tag", R"("socks-in")", "inbounds[2].tag", "duplicate tag"},
      {"/routing/rules/0/outboundTag", R"("missing")", "routing.rules[0].outboundTag", "no outbound"},
      {"/routing/rules/3/balancerTag", R"("nope")", "routing.rules[3].balancerTag", "no balancer"},
      {"/routing/rules/1/outboundTag", nullptr, "routing.rules[1]", "outboundTag or a balancerTag"},
      {"/routing/rules/4", R"({"outboundTag":"direct"})", "routing.rules[4]", "no condition"},
      {"/routing/rules/2/ip/1", R"("10.0.0.0/33")", "routing.rules[2].ip", "not an IP"},
      {"/routing/rules/3/port", R"("70000")", "routing.rules[3].port", "between 0 and 65535"},
      {"/routing/rules/3/network", R"("sctp")", "routing.rules[3].network", "tcp"},
      {"/routing/balancers/0/fallbackTag", R"("gone")", "routing.balancers[0].fallbackTag", "no outbound"},
      {"/routing/balancers/0/selector", R"([])", "routing.balancers[0].selector", "empty"},
      {"/routing/balancers/0/strategy/type", R"("fastest")", "routing.balancers[0].strategy.type", "one of"},
      {"/routing/domainStrategy", R"("Smart")", "routing.domainStrategy", "one of"},
      {"/inbounds/1/port", "0", "inbounds[1].port", "between 1 and 65535"},
      {"/inbounds/1/port", "70000", "inbounds[1].port", "between 1 and 65535"},
      {"/inbounds/1/port", R"("2000-1000")", "inbounds[1].port", "empty port range"},
      {"/inbounds/1/port", nullptr, "inbounds[1].port", "required"},
      {"/inbounds/1/listen", R"("localhost")", "inbounds[1].listen", "IP address"},
      {"/inbounds/1/protocol", R"("mixed")", "inbounds[1].protocol", "unknown inbound protocol"},
      {"/inbounds/0/sniffing/destOverride/0", R"("ftp")", "inbounds[0].sniffing.destOverride", "unknown"},
      {"/outbounds/0/protocol", R"("vlesss")", "outbounds[0].protocol", "unknown outbound protocol"},
      {"/outbounds/0/settings/vnext/0/port", "0", "outbounds[0].settings.vnext[0].port", "between 1 and 65535"},
      {"/outbounds/0/settings/vnext/0/port", "65536", "outbounds[0].settings.vnext[0].port", "between 1 and 65535"},
      {"/outbounds/0/settings/vnext/0/address", R"("bad host")", "outbounds[0].settings.vnext[0].address",
       "not a valid"},
      {"/outbounds/0/settings/vnext/0/users/0/encryption", nullptr,
       "outbounds[0].settings.vnext[0].users[0].encryption", "required"},
      {"/outbounds/0/settings/vnext/0/users/0/flow", R"("xtls-rprx-direct")",
       "outbounds[0].settings.vnext[0].users[0].flow", "one of"},
      {"/outbounds/0/settings/vnext/0/users", R"([])", "outbounds[0].settings.vnext[0].users", "at least one"},
      {"/outbounds/0/settings/vnext", R"([])", "outbounds[0].settings.vnext", "at least one"},
      {"/outbounds/0/settings", nullptr, "outbounds[0].settings", "required"},
      {"/outbounds/0/streamSettings/realitySettings/publicKey", nullptr,
       "outbounds[0].streamSettings.realitySettings.publicKey", "required"},
      {"/outbounds/0/streamSettings/realitySettings/shortId", R"("xyz")",
       "outbounds[0].streamSettings.realitySettings.shortId", "hexadecimal"},
      {"/outbounds/0/streamSettings/network", R"("ws")", "outbounds[0].streamSettings.security", "REALITY"},
      {"/outbounds/0/streamSettings/network", R"("h2")", "outbounds[0].streamSettings.network", "no longer supported"},
      {"/outbounds/0/streamSettings/security", R"("xtls")", "outbounds[0].streamSettings.security", "unknown security"},
      {"/outbounds/1/settings/password", R"("")", "outbounds[1].settings.password", "must not be empty"},
      {"/outbounds/1/streamSettings/sockopt/dialerProxy", R"("ghost")",
       "outbounds[1].streamSettings.sockopt.dialerProxy", "no outbound"},
      {"/outbounds/2/settings/servers/0/method", R"("rc4-md5")", "outbounds[2].settings.servers[0].method",
       "unknown shadowsocks method"},
      {"/outbounds/2/proxySettings", R"({"tag":"app-exit-1"})", "outbounds[2].proxySettings.tag", "itself"},
      {"/outbounds/3/settings/domainStrategy", R"("UseIPv5")", "outbounds[3].settings.domainStrategy", "one of"},
      {"/outbounds/6/settings/inboundTag", nullptr, "outbounds[6].settings.inboundTag", "required"},
      {"/dns/servers/0/address", R"("tls://1.1.1.1")", "dns.servers[0].address", "scheme"},
      {"/dns/servers/0/address", R"("https://1.1.1.1:99999/dns-query")", "dns.servers[0].address", "port"},
      {"/dns/servers/1/port", "0", "dns.servers[1].port", "between 1 and 65535"},
      {"/dns/servers/1/expectedIPs/0", R"("not-an-ip")", "dns.servers[1].expectedIPs", "not an IP"},
      {"/dns/servers/3", R"("bad server!")", "dns.servers[3]", "not a DNS server"},
      {"/dns/servers/3", "7", "dns.servers[3]", "must be an object"},
      {"/dns/hosts/router.local", "1", "dns.hosts.router.local", "text"},
      {"/dns/queryStrategy", R"("UseIPv9")", "dns.queryStrategy", "one of"},
      {"/fakedns/0/ipPool", R"("198.18.0.0")", "fakedns[0].ipPool", "IP network"},
      {"/log/loglevel", R"("verbose")", "log.loglevel", "one of"},
      {"/outbounds", R"({})", "outbounds", "must be a list"},
      {"/routing", R"([])", "routing", "must be an object"},
  };
  for (const Mutation& m : kCases) {
    SCOPED_TRACE(std::string(m.pointer) + " = " + (m.value ? m.value : "<removed>"));
    // A new copy for each case keeps one mutation from hiding or causing the message of the next.
    Json config = compiledConfig();
    Json::json_pointer pointer(m.pointer);
    if (m.value == nullptr) {
      // Erasing goes through the parent: /inbounds/1/port becomes the object /inbounds/1 and the
      // key "port". The key is text, so this removes object members, not list elements.
      config[pointer.parent_pointer()].erase(pointer.back());
    } else {
      // Indexing by pointer creates a last member that is absent, which is how proxySettings and
      // the DNS server's port are added. A misspelt name would be added as well, and would show up
      // as an unexpected message below.
      config[pointer] = Json::parse(m.value);
    }
    std::string message = validateXrayConfig(config);
    // Searching backwards from position 0 can match only at the very start. The added ": " closes
    // the path, so an expected routing.rules[1] does not match a message about
    // routing.rules[1].outboundTag. An empty answer, meaning the damage was accepted, fails here
    // too.
    EXPECT_EQ(message.rfind(std::string(m.path) + ": ", 0), 0u) << message;
    EXPECT_NE(message.find(m.words), std::string::npos) << message;
  }
}

TEST(ConfigValidator, RejectsTextThatIsNoConfiguration) {
  // Valid JSON, but a list at the top level is no configuration.
  EXPECT_NE(validateXrayConfigText("[]").find("JSON object"), std::string::npos);
  EXPECT_NE(validateXrayConfigText("{\"a\":").find("invalid configuration JSON"), std::string::npos);
  // The brackets are never closed either, yet the message has to speak of nesting, so the depth
  // limit must take effect before the missing end is reported.
  EXPECT_NE(validateXrayConfigText(std::string(1000, '[')).find("nesting"), std::string::npos);
  // The one-letter id "x" in the first outbound passes. The second id has 31 characters, too long
  // for a short id and not a UUID, so the message must point at outbound 1.
  EXPECT_NE(
      validateXrayConfigText(
          R"({"outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"a","port":1,"users":[{"id":"x","encryption":"none"}]}]}},{"protocol":"vless","settings":{"address":"a","port":1,"id":"0123456789012345678901234567890"}}]})")
          .find("outbounds[1].settings.id"),
      std::string::npos);
}

}  // namespace
}  // namespace tovik::corelib
