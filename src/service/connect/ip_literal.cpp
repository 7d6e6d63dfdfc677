#include "service/connect/ip_literal.h"

#include <QHostAddress>

#include "service/connect/text_tools.h"

namespace tovik {

bool IpLiteral::isLoopback() const {
  if (!ipv6) return bytes[0] == 127;
  const auto zeroUpTo = [this](int end) {
    for (int i = 0; i < end; ++i) {
      if (bytes[i] != 0) return false;
    }
    return true;
  };
  // An IPv4-mapped loopback address is loopback too.
  if (zeroUpTo(10) && bytes[10] == 0xff && bytes[11] == 0xff) return bytes[12] == 127;
  return zeroUpTo(15) && bytes[15] == 1;
}

std::optional<IpLiteral> IpLiteral::parseIpv4(std::string_view text) {
  IpLiteral result;
  int part = 0;
  std::size_t i = 0;
  while (true) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    const std::size_t start = i;
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + (text[i] - '0');
      if (value > 255) return std::nullopt;
      ++i;
    }
    if (i - start > 1 && text[start] == '0') return std::nullopt;
    result.bytes[part++] = static_cast<std::uint8_t>(value);
    if (part == 4) break;
    if (i >= text.size() || text[i] != '.') return std::nullopt;
    ++i;
  }
  if (i != text.size()) return std::nullopt;
  return result;
}

std::optional<IpLiteral> IpLiteral::parseIpv6(std::string_view text) {
  if (text.find(':') == std::string_view::npos) return std::nullopt;
  for (const char c : text) {
    const bool allowed =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
    if (!allowed) return std::nullopt;
  }
  QHostAddress address;
  if (!address.setAddress(connect_text::toQString(text)) || address.protocol() != QAbstractSocket::IPv6Protocol) {
    return std::nullopt;
  }
  // An embedded IPv4 tail must itself be strict.
  const auto lastColon = text.rfind(':');
  const auto tail = text.substr(lastColon + 1);
  if (tail.find('.') != std::string_view::npos && !parseIpv4(tail)) return std::nullopt;
  IpLiteral result;
  result.ipv6 = true;
  const Q_IPV6ADDR raw = address.toIPv6Address();
  for (int i = 0; i < 16; ++i) result.bytes[i] = raw[i];
  return result;
}

std::optional<IpLiteral> IpLiteral::parse(std::string_view text) {
  if (auto v4 = parseIpv4(text)) return v4;
  return parseIpv6(text);
}

}  // namespace tovik
