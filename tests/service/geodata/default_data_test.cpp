// The default routing data made by the build: installed into a fresh folder, counted by the
// core library, and usable by the region catalogue and the smart-routing rules.

#include <gtest/gtest.h>

#include "geodata_fixture.h"
#include "service/advanced/xray/geodata/geo_data_source.h"
#include "service/connect/routing/region_catalog.h"

namespace tovik::test {
namespace {

class DefaultDataTest : public GeoDataFixture {
 public:
  void SetUp() override {
    GeoDataFixture::SetUp();
    makeService(requiredTestPath("TOVIK_GEODATA_ASSETS_DIR"));
  }

  static std::vector<std::string> codes(const QString& indexFile) {
    return RegionCatalog::codesFromIndex(GeoDataService::readIndex(indexFile).toJson());
  }
};

TEST_F(DefaultDataTest, FreshFolderGetsTheBuiltData) {
  ensure();
  EXPECT_EQ(datNames(), (QStringList{"geoip.dat", "geoip.json", "geosite.dat", "geosite.json", "timestamp.txt"}));
  for (const DefaultGeoDataSource& source : kDefaultGeoDataSources) {
    const auto stored = row(source.id);
    ASSERT_TRUE(stored);
    const XrayGeoList index = GeoDataService::readIndex(dat(source.indexFile()));
    EXPECT_EQ(stored->categoryCount, index.categoryCount);
    EXPECT_EQ(stored->ruleCount, index.ruleCount);
    // The index shipped with the assets is the one the counter makes again at installation.
    EXPECT_EQ(GeoDataService::readIndex(asset(source.indexFile())), index);
    std::int64_t sum = 0;
    for (const auto& code : *index.codes) sum += *code.ruleCount;
    EXPECT_EQ(sum, index.ruleCount);
  }
  const qint64 time = readFile(asset("timestamp.txt")).trimmed().toLongLong();
  EXPECT_GT(time, 1500000000);
  EXPECT_EQ(row(-1)->timestamp.toSecsSinceEpoch(), time);
}

TEST_F(DefaultDataTest, CodesResolveThroughTheRegionCatalogue) {
  ensure();
  const auto ipCodes = codes(dat("geoip.json"));
  const auto siteCodes = codes(dat("geosite.json"));
  const RegionCatalog catalog = RegionCatalog::fromJson(RegionCatalog::loadAsset(), ipCodes, siteCodes);
  EXPECT_EQ(catalog.ipRules({"CN"}), std::vector<std::string>{"geoip:cn"});
  const auto domains = catalog.domainRules({"CN"});
  for (const char* rule : {"geosite:cn", "geosite:geolocation-cn", "geosite:tld-cn"}) {
    EXPECT_NE(std::find(domains.begin(), domains.end(), rule), domains.end()) << rule;
  }
  // Every region the asset names for domains is fully covered, and the codes that smart routing
  // always names exist.
  const Json asset = RegionCatalog::loadAsset();
  for (const auto& [region, wanted] : asset.at("geosite").items()) {
    EXPECT_EQ(catalog.domainRules({region}).size(), wanted.size()) << region;
  }
  for (const char* code : {"private", "apple", "microsoft", "bing", "github", "category-ads-all", "category-ru",
                           "tld-ru", "category-ir", "tld-ir"}) {
    EXPECT_NE(std::find(siteCodes.begin(), siteCodes.end(), code), siteCodes.end()) << code;
  }
  for (const char* code : {"private", "cn", "ru", "ir", "us", "de"}) {
    EXPECT_NE(std::find(ipCodes.begin(), ipCodes.end(), code), ipCodes.end()) << code;
  }
}

}  // namespace
}  // namespace tovik::test
