#pragma once

// Readers of the build-time sources of the default routing data: the country range files of
// the system's geoip database (IPv4 as decimal numbers, IPv6 as addresses) and our own text
// lists ("[code]" sections with one CIDR block or domain rule per line).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "geo_list_writer.h"

namespace tovik::geodata_tool {

// Adds the ranges of a "low,high,CC" file to `lists` as CIDR blocks, by lower-case country
// code; unknown countries ("??") are left out. Throws std::runtime_error naming the line.
void readRangeFile(const std::string& path, bool ipv6, std::map<std::string, std::vector<Cidr>>& lists);

// The smallest list of CIDR blocks covering [low, high] of an address of `bytes` bytes.
std::vector<Cidr> rangeToCidrs(unsigned __int128 low, unsigned __int128 high, int bytes);

// "[code]" sections of "a.b.c.d/n" or IPv6 "x::/n" lines.
void readCidrText(const std::string& path, std::map<std::string, std::vector<Cidr>>& lists);

// "[code]" sections of "domain:", "full:", "keyword:" or "regexp:" rules; a bare line is a
// domain rule.
std::map<std::string, std::vector<DomainRule>> readDomainText(const std::string& path);

// The Unix time of a "# Generated: <RFC 1123 date>" header line, or of the file's last change
// when it has none.
std::int64_t sourceTime(const std::string& path);

}  // namespace tovik::geodata_tool
