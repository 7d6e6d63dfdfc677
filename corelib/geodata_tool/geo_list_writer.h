#pragma once

// Writes routing-data lists in the wire form the core library reads: a list of entries, each
// a code with its CIDR blocks (IP lists) or its domain rules (domain lists).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tovik::geodata_tool {

struct Cidr {
  std::string address;  // 4 or 16 bytes, network order
  int prefix = 0;
};

enum class DomainKind { keyword = 0, regexp = 1, domain = 2, full = 3 };

struct DomainRule {
  DomainKind kind = DomainKind::domain;
  std::string value;
};

// Entries are written in the maps' (sorted) order, codes in upper case.
std::string encodeIpList(const std::map<std::string, std::vector<Cidr>>& lists);
std::string encodeDomainList(const std::map<std::string, std::vector<DomainRule>>& lists);

}  // namespace tovik::geodata_tool
