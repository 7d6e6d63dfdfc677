/*
 * Pins down what JSON completion offers, using small documents with literal expected lists. Most
 * checks go through offered(), which turns a marked text into a caret position and returns the
 * suggested values; comparing whole lists also fixes their order. The cases vary the caret, the
 * editor kind and the surrounding document, since the same position can offer different things
 * under different kinds. The last test calls complete() directly to check the inserted text and
 * its range.
 */
#include "service/shared/json_editing/json_editing.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {

using Kind = JsonEditorKind;

// The text with a "|" marking the cursor; the marker is removed before completing.
QStringList offered(QString textWithCursor, Kind kind, const QStringList& domains = {}, const QStringList& ips = {}) {
  // The marker's index is the caret position once it is gone, as the text before it does not move.
  // Each text needs a marker, and only the first one is removed.
  const qsizetype cursor = textWithCursor.indexOf(u'|');
  textWithCursor.remove(cursor, 1);
  QStringList values;
  for (const auto& completion : JsonEditing::complete(textWithCursor, cursor, kind, domains, ips)) {
    // Collects the plain value; the escaped text to insert is checked in InsertTextIsEscaped.
    values << completion.value;
  }
  return values;
}

// The caret has to stand where the string's content ends: before the closing quote, or at the end
// of the text when the quote is missing.
TEST(JsonCompletion, WhereTheCursorMayStand) {
  EXPECT_EQ(offered(R"({"lo|"})", Kind::raw), QStringList{"log"});
  EXPECT_EQ(offered(R"({"lo"|})", Kind::raw), QStringList{});        // after the closing quote
  EXPECT_EQ(offered(R"({"l|o"})", Kind::raw), QStringList{});        // inside, not at the end
  EXPECT_EQ(offered(R"({"lo|)", Kind::raw), QStringList{"log"});     // unterminated at the end of the text
  EXPECT_EQ(offered("{\"lo|\n}", Kind::raw), QStringList{});         // unterminated, more text follows
  EXPECT_EQ(offered(R"({"\q|"})", Kind::raw), QStringList{});        // broken escape
  EXPECT_EQ(offered(R"({"Log|"})", Kind::raw), QStringList{"log"});  // differs only in case
  EXPECT_EQ(offered(R"({"log|"})", Kind::raw), QStringList{});       // equal to the typed text
}

TEST(JsonCompletion, RootKeysMinusPresentOnes) {
  // Nothing is typed yet, so "routing" is left out because it is present, although it comes after
  // the caret. The ten names expected are as many as the cut checked in ValueVocabularies lets
  // through.
  EXPECT_EQ(offered(R"({"|", "routing": {}})", Kind::raw),
            (QStringList{"outbounds", "inbounds", "dns", "log", "policy", "api", "stats", "metrics", "fakeDns",
                         "observatory"}));
}

// Under this kind the root takes "outbounds" but also the keys of a single outbound, such as
// "tag".
TEST(JsonCompletion, OutboundKindWrapsInOutbounds) {
  EXPECT_EQ(offered(R"({"o|"})", Kind::outbound), QStringList{"outbounds"});
  EXPECT_EQ(offered(R"({"t|"})", Kind::outbound), (QStringList{"tag", "targetStrategy"}));
}

TEST(JsonCompletion, KeysByKind) {
  // "protocol" is missing from both expected lists because the object already has it.
  const QString outbound = R"({"outbounds": [{"protocol": "freedom", "|"}]})";
  EXPECT_EQ(offered(outbound, Kind::raw), (QStringList{"tag", "settings", "streamSettings", "mux", "sendThrough",
                                                       "proxySettings", "targetStrategy"}));
  EXPECT_EQ(offered(outbound, Kind::advancedRouting), (QStringList{"tag", "settings", "streamSettings"}));

  const QString stream = R"({"outbounds": [{"protocol": "freedom", "streamSettings": {"|"}}]})";
  EXPECT_EQ(offered(stream, Kind::advancedRouting), (QStringList{"sockopt", "finalmask"}));
  const QString ws = R"({"outbounds": [{"streamSettings": {"wsSettings": {"|"}}}]})";
  EXPECT_EQ(offered(ws, Kind::advancedRouting), QStringList{});
  // No streamSettings or outbound surrounds wsSettings here, yet the raw kind still offers its
  // keys.
  EXPECT_EQ(offered(R"({"wsSettings": {"|"}})", Kind::raw), (QStringList{"path", "host", "headers"}));

  // A protocol written twice has no single value: its settings offer nothing.
  EXPECT_EQ(offered(R"({"outbounds": [{"protocol": "vless", "protocol": "vless", "settings": {"|"}}]})", Kind::raw),
            QStringList{});
  // The settings keys depend on the protocol beside them, and the advanced routing kind offers
  // none for tun.
  const QString tun = R"({"inbounds": [{"protocol": "tun", "settings": {"m|"}}]})";
  EXPECT_EQ(offered(tun, Kind::raw), QStringList{"mtu"});
  EXPECT_EQ(offered(tun, Kind::advancedRouting), QStringList{});

  const QString user = R"({"outbounds": [{"protocol": "vless", "settings": {"vnext": [{"users": [{"|"}]}]}}]})";
  EXPECT_EQ(offered(user, Kind::raw), (QStringList{"id", "encryption", "flow", "level", "email"}));
  EXPECT_EQ(offered(user, Kind::advancedRouting), QStringList{});
}

TEST(JsonCompletion, DocumentTagsAndManagedTags) {
  const QString doc = R"({"outbounds": [{"tag": "mine"}, {"tag": "proxy"}, {"tag": "app-exit-1"}],
                          "routing": {"rules": [{"outboundTag": "|"}]}})";
  EXPECT_EQ(offered(doc, Kind::raw), (QStringList{"mine", "proxy", "app-exit-1"}));
  // "direct" and "block" are offered first without being in the document, while its "proxy" and
  // "app-exit-1" are held back.
  EXPECT_EQ(offered(doc, Kind::advancedRouting), (QStringList{"direct", "block", "mine"}));

  const QString inbound = R"({"inbounds": [{"tag": "tunIn"}, {"tag": "app-entry-2"}, {"tag": "lan"}],
      "dns": {"tag": "dnsIn", "servers": [{"tag": "proxy"}]},
      "outbounds": [{"protocol": "loopback", "settings": {"inboundTag": "loop"}}],
      "routing": {"rules": [{"inboundTag": ["|"]}]}})";
  // Candidates come from inbound tags, the dns tag and the loopback outbound's inboundTag, in that
  // order; "app-entry-2" and the server tag "proxy" are left out.
  EXPECT_EQ(offered(inbound, Kind::advancedRouting), (QStringList{"tunIn", "lan", "dnsIn", "loop"}));
}

TEST(JsonCompletion, ValueVocabularies) {
  EXPECT_EQ(offered(R"({"protocol": "|"})", Kind::outbound).size(), 10);  // thirteen, cut to ten
  EXPECT_EQ(offered(R"({"outbounds": [{"protocol": "|"}]})", Kind::advancedRouting),
            (QStringList{"freedom", "blackhole", "dns", "loopback"}));
  // The strategy types offered depend on the balancer's own tag: "proxy" gets two, "other" gets
  // none.
  const QString balancer = R"({"routing": {"balancers": [{"tag": "%1", "strategy": {"type": "|"}}]}})";
  EXPECT_EQ(offered(balancer.arg("proxy"), Kind::advancedRouting), (QStringList{"roundRobin", "leastPing"}));
  EXPECT_EQ(offered(balancer.arg("other"), Kind::advancedRouting), QStringList{});
  // The two placeholders put the caret in either rule, as the position matters: the first rule
  // offers "hijack", the second "direct" and "return".
  const QString dnsRules =
      R"({"outbounds": [{"protocol": "dns", "settings": {"rules": [{"action": "%1"}, {"action": "%2"}]}}]})";
  EXPECT_EQ(offered(dnsRules.arg("|", ""), Kind::customRouting), QStringList{"hijack"});
  EXPECT_EQ(offered(dnsRules.arg("", "|"), Kind::customRouting), (QStringList{"direct", "return"}));
  EXPECT_EQ(
      offered(R"({"outbounds": [{"protocol": "vmess", "settings": {"vnext": [{"users": [{"security": "|"}]}]}}]})",
              Kind::raw),
      (QStringList{"auto", "aes-128-gcm", "chacha20-poly1305", "none", "zero"}));
  // The key is "security" as in the vmess user above, but the path selects another vocabulary.
  EXPECT_EQ(offered(R"({"outbounds": [{"streamSettings": {"security": "|"}}]})", Kind::raw),
            (QStringList{"none", "tls", "reality"}));
  // A value that follows another value without a comma is not located.
  EXPECT_EQ(offered(R"({"log": {"loglevel": ["x" "|"]}})", Kind::raw), QStringList{});
}

TEST(JsonCompletion, RoutingDataFieldsRankAndMatchBySubstring) {
  const QStringList domains{"geosite:geolocation-cn", "geosite:cnx", "geosite:cn", "geosite:apple"};
  // Spaces and case in " CN " are ignored. The order is by closeness, not by the input: the exact
  // "cn" first, then "cnx" that starts with it, then "geolocation-cn" that merely contains it.
  EXPECT_EQ(offered(R"({"routing": {"rules": [{"domain": [" CN |"]}]}})", Kind::raw, domains),
            (QStringList{"geosite:cn", "geosite:cnx", "geosite:geolocation-cn"}));
  // A single string works like an array element here, and the domain list passed along is not
  // offered for "ip".
  EXPECT_EQ(offered(R"({"routing": {"rules": [{"ip": "|"}]}})", Kind::raw, domains, {"geoip:private"}),
            QStringList{"geoip:private"});
  EXPECT_EQ(offered(R"({"dns": {"servers": [{"expectIPs": ["|"]}]}})", Kind::raw, {}, {"geoip:cn"}),
            QStringList{"geoip:cn"});
  QStringList many;
  // Gives x00 to x14, fifteen names that all match "x", so the size of ten below shows the cut.
  for (int i = 0; i < 15; ++i) many << QStringLiteral("geosite:x%1").arg(i, 2, 10, QChar('0'));
  EXPECT_EQ(offered(R"({"routing": {"rules": [{"domain": ["x|"]}]}})", Kind::raw, many).size(), 10);
}

TEST(JsonCompletion, InsertTextIsEscaped) {
  // Offset 37 is the closing quote of "a", whose only letter is at 36, so the range 36 to 37
  // covers that letter without its quotes.
  const auto result =
      JsonEditing::complete(R"({"routing": {"rules": [{"domain": ["a"]}]}})", 37, Kind::raw, {"a\"b\\c"}, {});
  // Stops the test here when the size is wrong, since the lines below read result[0].
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].text, R"(a\"b\\c)");
  EXPECT_EQ(result[0].start, 36);
  EXPECT_EQ(result[0].end, 37);
}

}  // namespace
}  // namespace tovik
