#include <gtest/gtest.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <optional>
#include <string>

#include "service/shared/share/share_text.h"

namespace tovik {
namespace {

using share_text::decodeBase64Flexible;

TEST(ShareTextBase64Test, DecodesEitherAlphabetWithOrWithoutPadding) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", std::string()},
      {"====", std::string()},
      {"QQ==", std::string("A")},
      {"QQ", std::string("A")},
      {"QUI=", std::string("AB")},
      {"QUI", std::string("AB")},
      {"QUJD", std::string("ABC")},
      {"QUJDRA", std::string("ABCD")},
      {"QUJDRA=====", std::string("ABCD")},  // any run of padding at the end
      {"-_-_", std::string("\xfb\xff\xbf", 3)},
      {"+/+/", std::string("\xfb\xff\xbf", 3)},
      {"-/+_", std::string("\xfb\xff\xbf", 3)},  // the two alphabets mixed
      {"AAAA", std::string("\0\0\0", 3)},
      {"QR", std::string("A")},  // the bits of a short last group that make no byte are dropped
      {"Q", std::nullopt},       // one character over whole groups is no byte at all
      {"QUJDR", std::nullopt},
      {"QQ=A", std::nullopt},    // padding inside the text
      {"QQ=\n", std::nullopt},
      {" QUJD", std::nullopt},
      {"QU JD", std::nullopt},
      {"QUJ.", std::nullopt},
      {"QUJ\xc3\xa9", std::nullopt},
      {std::string("QU\0D", 4), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeBase64Flexible(c.text), c.bytes) << c.text;
  }
}

// Random bytes of every length up to a few groups, encoded as other programs write them, decode
// to themselves: a fault in the bit bookkeeping shows at one of the three group ends.
TEST(ShareTextBase64Test, DecodesWhatEncodersWriteBackToTheBytes) {
  QRandomGenerator random(20261217);
  for (int length = 0; length < 64; ++length) {
    QByteArray bytes(length, Qt::Uninitialized);
    for (char& byte : bytes) byte = static_cast<char>(random.bounded(256));
    const std::string expected = bytes.toStdString();
    for (const QByteArray::Base64Options options :
         {QByteArray::Base64Options(QByteArray::Base64Encoding), QByteArray::Base64Options(QByteArray::Base64UrlEncoding),
          QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals,
          QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals}) {
      const std::string text = bytes.toBase64(options).toStdString();
      EXPECT_EQ(decodeBase64Flexible(text), expected) << text;
    }
  }
}

}  // namespace
}  // namespace tovik
