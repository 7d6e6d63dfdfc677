#include "base64.h"

#include <gtest/gtest.h>

#include <random>

namespace tovik::corelib {
namespace {

// Every length crosses the decoder's eight-, four- and one-symbol steps at a different place;
// white space anywhere sends it to the slow step and back.
TEST(Base64, DecodesWhatWasEncodedInEitherAlphabetWithOrWithoutPaddingOrBlanks) {
  std::mt19937 random(7);
  for (std::size_t length = 0; length <= 64; ++length) {
    std::string bytes(length, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    for (const std::string& text : {encodeBase64(bytes, true), encodeBase64(bytes, false), encodeBase64Url(bytes)}) {
      SCOPED_TRACE(text);
      EXPECT_EQ(decodeBase64(text), bytes);
      std::string spaced = text;
      for (std::size_t at = spaced.size(); at > 0; at -= std::min<std::size_t>(at, 1 + random() % 11)) {
        spaced.insert(at, random() % 2 ? "\r\n" : " ");
      }
      EXPECT_EQ(decodeBase64(spaced, true), bytes);
      if (spaced != text) EXPECT_FALSE(decodeBase64(spaced, false).has_value());
    }
  }
}

TEST(Base64, RejectsAnyByteOutsideTheAlphabetWhereverItStands) {
  const std::string text = encodeBase64(std::string(60, 'x'));
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (const char bad : {'!', '\0', '.', '\xC3'}) {
      std::string broken = text;
      broken[at] = bad;
      EXPECT_FALSE(decodeBase64(broken, true).has_value()) << at << " " << static_cast<int>(bad);
    }
  }
  // Data after padding, a lone last symbol, bits left over that are not zero, too much padding.
  for (const char* wrong : {"QQ==QQ==", "QUJDR", "QR==", "QUJ=", "QQ===", "QUJDRA==RA=="}) {
    EXPECT_FALSE(decodeBase64(wrong, true).has_value()) << wrong;
  }
  EXPECT_EQ(decodeBase64("QUJDRA", true), "ABCD");
}

}  // namespace
}  // namespace tovik::corelib
