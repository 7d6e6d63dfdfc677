/*
 * Holds the DNS settings as plain values whose optional members tell an unset key from one set to
 * false, empty or zero. XrayDns owns its list of XrayDnsServer values. Equality compares member by
 * member, so an unset flag differs from a false one.
 */
#pragma once

// The "dns" and "fakedns" sections of an Xray configuration.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/tools/json.h"

namespace tovik {

// fromJson fills this by position, so moving or inserting a member means changing the initializer
// there as well.
struct XrayDnsServer {
  std::optional<std::string> address;
  std::optional<std::vector<std::string>> domains;
  std::optional<bool> skipFallback;
  std::optional<std::string> queryStrategy;
  std::optional<std::string> tag;
  std::optional<bool> finalQuery;

  Json toJson() const;
  static XrayDnsServer fromJson(const Json& json);
  bool operator==(const XrayDnsServer&) const = default;
};

struct XrayDns {
  // List order counts in comparison: the same servers in another order make two unequal sections.
  std::optional<std::vector<XrayDnsServer>> servers;
  std::optional<bool> disableCache;
  std::optional<bool> disableFallback;
  std::optional<bool> disableFallbackIfMatch;

  Json toJson() const;
  static XrayDns fromJson(const Json& json);
  bool operator==(const XrayDns&) const = default;
};

struct XrayFakeDns {
  std::optional<std::string> ipPool;
  std::optional<std::int64_t> poolSize;  // any number is read, its fraction dropped

  Json toJson() const;
  static XrayFakeDns fromJson(const Json& json);
  bool operator==(const XrayFakeDns&) const = default;
};

}  // namespace tovik
