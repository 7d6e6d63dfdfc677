#include "pages/shared/widgets/utf8_offsets.h"

#include <algorithm>

namespace tovik {

// Encodes the text itself (a lone surrogate becomes U+FFFD), so the two tables and the bytes
// always agree.
Utf8Offsets::Utf8Offsets(const QString& text) {
  utf8_.reserve(text.size());
  utf8AtUtf16_.assign(std::size_t(text.size()) + 1, 0);
  utf16AtUtf8_.reserve(std::size_t(text.size()) + 1);
  qsizetype i = 0;
  while (i < text.size()) {
    const char16_t unit = text.at(i).unicode();
    const bool pair =
        QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode());
    char32_t code = pair ? QChar::surrogateToUcs4(unit, text.at(i + 1).unicode()) : unit;
    if (!pair && QChar::isSurrogate(unit)) code = 0xFFFD;
    const qsizetype start = utf8_.size();
    if (code < 0x80) {
      utf8_.append(char(code));
    } else if (code < 0x800) {
      utf8_.append(char(0xC0 | (code >> 6)));
      utf8_.append(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      utf8_.append(char(0xE0 | (code >> 12)));
      utf8_.append(char(0x80 | ((code >> 6) & 0x3F)));
      utf8_.append(char(0x80 | (code & 0x3F)));
    } else {
      utf8_.append(char(0xF0 | (code >> 18)));
      utf8_.append(char(0x80 | ((code >> 12) & 0x3F)));
      utf8_.append(char(0x80 | ((code >> 6) & 0x3F)));
      utf8_.append(char(0x80 | (code & 0x3F)));
    }
    const qsizetype units = pair ? 2 : 1;
    for (qsizetype u = 0; u < units; ++u) utf8AtUtf16_[std::size_t(i + u)] = start;
    for (qsizetype b = start; b < utf8_.size(); ++b) utf16AtUtf8_.push_back(i);
    i += units;
  }
  utf8AtUtf16_[std::size_t(text.size())] = utf8_.size();
  utf16AtUtf8_.push_back(text.size());
}

qsizetype Utf8Offsets::toUtf8(qsizetype utf16) const {
  return utf8AtUtf16_[std::size_t(std::clamp<qsizetype>(utf16, 0, qsizetype(utf8AtUtf16_.size()) - 1))];
}

qsizetype Utf8Offsets::toUtf16(qsizetype utf8) const {
  return utf16AtUtf8_[std::size_t(std::clamp<qsizetype>(utf8, 0, qsizetype(utf16AtUtf8_.size()) - 1))];
}

}  // namespace tovik
