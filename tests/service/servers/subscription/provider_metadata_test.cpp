// Provider metadata: every normaliser's edge table, the "#" body lines and the merge order.
#include <gtest/gtest.h>

#include <QByteArray>
#include <vector>

#include "service/servers/subscription/subscription_meta.h"
#include "service/servers/subscription/subscription_meta_values.h"

namespace tovik {
namespace {

namespace V = SubscriptionMetaValues;

// The options choose the alphabet and the padding, so the same text can be sent in the standard
// and in the URL form.
QString b64(const QByteArray& bytes, QByteArray::Base64Options options = QByteArray::Base64Encoding) {
  return QStringLiteral("base64:") + QString::fromLatin1(bytes.toBase64(options));
}

// Parses a single header with a single value. The result is empty when that value is refused, so a
// caller may use -> only where the value is meant to be accepted.
std::optional<SubscriptionMeta> one(const char* key, const QString& value) {
  return SubscriptionMeta::parse({{QString::fromLatin1(key), {value}}});
}

TEST(ProviderMetadata, DecodesPlainAndBase64Values) {
  const QByteArray title = QStringLiteral("Ünïcode ✓ title").toUtf8();
  struct Case {
    QString value;
    std::optional<QString> expected;
  };
  // Blanks are trimmed, and a value that is blank before or after decoding counts as absent. The
  // URL alphabet without padding is read like standard base64. Once the "base64:" prefix is there,
  // a failure to decode gives nothing; the raw text is not used in its place.
  const std::vector<Case> cases = {
      {QStringLiteral("  plain  "), QStringLiteral("plain")},
      {QStringLiteral("   "), std::nullopt},
      {b64(title), QStringLiteral("Ünïcode ✓ title")},
      {b64(title, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals), QStringLiteral("Ünïcode ✓ title")},
      {b64(QByteArray("\xff\xfe\xfd", 3)), std::nullopt},  // not UTF-8
      {b64("   "), std::nullopt},
      {QStringLiteral("base64:!!!"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(V::decode(c.value), c.expected) << c.value.toStdString();
}

TEST(ProviderMetadata, AnnouncementsAreCutAtCodePoints) {
  QString long5000;
  // The text has 5000 code points but 7500 UTF-16 units. The cut at 4096 code points keeps all
  // 2500 emoji and 1596 letters, so it ends in "a". Cutting at 4096 units would keep 2048 emoji
  // and no letter, which the last check would catch.
  for (int i = 0; i < 2500; ++i) long5000 += QStringLiteral("😀");  // 2 UTF-16 units, 1 code point each
  for (int i = 0; i < 2500; ++i) long5000 += u'a';
  const auto text = V::text(long5000);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->toUcs4().size(), 4096);
  EXPECT_TRUE(text->endsWith(QStringLiteral("a")));
}

TEST(ProviderMetadata, LinkRules) {
  struct Case {
    QString value;
    bool telegramAndMail;
    bool accepted;
  };
  const QString local65(65, u'a');
  const std::vector<Case> cases = {
      {QStringLiteral("https://provider.example/help"), false, true},
      {QStringLiteral("http://provider.example:8080/"), false, true},
      {QStringLiteral("https://user@provider.example/"), false, false},
      {QStringLiteral("https://provider.example:0/"), false, false},
      {QStringLiteral("https://provider.example/a b"), false, false},
      {QStringLiteral("https://provider.example/") + QString(2049 - 25, u'a'), false, false},
      {QStringLiteral("tg://resolve?domain=provider"), true, true},
      {QStringLiteral("tg:"), true, false},
      {QStringLiteral("tg://resolve?domain=provider"), false, false},
      {QStringLiteral("mailto:help@provider.example"), true, true},
      {QStringLiteral("mailto:") + local65 + QStringLiteral("@provider.example"), true, false},
      {QStringLiteral("mailto:a..b@provider.example"), true, false},
      {QStringLiteral("mailto:help@localhost"), true, false},
      {QStringLiteral("mailto:help@example.xn--p1ai"), true, true},
      {QStringLiteral("mailto:help@example.xn--"), true, false},
      {QStringLiteral("ftp://provider.example/"), true, false},
  };
  for (const auto& c : cases) {
    // One flag fills both scheme arguments, so tg and mailto links are switched on or off
    // together. The same tg link appears in the table under both settings.
    EXPECT_EQ(V::providerUrl(c.value, c.telegramAndMail, c.telegramAndMail).has_value(), c.accepted)
        << c.value.left(60).toStdString();
  }
  const QString exactly2048 = QStringLiteral("https://provider.example/") + QString(2048 - 25, u'a');
  EXPECT_TRUE(V::providerUrl(exactly2048, false, false));
}

TEST(ProviderMetadata, IntervalsDomainsAndFlags) {
  // Whole hours from 1 to 720 are accepted. Values outside are refused instead of being pulled to
  // the nearest bound, so 721 gives nothing and not 720.
  const std::vector<std::pair<QString, std::optional<std::int64_t>>> intervals = {
      {QStringLiteral(" 24 "), 24}, {QStringLiteral("0"), std::nullopt},   {QStringLiteral("721"), std::nullopt},
      {QStringLiteral("720"), 720}, {QStringLiteral("1.5"), std::nullopt}, {QStringLiteral("x"), std::nullopt}};
  for (const auto& [value, expected] : intervals) EXPECT_EQ(V::interval(value), expected) << value.toStdString();

  // A bare DNS name with at least one dot is wanted. An IPv4 address, a port or a scheme makes the
  // value invalid, and no part of it is salvaged.
  const std::vector<std::pair<QString, bool>> domains = {{QStringLiteral("new.example.com"), true},
                                                         {QStringLiteral("1.2.3.4"), false},
                                                         {QStringLiteral("localhost"), false},
                                                         {QStringLiteral("example.com:443"), false},
                                                         {QStringLiteral("https://example.com"), false}};
  for (const auto& [value, accepted] : domains)
    EXPECT_EQ(V::domain(value).has_value(), accepted) << value.toStdString();

  // The sense is inverted: a false "subscriptions-collapse" sets collapseLocked. The value is
  // trimmed and compared without regard to case, and "0" works like "false".
  EXPECT_TRUE(one("subscriptions-collapse", QStringLiteral(" FALSE "))->collapseLocked);
  EXPECT_TRUE(one("subscriptions-collapse", QStringLiteral("0"))->collapseLocked);
  EXPECT_FALSE(one("subscriptions-collapse", QStringLiteral("true")));  // nothing else was sent
  EXPECT_TRUE(one("notification-subs-expire", QStringLiteral("1"))->notifyExpire);
  // The refused value was the sole header, so the whole result is empty. A new address must also
  // be https, unlike the support links above, where http is allowed.
  EXPECT_FALSE(one("new-domain", QStringLiteral("10.0.0.1")));
  EXPECT_FALSE(one("new-url", QStringLiteral("http://plain.example/sub")));
}

TEST(ProviderMetadata, ContentDispositionTitles) {
  struct Case {
    QString value;
    std::optional<QString> expected;
  };
  // The extended filename* wins over filename, whatever their order, and falls back to it when the
  // percent encoding is broken. In it "+" stays a plus sign and is not turned into a space.
  // Directories and the extension are cut off: after unescaping, the fourth case reads
  // C:\dir\name.txt and gives "name". A name made of dots leaves no title.
  const std::vector<Case> cases = {
      {QStringLiteral("attachment; filename=\"My Provider.yaml\""), QStringLiteral("My Provider")},
      {QStringLiteral("attachment; filename=plain.txt; filename*=UTF-8''%E4%B8%AD%E6%96%87+VPN.conf"),
       QStringLiteral("中文+VPN")},
      {QStringLiteral("attachment; filename*=utf-8'en'bad%ZZ; filename=fallback"), QStringLiteral("fallback")},
      {QStringLiteral("attachment; filename=\"C:\\\\dir\\\\name.txt\""), QStringLiteral("name")},
      {QStringLiteral("attachment; filename=\"quo\\\"te\""), QStringLiteral("quo\"te")},
      {QStringLiteral("attachment; filename=.."), std::nullopt},
      {QStringLiteral("attachment"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(V::filenameTitle(c.value), c.expected) << c.value.toStdString();
  // Several header values are joined with ";".
  const auto meta = SubscriptionMeta::parse(
      {{QStringLiteral("content-disposition"), {QStringLiteral("attachment"), QStringLiteral("filename=Joined.yml")}}});
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->filenameTitle, QStringLiteral("Joined"));
}

TEST(ProviderMetadata, BodyLinesComeFirstAndHeadersWin) {
  // The three kinds of line break are mixed on purpose of coverage: "\r\n", "\n", and a lone "\r"
  // that separates the interval from the share link. If the lone "\r" were not a break, the
  // interval would run into the link and fail to parse.
  const QString body = QStringLiteral(
      "\r\n#profile-title: Body title\r\n# announce : hello\n#profile-update-interval: 12\r"
      "vless://id@host:443#node\n#support-url: https://late.example/\n");
  const auto fromBody = SubscriptionMeta::parseBody(body);
  ASSERT_TRUE(fromBody);
  EXPECT_EQ(fromBody->profileTitle, QStringLiteral("Body title"));
  EXPECT_EQ(fromBody->announce, QStringLiteral("hello"));
  EXPECT_EQ(fromBody->updateIntervalHours, 12);
  EXPECT_FALSE(fromBody->supportUrl);  // after the first share link: not metadata
  // The link on the first line closes the metadata part at once, and the "#" lines after it are
  // ignored.
  EXPECT_FALSE(SubscriptionMeta::parseBody(QStringLiteral("vless://id@host:443\n#profile-title: X")));
  // Only the first fifty lines are read, empty ones counted; "\r\n" is one line break.
  EXPECT_TRUE(SubscriptionMeta::parseBody(QString(49, u'\n') + QStringLiteral("#profile-title: X")));
  EXPECT_FALSE(
      SubscriptionMeta::parseBody(QString(26, u'\r') + QString(25, u'\n') + QStringLiteral("#profile-title: X")));
  EXPECT_TRUE(SubscriptionMeta::parseBody(QStringLiteral("\r\n").repeated(49) + QStringLiteral("#profile-title: X")));
  // Blanks before "#" are passed over; any other first character ends the meta lines.
  EXPECT_TRUE(SubscriptionMeta::parseBody(QStringLiteral(" \t #profile-title: X\n")));
  EXPECT_FALSE(SubscriptionMeta::parseBody(QStringLiteral(" x#profile-title: X\n")));

  HttpHeaderMap headers;
  headers.add(QStringLiteral("Profile-Title"), QStringLiteral("Header title"));
  headers.add(QStringLiteral("color-profile"), QStringLiteral("ResetColors"));
  const auto fromHeaders = SubscriptionMeta::parseHeaders(headers);
  const auto bodyWithColors = SubscriptionMeta::parseBody(
      QStringLiteral("#color-profile: {\"buttonColor\":\"#00ff7f\"}\n#notification-subs-expire: true\n") + body);
  // Makes sure the body really supplied a colour profile; otherwise its absence after the merge
  // would prove nothing.
  ASSERT_TRUE(bodyWithColors && bodyWithColors->colorProfile);

  // The first argument takes precedence field by field: the title comes from the headers, while
  // the announcement and the expiry flag, which they lack, are filled in from the body.
  const auto merged = SubscriptionMeta::merge(fromHeaders, bodyWithColors);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->profileTitle, QStringLiteral("Header title"));
  EXPECT_EQ(merged->announce, QStringLiteral("hello"));
  EXPECT_TRUE(merged->notifyExpire);
  EXPECT_TRUE(merged->resetColors);
  EXPECT_FALSE(merged->colorProfile);  // the header's reset clears the body's profile

  // A body-only title is used when no header sends one.
  EXPECT_EQ(SubscriptionMeta::merge(std::nullopt, fromBody)->profileTitle, QStringLiteral("Body title"));
  // Two absent inputs give an absent result, not an empty metadata object.
  EXPECT_EQ(SubscriptionMeta::merge(std::nullopt, std::nullopt), std::nullopt);
}

// The body as received reads the same metadata as its text, whatever comes before the first
// link: wide spaces, line breaks of every kind, bytes that are not UTF-8, the fifty-line limit.
TEST(ProviderMetadata, BodyBytesReadAsTheirText) {
  const QByteArray link = QByteArrayLiteral("vless://id@host:443#node\n");
  // The position in this list matters, because the check after the loop picks the third entry by
  // index. Add new bodies at the end.
  const std::vector<QByteArray> bodies = {
      QByteArrayLiteral("#profile-title: Body title\r\n# announce : hello\n#profile-update-interval: 12\r") + link +
          QByteArrayLiteral("#support-url: https://late.example/\n"),
      QByteArray("#profile-title: \xD8\xB3\xD8\xB1\xD9\x88\xD8\xB1 \xF0\x9F\x9A\x80\n") + link,
      // A no-break space and an ideographic space are blanks before "#" in the text form.
      QByteArray("\xC2\xA0#profile-title: A\n\xE3\x80\x80#announce: B\n") + link,
      QByteArray("#profile-title: \xFF\xFE bad\n") + link,
      QByteArray("\xFF#profile-title: X\n"),
      QByteArray(49, '\n') + QByteArrayLiteral("#profile-title: X"),
      QByteArray(26, '\r') + QByteArray(25, '\n') + QByteArrayLiteral("#profile-title: X"),
      QByteArrayLiteral("\r\n").repeated(49) + QByteArrayLiteral("#profile-title: X\r"),
      QByteArrayLiteral(" \t\v\f#profile-title: X\n") + link,
      QByteArrayLiteral(" x#profile-title: X\n"),
      QByteArrayLiteral("#profile-title: X"),
      QByteArray(),
      QByteArrayLiteral("dmxlc3M6Ly9pZEBob3N0OjQ0MyNub2Rl\n#profile-title: X\n"),
  };
  for (const QByteArray& body : bodies) {
    // The text form serves as the reference for the byte form. fromUtf8 turns invalid bytes into
    // replacement characters, so the byte parser has to arrive at the same characters in a title
    // and must also agree on where the metadata ends.
    EXPECT_EQ(SubscriptionMeta::parseBody(QByteArrayView(body)), SubscriptionMeta::parseBody(QString::fromUtf8(body)))
        << body.toPercentEncoding().toStdString();
  }
  // The wide spaces really open meta lines: both titles are read.
  const auto spaced = SubscriptionMeta::parseBody(QByteArrayView(bodies[2]));
  ASSERT_TRUE(spaced);
  EXPECT_EQ(spaced->profileTitle, QStringLiteral("A"));
  EXPECT_EQ(spaced->announce, QStringLiteral("B"));
}

TEST(ProviderMetadata, MigrationAddresses) {
  SubscriptionMeta meta;
  meta.newDomain = QStringLiteral("new.example.com");
  // A new domain replaces the host and nothing else: port 8443, path, query and fragment survive,
  // so a token in the address is kept.
  EXPECT_EQ(meta.migratedUrl(QStringLiteral("https://old.example.com:8443/path/sub?token=a#frag")),
            QStringLiteral("https://new.example.com:8443/path/sub?token=a#frag"));
  meta.newUrl = QStringLiteral("https://moved.example/sub");
  // The new domain is still set at this point, so this shows that a complete new address takes
  // precedence over it.
  EXPECT_EQ(meta.migratedUrl(QStringLiteral("https://old.example.com/")), QStringLiteral("https://moved.example/sub"));
  EXPECT_EQ(SubscriptionMeta().migratedUrl(QStringLiteral("https://old.example.com/")), std::nullopt);
  // Replacing the host works on https addresses; an http address or an empty host gives no result
  // instead of a half-changed one.
  EXPECT_EQ(SubscriptionMeta::replacedHost(QStringLiteral("http://old.example.com/"), QStringLiteral("n.example")),
            std::nullopt);
  EXPECT_EQ(SubscriptionMeta::replacedHost(QStringLiteral("https://old.example.com/"), QString()), std::nullopt);
}

}  // namespace
}  // namespace tovik
