/*
 * Serialises the lists as protobuf messages: an outer list of entries, each with its code as field
 * 1 and its blocks or rules as repeated field 2. Each inner message is first built in a string of
 * its own, because its byte length must be written in front of it.
 */
#include "geo_list_writer.h"

#include <cctype>

namespace tovik::geodata_tool {

namespace {

// Seven bits go into each byte, lowest first, with the top bit set on all but the last: 300
// becomes AC 02.
void putVarint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

// The key holds the field number above three bits of wire type. Type 2 is length-delimited, so
// field 2 gives 0x12.
void putBytes(std::string& out, int field, const std::string& bytes) {
  putVarint(out, (static_cast<std::uint64_t>(field) << 3) | 2);
  putVarint(out, bytes.size());
  out += bytes;
}

void putNumber(std::string& out, int field, std::uint64_t value) {
  putVarint(out, static_cast<std::uint64_t>(field) << 3);
  putVarint(out, value);
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string encodeIpList(const std::map<std::string, std::vector<Cidr>>& lists) {
  std::string out;
  for (const auto& [code, blocks] : lists) {
    std::string entry;
    putBytes(entry, 1, upper(code));
    for (const Cidr& block : blocks) {
      std::string cidr;
      putBytes(cidr, 1, block.address);
      putNumber(cidr, 2, static_cast<std::uint64_t>(block.prefix));
      putBytes(entry, 2, cidr);
    }
    putBytes(out, 1, entry);
  }
  return out;
}

std::string encodeDomainList(const std::map<std::string, std::vector<DomainRule>>& lists) {
  std::string out;
  for (const auto& [code, rules] : lists) {
    std::string entry;
    putBytes(entry, 1, upper(code));
    for (const DomainRule& rule : rules) {
      std::string domain;
      // An absent number field reads as zero, so keyword rules leave the kind out.
      if (rule.kind != DomainKind::keyword) putNumber(domain, 1, static_cast<std::uint64_t>(rule.kind));
      putBytes(domain, 2, rule.value);
      putBytes(entry, 2, domain);
    }
    putBytes(out, 1, entry);
  }
  return out;
}

}  // namespace tovik::geodata_tool
