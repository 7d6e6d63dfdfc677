// Base64 written straight into text, against Qt's own encoder: every length's padding, and bytes
// across the whole range (zero, high bits, the alphabet's last two characters).
#include <gtest/gtest.h>

#include <QByteArray>
#include <string>

#include "core/tools/base64_text.h"

namespace tovik {
namespace {

TEST(Base64Text, MatchesQtsEncoderForEveryPaddingAndByte) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>((i * 167 + 13) % 256));
  bytes += std::string("\x00\xFF\xFB\xEF\xBE", 5);  // "+" and "/" in the output, NUL in the input
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    const std::string_view piece(bytes.data(), length);
    const QByteArray expected = QByteArray(piece.data(), static_cast<qsizetype>(length)).toBase64();
    ASSERT_EQ(toBase64Text(piece), QString::fromLatin1(expected)) << "length " << length;
  }
}

}  // namespace
}  // namespace tovik
