/*
 * Reads the source files of the routing data into lists of CIDR blocks or domain rules, keyed by
 * lower-case code. The address readers append to the map they are given, so country ranges and
 * extra blocks with the same code end up in one list. Addresses are numbers while ranges are split
 * and network-order bytes once stored. A malformed line throws with the file and line number;
 * blocks added before it stay in the map.
 */
#include "source_lists.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <stdexcept>

namespace tovik::geodata_tool {

namespace {

std::string trim(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  const auto end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

std::string lower(std::string text) {
  // The cast matters: tolower is undefined for a negative char other than EOF, which a byte above
  // 127 may be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::ifstream openText(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  return in;
}

[[noreturn]] void badLine(const std::string& path, int number, const std::string& why) {
  throw std::runtime_error(path + ":" + std::to_string(number) + ": " + why);
}

unsigned __int128 toNumber(const unsigned char* bytes, int size) {
  unsigned __int128 value = 0;
  for (int i = 0; i < size; ++i) value = (value << 8) | bytes[i];
  return value;
}

std::string toBytes(unsigned __int128 value, int size) {
  std::string out(static_cast<std::size_t>(size), '\0');
  for (int i = size - 1; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
  return out;
}

// The address as a number and its size in bytes (4 or 16); size 0 when it is not an address.
std::pair<unsigned __int128, int> parseAddress(const std::string& text) {
  // Sixteen bytes hold either form. inet_pton wants the whole text to be an address, so a trailing
  // /prefix gives size 0.
  unsigned char buffer[16];
  if (inet_pton(AF_INET, text.c_str(), buffer) == 1) return {toNumber(buffer, 4), 4};
  if (inet_pton(AF_INET6, text.c_str(), buffer) == 1) return {toNumber(buffer, 16), 16};
  return {0, 0};
}

}  // namespace

// Covers low to high exactly, each time taking the largest block that fits at low. For the IPv4
// numbers 1 to 6 it gives 1/32, 2/31, 4/31 and 6/32. The caller must ensure that low is not above
// high.
std::vector<Cidr> rangeToCidrs(unsigned __int128 low, unsigned __int128 high, int bytes) {
  const int bits = bytes * 8;
  std::vector<Cidr> out;
  while (true) {
    // Grow the block at `low` while it stays aligned and inside the range.
    int size = 0;
    while (size + 1 < bits && ((low >> size) & 1) == 0) {
      const unsigned __int128 last = low + ((static_cast<unsigned __int128>(1) << (size + 1)) - 1);
      if (last > high) break;
      ++size;
    }
    out.push_back(Cidr{toBytes(low, bytes), bits - size});
    const unsigned __int128 last = low + ((static_cast<unsigned __int128>(1) << size) - 1);
    // Tested before adding 1, since a range ending at the highest IPv6 address would wrap low to 0
    // and start over.
    if (last >= high) break;
    low = last + 1;
  }
  return out;
}

void readRangeFile(const std::string& path, bool ipv6, std::map<std::string, std::vector<Cidr>>& lists) {
  auto in = openText(path);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    const auto first = line.find(',');
    const auto second = first == std::string::npos ? first : line.find(',', first + 1);
    if (second == std::string::npos) badLine(path, number, "expected low,high,country");
    const std::string country = lower(trim(line.substr(second + 1)));
    // Must come before the letter check, which would refuse the whole file for such a row.
    if (country == "??") continue;
    if (country.size() != 2 || !std::isalpha(static_cast<unsigned char>(country[0])) ||
        !std::isalpha(static_cast<unsigned char>(country[1]))) {
      badLine(path, number, "bad country code");
    }
    const std::string lowText = line.substr(0, first);
    const std::string highText = line.substr(first + 1, second - first - 1);
    unsigned __int128 low = 0;
    unsigned __int128 high = 0;
    if (ipv6) {
      const auto a = parseAddress(lowText);
      const auto b = parseAddress(highText);
      if (a.second != 16 || b.second != 16) badLine(path, number, "bad IPv6 address");
      low = a.first;
      high = b.first;
    } else {
      try {
        std::size_t usedLow = 0;
        std::size_t usedHigh = 0;
        const unsigned long long l = std::stoull(lowText, &usedLow);
        const unsigned long long h = std::stoull(highText, &usedHigh);
        // The used lengths catch trailing text such as "12x". out_of_range is a logic_error, like
        // the exceptions of stoull, so it reaches the same handler. A low bound over 32 bits fails
        // the order check below, as high is limited here.
        if (usedLow != lowText.size() || usedHigh != highText.size() || h > 0xFFFFFFFFull) throw std::out_of_range("");
        low = l;
        high = h;
      } catch (const std::logic_error&) {
        badLine(path, number, "bad IPv4 number");
      }
    }
    if (low > high) badLine(path, number, "range ends before it starts");
    auto blocks = rangeToCidrs(low, high, ipv6 ? 16 : 4);
    auto& target = lists[country];
    target.insert(target.end(), blocks.begin(), blocks.end());
  }
}

// Walks a "[code]" sectioned text file: comments and blank lines skipped, every other line handed
// to onEntry with the code of the section it stands in.
template <typename OnSection, typename OnEntry>
void readSections(const std::string& path, const char* entryWord, OnSection onSection, OnEntry onEntry) {
  auto in = openText(path);
  std::string line;
  std::string code;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      // Lower-cased, so "[CN]" and "[cn]" name the same list. A heading may appear again; its
      // lines then add to the earlier ones.
      code = lower(trim(line.substr(1, line.size() - 2)));
      if (code.empty()) badLine(path, number, "empty code");
      onSection(code);
      continue;
    }
    if (code.empty()) badLine(path, number, std::string("a ") + entryWord + " before the first [code]");
    onEntry(code, line, number);
  }
}

void readCidrText(const std::string& path, std::map<std::string, std::vector<Cidr>>& lists) {
  auto onEntry = [&](const std::string& code, const std::string& line, int number) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) badLine(path, number, "expected address/prefix");
    const auto address = parseAddress(line.substr(0, slash));
    // Stays -1 when no number can be read, so the range check below reports that too.
    int prefix = -1;
    try {
      prefix = std::stoi(line.substr(slash + 1));
    } catch (const std::logic_error&) {
    }
    if (address.second == 0 || prefix < 0 || prefix > address.second * 8) badLine(path, number, "bad CIDR block");
    lists[code].push_back(Cidr{toBytes(address.first, address.second), prefix});
  };
  // Headings are not recorded here, so a section without blocks creates no list.
  readSections(
      path, "block", [](const std::string&) {}, onEntry);
}

std::map<std::string, std::vector<DomainRule>> readDomainText(const std::string& path) {
  std::map<std::string, std::vector<DomainRule>> lists;
  // The bare index creates an empty list, which lets the loop at the end refuse a heading that got
  // no rules.
  auto onSection = [&](const std::string& code) { lists[code]; };
  auto onEntry = [&](const std::string& code, const std::string& line, int number) {
    DomainRule rule;
    std::string value = line;
    static const std::pair<const char*, DomainKind> kinds[] = {{"domain:", DomainKind::domain},
                                                               {"full:", DomainKind::full},
                                                               {"keyword:", DomainKind::keyword},
                                                               {"regexp:", DomainKind::regexp}};
    // A line with none of these prefixes keeps the default kind, domain, and its whole text as the
    // value.
    for (const auto& [prefix, kind] : kinds) {
      if (line.rfind(prefix, 0) == 0) {
        rule.kind = kind;
        value = trim(line.substr(std::char_traits<char>::length(prefix)));
        break;
      }
    }
    if (value.empty() || value.find_first_of(" \t") != std::string::npos) badLine(path, number, "bad rule");
    // Case carries meaning in an expression: \D lower-cased would be \d, the opposite class.
    rule.value = rule.kind == DomainKind::regexp ? value : lower(value);
    lists[code].push_back(std::move(rule));
  };
  readSections(path, "rule", onSection, onEntry);
  for (const auto& [name, rules] : lists) {
    if (rules.empty()) throw std::runtime_error(path + ": [" + name + "] has no rules");
  }
  return lists;
}

std::int64_t sourceTime(const std::string& path) {
  auto in = openText(path);
  std::string line;
  const std::string marker = "# Generated:";
  // The search covers only the comment and blank lines at the top; the first data line ends it.
  while (std::getline(in, line) && (line.empty() || line[0] == '#')) {
    if (line.rfind(marker, 0) != 0) continue;
    std::tm parts{};
    const std::string date = trim(line.substr(marker.size()));
    const char* end = strptime(date.c_str(), "%a, %d %b %Y %H:%M:%S", &parts);
    // Text after the seconds is not looked at, and timegm takes the fields as UTC whatever the
    // local zone. A marker line whose date cannot be read is passed over.
    if (end != nullptr) return static_cast<std::int64_t>(timegm(&parts));
  }
  // Without a usable marker the file's modification time is the answer.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot read " + path);
  return static_cast<std::int64_t>(info.st_mtime);
}

}  // namespace tovik::geodata_tool
