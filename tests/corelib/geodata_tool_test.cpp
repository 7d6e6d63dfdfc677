// The maker of the default routing data: country ranges to CIDR blocks, our text lists, and
// lists the library's own counter reads back.

#include "geo_data_counter.h"
#include "geo_list_writer.h"
#include "source_lists.h"

#include <support/temp_dir.h>

#include <arpa/inet.h>

#include <QFile>
#include <gtest/gtest.h>

namespace tovik::geodata_tool {
namespace {

// The length of the address decides the family: 4 bytes are IPv4, anything else is taken as IPv6.
// The buffer has room for the longest text of either.
std::string text(const Cidr& block) {
  char buffer[64];
  inet_ntop(block.address.size() == 4 ? AF_INET : AF_INET6, block.address.data(), buffer, sizeof buffer);
  return std::string(buffer) + "/" + std::to_string(block.prefix);
}

std::vector<std::string> texts(const std::vector<Cidr>& blocks) {
  std::vector<std::string> out;
  for (const Cidr& block : blocks) out.push_back(text(block));
  return out;
}

// The ASSERT leaves only this helper, so a failed open is recorded while the calling test goes on.
// The file is closed on return, which puts the content on disk before a reader opens it.
void write(const std::string& path, const std::string& content) {
  QFile out(QString::fromStdString(path));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(content.data(), static_cast<qint64>(content.size()));
}

TEST(GeoDataToolTest, RangesBecomeTheFewestBlocks) {
  using U = unsigned __int128;
  // Both ends belong to the range. From 10 to 17 the blocks follow the alignment of their start:
  // 10 allows only two addresses, 12 allows four, and 16 takes the two that are left. The whole
  // IPv4 space is expected as two halves. The last row sits at the top of 128 bits, where a step
  // past the end would wrap to zero.
  const struct {
    U low, high;
    int bytes;
    std::vector<std::string> expected;
  } cases[] = {
      {16777216, 16777471, 4, {"1.0.0.0/24"}},
      {16777472, 16778239, 4, {"1.0.1.0/24", "1.0.2.0/23"}},
      {5, 5, 4, {"0.0.0.5/32"}},
      {0, 0xFFFFFFFF, 4, {"0.0.0.0/1", "128.0.0.0/1"}},
      {0xFFFFFFFE, 0xFFFFFFFF, 4, {"255.255.255.254/31"}},
      {10, 17, 4, {"0.0.0.10/31", "0.0.0.12/30", "0.0.0.16/31"}},
      {U(0x20010db8) << 96, (U(0x20010db8) << 96) | ((U(1) << 96) - 1), 16, {"2001:db8::/32"}},
      {~U(0), ~U(0), 16, {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/128"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(rangeToCidrs(c.low, c.high, c.bytes)), c.expected);
}

TEST(GeoDataToolTest, SourcesEncodeToListsTheCounterReads) {
  test::TempDir dir;
  const std::string v4 = dir.file("geoip").toStdString();
  const std::string v6 = dir.file("geoip6").toStdString();
  const std::string extra = dir.file("extra.txt").toStdString();
  const std::string sites = dir.file("sites.txt").toStdString();
  write(v4,
        "# head\n# Generated: Thu, 25 Jun 2026 04:33:59 GMT\n#\n16777216,16777471,AU\n16777472,16778239,CN\n"
        "16778240,16778240,??\n");
  write(v6, "2001:2::,2001:2:0:ffff:ffff:ffff:ffff:ffff,CN\n");
  write(extra, "[private]\n10.0.0.0/8\nfc00::/7\n");
  write(sites, "# ours\n[cn]\nbaidu.com\nfull:www.qq.com\nkeyword:taobao\n[private]\ndomain:LAN\n");

  std::map<std::string, std::vector<Cidr>> ip;
  readRangeFile(v4, false, ip);
  readRangeFile(v6, true, ip);
  readCidrText(extra, ip);
  EXPECT_EQ(texts(ip.at("cn")), (std::vector<std::string>{"1.0.1.0/24", "1.0.2.0/23", "2001:2::/48"}));
  EXPECT_FALSE(ip.contains("??"));
  const auto ipIndex = corelib::countGeoList(encodeIpList(ip));
  EXPECT_EQ(ipIndex.dump(), R"({"codes":[{"code":"au","ruleCount":1},{"code":"cn","ruleCount":3},)"
                            R"({"code":"private","ruleCount":2}],"categoryCount":3,"ruleCount":6})");
  const auto siteIndex = corelib::countGeoList(encodeDomainList(readDomainText(sites)));
  // Three rules under cn and one under private.
  EXPECT_EQ(siteIndex.at("ruleCount"), 4);
  // The time comes from the Generated line in the header, read as GMT and given in Unix seconds.
  EXPECT_EQ(sourceTime(v4), 1782362039);

  // Each write replaces the file. Refused are a domain before any section heading, an address that
  // isn't a number, and a range whose start lies after its end.
  write(sites, "baidu.com\n");
  EXPECT_THROW(readDomainText(sites), std::runtime_error);
  write(v4, "1,x,CN\n");
  EXPECT_THROW(readRangeFile(v4, false, ip), std::runtime_error);
  write(v4, "9,1,CN\n");
  EXPECT_THROW(readRangeFile(v4, false, ip), std::runtime_error);
}

}  // namespace
}  // namespace tovik::geodata_tool
