// The "tovik:" link parser: limits, forms of each action, and what is invalid or ignored.
#include "service/shared/share/app_links/tovik_link_parser.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QUrl>
#include <optional>

#include "core/errors/errors.h"

namespace tovik {
namespace {

// Runs tables of link texts through TovikLinkParser::parse and checks how each one ends: as a
// parsed link, as no value when the link is to be ignored, or as a FormatError when it is invalid.
// Each test builds rows of Case and hands them to check(), which compares kind and payload only
// for links that should parse. The tables go from the short control forms over subscription and
// import payloads to the size limits, where texts are built to land exactly on a boundary or just
// past it.
enum class Outcome { link, ignored, invalid };

// Ignored and invalid rows leave out the last two fields, which are not looked at for them. For a
// parsed link an absent payload is a claim of its own: the link must carry none.
struct Case {
  const char* name;
  QString text;
  Outcome outcome;
  TovikLinkKind kind = TovikLinkKind::open;
  std::optional<QString> payload = std::nullopt;
};

// Works in both directions: an error for a row that should parse fails inside the catch, and a row
// marked invalid that parses fails at the ASSERT_NE after it. Exceptions of other types are not
// caught and fail the test.
void check(const Case& c) {
  SCOPED_TRACE(c.name);
  std::optional<TovikLink> link;
  try {
    link = TovikLinkParser::parse(c.text);
  } catch (const FormatError& error) {
    EXPECT_EQ(c.outcome, Outcome::invalid) << error.what();
    // One message serves all causes, so the text does not tell which rule a link broke.
    EXPECT_STREQ(error.what(), "Invalid or oversized Tovik link");
    return;
  }
  ASSERT_NE(c.outcome, Outcome::invalid);
  if (c.outcome == Outcome::ignored) {
    EXPECT_FALSE(link.has_value());
    return;
  }
  // Has to be an ASSERT, as the lines below dereference the optional.
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->kind, c.kind);
  EXPECT_EQ(link->payload, c.payload);
}

QString base64(const QByteArray& text) { return QString::fromLatin1(text.toBase64()); }

TEST(TovikLinkParser, ControlOpenAndWidgetForms) {
  // Connect, disconnect and toggle count only in their bare form; a query, even an empty one, a
  // path or a fragment makes the link ignored. Faults of the address itself come first: user
  // information, a port or a bad percent escape is invalid even where the host is known. "%4"
  // fails because an escape needs two hex digits.
  const Case cases[] = {
      {"connect", "tovik://connect", Outcome::link, TovikLinkKind::connect},
      {"disconnect", "tovik://disconnect", Outcome::link, TovikLinkKind::disconnect},
      {"toggle, host in capitals", "tovik://TOGGLE", Outcome::link, TovikLinkKind::toggle},
      {"connect with a query", "tovik://connect?now=1", Outcome::ignored},
      {"connect with an empty query", "tovik://connect?", Outcome::ignored},
      {"connect with the path /", "tovik://connect/", Outcome::ignored},
      {"connect with a fragment", "tovik://connect#x", Outcome::ignored},
      {"status ignores the rest", "tovik://status/anything?x=1#y", Outcome::link, TovikLinkKind::open},
      {"routing", "tovik://routing", Outcome::link, TovikLinkKind::open},
      {"widget connect", "tovik://widget/connect", Outcome::link, TovikLinkKind::widget},
      {"widget with a query", "tovik://widget/connect?x", Outcome::ignored},
      {"widget elsewhere", "tovik://widget/disconnect", Outcome::ignored},
      {"another host", "tovik://settings", Outcome::ignored},
      {"another scheme", "https://add?url=https://example.com", Outcome::ignored},
      {"plain text", "hello", Outcome::ignored},
      {"user information", "tovik://me@connect", Outcome::invalid},
      {"explicit port", "tovik://connect:80", Outcome::invalid},
      {"stray percent", "tovik://status/%zz", Outcome::invalid},
      {"percent at the end", "tovik://status/%4", Outcome::invalid},
      {"malformed address", "tovik://[::1", Outcome::invalid},
  };
  for (const Case& c : cases) check(c);
}

TEST(TovikLinkParser, SubscriptionLinks) {
  // The address has its own "?" and "=", so it must be percent-encoded to stay a single value
  // inside the link.
  const QString sub = QStringLiteral("https://sub.example.com/a/b?token=1");
  // The payload is the address with the list's name as its fragment. In "name=My+List" the "+"
  // stands for a blank, which comes out as "%20". The address must be https with a host, and may
  // have no user information, blank, control character or port 0. "%C3" opens a two-byte UTF-8
  // character that never ends, so that row is invalid.
  const Case cases[] = {
      {"url parameter", "tovik://add?url=" + QString::fromLatin1(QUrl::toPercentEncoding(sub)), Outcome::link,
       TovikLinkKind::add, sub},
      {"url in the path", "tovik://add/" + QString::fromLatin1(QUrl::toPercentEncoding(sub)), Outcome::link,
       TovikLinkKind::add, sub},
      {"url parameter with the path /", "tovik://add/?url=https%3A%2F%2Fa.example", Outcome::link, TovikLinkKind::add,
       QStringLiteral("https://a.example")},
      {"name parameter", "tovik://add?url=https%3A%2F%2Fa.example%2Fs&name=My+List", Outcome::link, TovikLinkKind::add,
       QStringLiteral("https://a.example/s#My%20List")},
      {"name from the link's fragment", "tovik://add?url=https%3A%2F%2Fa.example%2Fs#Home", Outcome::link,
       TovikLinkKind::add, QStringLiteral("https://a.example/s#Home")},
      {"name parameter wins over the fragment", "tovik://add?url=https%3A%2F%2Fa.example%2Fs&name=Work#Home",
       Outcome::link, TovikLinkKind::add, QStringLiteral("https://a.example/s#Work")},
      {"http", "tovik://add?url=http%3A%2F%2Fa.example", Outcome::invalid},
      {"user information", "tovik://add?url=https%3A%2F%2Fu%3Ap%40a.example", Outcome::invalid},
      {"a blank in the address", "tovik://add?url=https%3A%2F%2Fa.example%2Fa%20b", Outcome::invalid},
      {"a control character", "tovik://add?url=https%3A%2F%2Fa.example%2F%01", Outcome::invalid},
      {"port 0", "tovik://add?url=https%3A%2F%2Fa.example%3A0", Outcome::invalid},
      {"no host", "tovik://add?url=https%3A%2F%2F", Outcome::invalid},
      {"url twice", "tovik://add?url=https%3A%2F%2Fa.example&url=https%3A%2F%2Fb.example", Outcome::invalid},
      {"url parameter and another path", "tovik://add/x?url=https%3A%2F%2Fa.example", Outcome::invalid},
      {"nothing", "tovik://add", Outcome::invalid},
      {"invalid UTF-8", "tovik://add/https%3A%2F%2Fa.example%2F%C3", Outcome::invalid},
  };
  for (const Case& c : cases) check(c);
}

TEST(TovikLinkParser, ImportLinks) {
  // Base64 whose alphabet includes "+" and "/": the "+" must survive the query.
  const QByteArray text = "trojan://p@h:1?sni=a.b#\xCE\xA9mega>";
  const QString encoded = base64(text);
  // If the text is changed and the "+" goes, the first row would pass without testing anything;
  // this stops that.
  ASSERT_TRUE(encoded.contains(QLatin1Char('+')));
  QString urlSafe = encoded;
  urlSafe.replace(QLatin1Char('+'), QLatin1Char('-'))
      .replace(QLatin1Char('/'), QLatin1Char('_'))
      .remove(QLatin1Char('='));
  const QString decoded = QString::fromUtf8(text);
  // Text with characters outside the Base64 alphabet, such as ":" or "?", is kept as it is. Text
  // that looks like Base64 has to decode fully: "abcde" has five characters, and a remainder of
  // one after groups of four cannot occur. The bytes FF FE FD encode well but are not UTF-8. A
  // repeated key is invalid even when it is not "data".
  const Case cases[] = {
      {"Base64 with + in the data parameter", "tovik://import?data=" + encoded, Outcome::link,
       TovikLinkKind::importData, decoded},
      {"the same Base64 percent-encoded in the path",
       "tovik://import/" + QString::fromLatin1(QUrl::toPercentEncoding(encoded)), Outcome::link,
       TovikLinkKind::importData, decoded},
      {"URL-safe Base64 without padding", "tovik://import?data=" + urlSafe, Outcome::link, TovikLinkKind::importData,
       decoded},
      {"plain text is kept, + included", "tovik://import?data=a+b%20c%3F", Outcome::link, TovikLinkKind::importData,
       QStringLiteral("a+b c?")},
      {"plain text in the path", "tovik://import/vmess%3A%2F%2Fabc%3F", Outcome::link, TovikLinkKind::importData,
       QStringLiteral("vmess://abc?")},
      {"data twice", "tovik://import?data=a%3F&data=b%3F", Outcome::invalid},
      {"another key twice", "tovik://import?data=a%3F&x=1&x=2", Outcome::invalid},
      {"Base64 that is not UTF-8", "tovik://import?data=" + base64("\xFF\xFE\xFD"), Outcome::invalid},
      {"broken Base64 length", "tovik://import?data=abcde", Outcome::invalid},
      {"padding in the middle", "tovik://import?data=ab=cd", Outcome::invalid},
      {"blank", "tovik://import?data=%20%20", Outcome::invalid},
      {"empty", "tovik://import?data=", Outcome::invalid},
  };
  for (const Case& c : cases) check(c);
}

TEST(TovikLinkParser, SizeLimitsAtTheBoundary) {
  // A status link ignores its path, so only the length decides.
  const QString prefix = QStringLiteral("tovik://status/");
  // The prefix has 15 characters, so 262,129 letters fill the link up to the limit.
  const QString longest = prefix + QString(TovikLinkParser::kMaxLinkLength - prefix.size(), QLatin1Char('a'));
  // Pins the limit as a plain number, so a change of the constant shows up here.
  ASSERT_EQ(longest.size(), 262144);
  const QString tooLong = longest + QLatin1Char('a');
  // Fewer UTF-16 units than the limit but more UTF-8 bytes.
  const QString wide = prefix + QString(TovikLinkParser::kMaxLinkLength / 2, QChar(0x00E9));
  // Payloads: 131,072 characters pass, one more fails; multi-byte text is counted in bytes too.
  const QString importPrefix = QStringLiteral("tovik://import?data=");
  // The colon keeps the text from being read as Base64, so the payload comes back unchanged and
  // its length is known.
  const QString payload = QStringLiteral("x:") + QString(TovikLinkParser::kMaxPayloadLength - 2, QLatin1Char('a'));
  // 65,536 two-byte letters and "x:" make 131,074 bytes, two over the limit, in 65,538 units.
  const QString widePayload = QStringLiteral("x:") + QString(TovikLinkParser::kMaxPayloadLength / 2, QChar(0x00E9));
  // The import links stay far below the link limit, so there the payload limit alone decides. The
  // last row shows that length is tested before the scheme: a short https link would be ignored,
  // this one is invalid.
  const Case cases[] = {
      {"262,144 characters", longest, Outcome::link, TovikLinkKind::open},
      {"262,145 characters", tooLong, Outcome::invalid},
      {"over the limit in UTF-8 bytes", wide, Outcome::invalid},
      {"a payload of 131,072 characters", importPrefix + payload, Outcome::link, TovikLinkKind::importData, payload},
      {"a payload of 131,073 characters", importPrefix + payload + QLatin1Char('a'), Outcome::invalid},
      {"a payload over the limit in UTF-8 bytes", importPrefix + widePayload, Outcome::invalid},
      {"an oversized link of another scheme", "https://x/" + tooLong, Outcome::invalid},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace tovik
