// The rules that accept a provider's branding (colour profile, logo reference, logo bytes) and
// the user information header with its derived values.
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "core/db/subscription_row.h"
#include "service/servers/branding/subscription_brand.h"
#include "service/servers/subscription/subscription_user_info.h"

namespace tovik {
namespace {

// Builds bytes that begin with the eight-byte PNG signature and are filled up to the given size
// with 'x'. std::max keeps the filler count from going negative, so a size below eight still
// yields the whole signature: png(4) returns 8 bytes, png(64) returns 8 + 56.
QByteArray png(qsizetype size = 16) {
  QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
  bytes.append(QByteArray(std::max<qsizetype>(size - 8, 0), 'x'));
  return bytes;
}

// The type is just the label inside the URI and is not checked against the bytes here, so a png
// label can be put on other content.
QString dataUri(const QByteArray& bytes, const char* type = "png") {
  return QStringLiteral("data:image/%1;base64,").arg(QLatin1String(type)) + QString::fromLatin1(bytes.toBase64());
}

TEST(BrandRules, ColourProfilesAreStoredInCanonicalForm) {
  struct Case {
    QString text;
    // Empty when no usable entry is left, or when the text is not a JSON object to begin with.
    std::optional<QString> expected;
  };
  // In the first case " #00ff7f " is trimmed, upper-cased and given the alpha FF, while
  // "#00ff7f80" keeps its own alpha. The five-digit colour and the unknown key are dropped without
  // spoiling the rest, and the output does not follow the input order: buttonColor comes before
  // buttonTextColor. Bad elements of backgroundColors are dropped singly. A three-digit "#fff" is
  // not expanded, so a profile with nothing else is refused.
  const std::vector<Case> cases = {
      {QStringLiteral("{\"buttonTextColor\":\"#00ff7f80\",\"buttonColor\":\" #00ff7f \",\"unknown\":\"#000000\","
                      "\"powerIconColor\":\"#12345\",\"backgroundGradientColorIntensity\":1,"
                      "\"backgroundGradientRotationAngle\":45.5}"),
       QStringLiteral("{\"buttonColor\":\"#00FF7FFF\",\"buttonTextColor\":\"#00FF7F80\","
                      "\"backgroundGradientRotationAngle\":45.5,\"backgroundGradientColorIntensity\":1}")},
      {QStringLiteral("{\"backgroundColors\":[\"#000000\",\"red\",7]}"),
       QStringLiteral("{\"backgroundColors\":[\"#000000FF\"]}")},
      {QStringLiteral("{\"unknown\":\"#000000\"}"), std::nullopt},
      {QStringLiteral("{\"buttonColor\":\"#fff\"}"), std::nullopt},
      {QStringLiteral("[\"#000000\"]"), std::nullopt},
      {QStringLiteral("not json"), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SubscriptionBrand::parseColorProfile(c.text), c.expected) << c.text.toStdString();
  EXPECT_EQ(SubscriptionBrand::parseColorProfile(std::nullopt), std::nullopt);

  // Valid, but over 16,384 bytes of UTF-8 once trimmed.
  const QString head = QStringLiteral("{\"buttonColor\":\"#000000\",\"pad\":\"");
  const QString tail = QStringLiteral("\"}");
  // The text is plain ASCII, so characters and UTF-8 bytes count the same and the filler brings it
  // to exactly 16384. The four outer blanks would make 16388, yet it passes, because the length is
  // taken after trimming.
  const QString exact = head + QString(16384 - head.size() - tail.size(), u'x') + tail;
  EXPECT_TRUE(SubscriptionBrand::parseColorProfile(QStringLiteral("  ") + exact + QStringLiteral("  ")));
  const QString over = head + QString(16385 - head.size() - tail.size(), u'x') + tail;
  EXPECT_FALSE(SubscriptionBrand::parseColorProfile(over));
}

TEST(BrandRules, LogoReferencesAndBytes) {
  struct Case {
    QString text;
    bool accepted;
  };
  // The line break lands inside the base64 part, 20 characters in, as folded text would have it.
  // Both the reference check and the decoder have to cope with it.
  const QString lineBroken = QStringLiteral("data:image/png;base64,") +
                             QString::fromLatin1(png(64).toBase64()).insert(20, QStringLiteral("\r\n"));
  const std::vector<Case> references = {
      {dataUri(png()), true},
      {lineBroken, true},
      {QStringLiteral("data:image/svg+xml;base64,PHN2Zz4="), false},
      {QStringLiteral("https://cdn.example/logo.png"), true},
      {QStringLiteral("http://cdn.example/logo.png"), false},
      {QStringLiteral("https://cdn.example/") + QString(2049 - 20, u'a'), false},
      {QStringLiteral("https://cdn.example/") + QString(2048 - 20, u'a'), true},
      {QStringLiteral("   "), false},
  };
  for (const auto& c : references) {
    EXPECT_EQ(SubscriptionBrand::parseProfileLogo(c.text).has_value(), c.accepted) << c.text.left(40).toStdString();
  }

  EXPECT_EQ(SubscriptionBrand::decodeLogo(lineBroken), png(64));
  // The limit of 524288 applies to the decoded image, not to the base64 text, which is about a
  // third longer. One byte more is refused.
  EXPECT_TRUE(SubscriptionBrand::decodeLogo(dataUri(png(524288))));
  EXPECT_FALSE(SubscriptionBrand::decodeLogo(dataUri(png(524289))));
  // The label says png, but the decoded bytes carry no image signature, so the label alone does
  // not get them accepted.
  EXPECT_FALSE(SubscriptionBrand::decodeLogo(dataUri(QByteArray("plain text bytes"))));

  struct Sniff {
    QByteArray bytes;
    bool image;
  };
  // A short signature is enough: "GIF8" passes with four bytes and JPEG with three. RIFF is a
  // container shared with other formats, so the tag at offset 8 decides between WEBP and WAVE. The
  // explicit lengths are needed because a plain C string would end at the first zero byte.
  const std::vector<Sniff> sniffs = {
      {png(4), true},
      {QByteArray("GIF8"), true},
      {QByteArray("GIF"), false},
      {QByteArray("\xFF\xD8\xFF", 3), true},
      {QByteArray("\xFF\xD8", 2), false},
      {QByteArray("RIFF\0\0\0\0WEBP", 12), true},
      {QByteArray("RIFF\0\0\0\0WAVE", 12), false},
      {QByteArray(), false},
  };
  for (const auto& s : sniffs)
    EXPECT_EQ(SubscriptionBrand::sniffImage(s.bytes), s.image) << s.bytes.toHex().toStdString();
}

TEST(BrandRules, LogoColumnHashesDataUris) {
  const QString uri = dataUri(png());
  // The hash covers the text of the URI, not the decoded image, so two spellings of the same image
  // give different column values. Sixteen hex digits, the first 8 of the 32 digest bytes, are
  // kept. A web address passes through unchanged.
  const QString digest =
      QString::fromLatin1(QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Sha256).toHex());
  EXPECT_EQ(SubscriptionBrand::logoColumn(uri), QStringLiteral("data:") + digest.left(16));
  EXPECT_EQ(SubscriptionBrand::logoColumn(QStringLiteral("https://cdn.example/l.png")),
            QStringLiteral("https://cdn.example/l.png"));
  EXPECT_EQ(SubscriptionBrand::logoColumn(std::nullopt), std::nullopt);
}

TEST(UserInfo, ParsesTheHeaderAndDerivesRemainingTraffic) {
  const QDateTime at = QDateTime::currentDateTime();
  struct Case {
    const char* header;
    std::optional<std::int64_t> upload, download, total, expire, remaining;
    bool exhausted;
  };
  const std::optional<std::int64_t> none;
  // Remaining is total - upload - download, 1000 - 100 - 200 = 700 in the first case, and stops at
  // 0 when usage is 12 of 10. It stays empty when a figure is missing, when total is 0, or when
  // the sum of upload and download would overflow 64 bits; such rows do not count as exhausted
  // either. A key sent twice loses both values instead of the first or last one winning.
  const std::vector<Case> cases = {
      {"upload=100; download=200; total=1000; expire=1700000000", 100, 200, 1000, 1700000000, 700, false},
      {"UPLOAD=1, Download=2,total=10", 1, 2, 10, none, 7, false},
      {"upload=1; upload=2; total=10; download=3", none, 3, 10, none, none, false},
      {"upload=5; download=5; total=0", 5, 5, 0, none, none, false},
      {"upload=6; download=6; total=10", 6, 6, 10, none, 0, true},
      {"total=10; expire=253402300800", none, none, 10, none, none, false},
      {"total=10; expire=253402300799", none, none, 10, 253402300799, none, false},
      {"upload=+1; download=-1; total=1.5; expire=", none, none, none, none, none, false},  // all dropped: see below
      {"upload=9223372036854775807; download=1; total=5", 9223372036854775807LL, 1, 5, none, none, false},
  };
  for (const auto& c : cases) {
    const auto info = SubscriptionUserInfo::parse(QString::fromLatin1(c.header), at);
    // With no figure left the parser returns nothing at all, so this case has to leave the loop
    // body before the result is dereferenced.
    if (!c.upload && !c.download && !c.total && !c.expire) {
      EXPECT_FALSE(info) << c.header;
      continue;
    }
    ASSERT_TRUE(info) << c.header;
    EXPECT_EQ(info->upload, c.upload) << c.header;
    EXPECT_EQ(info->download, c.download) << c.header;
    EXPECT_EQ(info->total, c.total) << c.header;
    EXPECT_EQ(info->expire, c.expire) << c.header;
    EXPECT_EQ(info->remainingBytes(), c.remaining) << c.header;
    EXPECT_EQ(info->exhausted(), c.exhausted) << c.header;
    EXPECT_EQ(info->updatedAt, at);
  }
  EXPECT_FALSE(SubscriptionUserInfo::parse(QStringLiteral("foo=1; bar=2"), at));
  EXPECT_FALSE(SubscriptionUserInfo::parse(QString(), at));
  EXPECT_FALSE(SubscriptionUserInfo::parse(std::nullopt, at));
}

TEST(UserInfo, ExpiryAndStoredRows) {
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
  SubscriptionUserInfo info;
  // Zero means no expiry date, not the start of the epoch; read as a time it would make the
  // subscription expired at once.
  info.expire = 0;
  EXPECT_FALSE(info.expiresAt());
  EXPECT_FALSE(info.isExpired(now));
  // The boundary belongs to the expired side: at second 1000 an expiry of 1000 has passed, while
  // 1001 has not.
  info.expire = 1000;
  EXPECT_EQ(info.expiresAt(), now);
  EXPECT_TRUE(info.isExpired(now));
  info.expire = 1001;
  EXPECT_FALSE(info.isExpired(now));

  SubscriptionData row;
  row.uploadBytes = 1;
  row.totalBytes = 5;
  EXPECT_FALSE(SubscriptionUserInfo::fromSubscription(row));  // no update time: no information
  row.userInfoUpdatedAt = now;
  const auto stored = SubscriptionUserInfo::fromSubscription(row);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->upload, 1);
  EXPECT_EQ(stored->total, 5);
  EXPECT_EQ(stored->updatedAt, now);
}

}  // namespace
}  // namespace tovik
