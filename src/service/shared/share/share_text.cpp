#include "service/shared/share/share_text.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <array>
#include <cctype>
#include <cstdint>

namespace tovik::share_text {

namespace {

// The value of each Base64 character of either alphabet, or -1: every legacy vmess link of a
// subscription is decoded here, so the text is read once, without copies on the way.
constexpr std::array<signed char, 256> makeShareBase64Values() {
  std::array<signed char, 256> values{};
  for (auto& value : values) value = -1;
  for (int i = 0; i < 26; ++i) {
    values['A' + i] = static_cast<signed char>(i);
    values['a' + i] = static_cast<signed char>(26 + i);
  }
  for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<signed char>(52 + i);
  values['+'] = values['-'] = 62;
  values['/'] = values['_'] = 63;
  return values;
}
constexpr std::array<signed char, 256> kShareBase64Values = makeShareBase64Values();

}  // namespace

std::optional<std::string> decodeBase64Flexible(std::string_view text) {
  // Any padding at the end is dropped; a character outside both alphabets anywhere else (a
  // padding sign inside the text too) makes it no Base64.
  std::size_t size = text.size();
  while (size > 0 && text[size - 1] == '=') --size;
  if (size % 4 == 1) return std::nullopt;
  std::string out;
  out.resize(size / 4 * 3 + (size % 4 == 0 ? 0 : size % 4 - 1));
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  char* write = out.data();
  std::uint32_t bits = 0;
  int pending = 0;  // bits in `bits` not yet written
  for (std::size_t i = 0; i < size; ++i) {
    const int value = kShareBase64Values[in[i]];
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      *write++ = static_cast<char>((bits >> pending) & 0xFF);
    }
  }
  // The bits of a last, short group that make no whole byte are dropped, unchecked.
  return out;
}

std::optional<std::string> validUtf8(std::string_view bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (decoder.hasError()) return std::nullopt;
  return std::string(bytes);
}

namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (!validUtf8(out)) return std::nullopt;
  return out;
}

std::optional<std::string> formDecode(std::string_view text) {
  std::string spaced(text);
  for (char& c : spaced) {
    if (c == '+') c = ' ';
  }
  return percentDecode(spaced);
}

std::string base64Standard(std::string_view bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

std::string base64UrlUnpadded(std::string_view bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))
      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
      .toStdString();
}

std::string trim(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && lowerAscii(text.substr(0, prefix.size())) == lowerAscii(prefix);
}

bool hasWhiteSpace(std::string_view text) {
  for (const QChar c : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))) {
    if (c.isSpace()) return true;
  }
  return false;
}

Json jsonStringList(const std::vector<std::string>& parts) {
  Json list = Json::array();
  for (const std::string& part : parts) list.push_back(part);
  return list;
}

}  // namespace tovik::share_text
