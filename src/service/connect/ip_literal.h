#pragma once

// Parsing of literal IP addresses. IPv4 is accepted only as four decimal bytes without
// leading zeros (the form the operating systems' strict parsers accept); IPv6 as a plain
// literal without brackets or a zone.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tovik {

struct IpLiteral {
  bool ipv6 = false;
  std::array<std::uint8_t, 16> bytes{};  // IPv4 uses the first four

  int bitLength() const { return ipv6 ? 128 : 32; }
  int byteLength() const { return ipv6 ? 16 : 4; }
  bool isLoopback() const;

  static std::optional<IpLiteral> parse(std::string_view text);
  static std::optional<IpLiteral> parseIpv4(std::string_view text);
  static std::optional<IpLiteral> parseIpv6(std::string_view text);
};

}  // namespace tovik
