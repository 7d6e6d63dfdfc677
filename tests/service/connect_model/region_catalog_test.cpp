/*
 * Pins how a region asset and the installed geosite and geoip codes are combined into routing
 * matchers such as geosite:cn. A catalog is built once from both and then asked for matchers by
 * region, while codesFromIndex and suggestions work on code lists without a catalog.
 */
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "service/connect/routing/region_catalog.h"

namespace tovik {
namespace {

using Codes = std::vector<std::string>;

TEST(RegionCatalogTest, MapsKeepOnlyInstalledCodesInInstalledSpelling) {
  const Json asset = parseJson(R"({"geosite":{"cn":["CN","geolocation-cn"],"ru":["category-ru"]},)"
                               R"("geoip":{"cn":["cn"],"ir":["IR"],"de":["de"]}})");
  // The installed IP codes come before the domain codes, and both arguments look alike, so a swap
  // would still compile. The asset's "CN" matches the installed "cn" and takes its spelling;
  // geolocation-cn and de are not installed and vanish. Lookups ignore case, keep the order asked
  // for and return a repeated region once.
  const auto catalog = RegionCatalog::fromJson(asset, {"cn", "ir"}, {"cn"});
  EXPECT_EQ(catalog.domainMap(), (RegionCatalog::CodeMap{{"CN", {"cn"}}}));
  EXPECT_EQ(catalog.ipMap(), (RegionCatalog::CodeMap{{"CN", {"cn"}}, {"IR", {"ir"}}}));
  // RU has no installed code; IR has only IP codes and yields no domain matchers.
  EXPECT_EQ(catalog.regionCodes(), (Codes{"CN", "IR"}));
  EXPECT_EQ(catalog.domainRules({"IR"}), Codes{});
  EXPECT_EQ(catalog.ipRules({"ir", "xx"}), Codes{"geoip:ir"});
  EXPECT_EQ(catalog.domainRules({"cn", "CN"}), Codes{"geosite:cn"});
  EXPECT_EQ(catalog.ipRules({"IR", "cn", "ir"}), (Codes{"geoip:ir", "geoip:cn"}));
  EXPECT_TRUE(RegionCatalog::empty().regionCodes().empty());
  EXPECT_TRUE(RegionCatalog::empty().domainRules({"CN"}).empty());
}

TEST(RegionCatalogTest, AssetMembersAreRequired) {
  for (const char* asset : {R"({"geoip":{}})", R"({"geosite":{},"geoip":[]})", R"({"geosite":{"cn":"cn"},"geoip":{}})",
                            R"({"geosite":{"cn":[1]},"geoip":{}})"}) {
    EXPECT_THROW(RegionCatalog::fromJson(parseJson(asset), {}, {"cn"}), FormatError) << asset;
  }
}

TEST(RegionCatalogTest, BundledAssetCoversTheDefaultRegion) {
  const Json asset = RegionCatalog::loadAsset();
  const auto catalog = RegionCatalog::fromJson(asset, {"cn", "ru", "us"}, {"cn", "geolocation-cn", "category-ru"});
  EXPECT_EQ(catalog.domainRules({"CN"}), (Codes{"geosite:cn", "geosite:geolocation-cn"}));
  EXPECT_EQ(catalog.ipRules({"CN", "US"}), (Codes{"geoip:cn", "geoip:us"}));
  EXPECT_EQ(catalog.regionCodes(), (Codes{"CN", "RU", "US"}));
  EXPECT_GE(asset["geoip"].size(), 200u);  // any country a first-run suggestion may return
}

// An entry needs a non-empty text code and a rule count above zero, so 1.5 passes and a missing
// count does not. Malformed entries are skipped instead of throwing.
TEST(RegionCatalogTest, CodesFromIndex) {
  const Json index = parseJson(R"({"codes":[{"code":"cn","ruleCount":3},{"code":"empty","ruleCount":0},)"
                               R"({"code":"missing"},{"code":"","ruleCount":2},"x",{"code":5,"ruleCount":1},)"
                               R"({"code":"us","ruleCount":1.5}]})");
  EXPECT_EQ(RegionCatalog::codesFromIndex(index), (Codes{"cn", "us"}));
  EXPECT_EQ(RegionCatalog::codesFromIndex(Json::object()), Codes{});
}

// The query is trimmed and compared without regard to case. Codes from geosite.dat get the short
// form, those from another file the form ext:file:code. An empty query returns the whole list
// sorted, and "geoip:p" finds private but not jp, although jp contains a p.
TEST(RegionCatalogTest, SuggestionsAreRanked) {
  const std::map<std::string, Codes> sites = {{"geosite.dat", {"cn", "geolocation-cn", "cn-ads", "google"}},
                                              {"extra.dat", {"cn"}}};
  EXPECT_EQ(RegionCatalog::suggestions(" CN ", true, sites),
            (Codes{"ext:extra.dat:cn", "geosite:cn", "geosite:cn-ads", "geosite:geolocation-cn"}));
  EXPECT_EQ(RegionCatalog::suggestions("", true, {{"geosite.dat", {"b", "a"}}}), (Codes{"geosite:a", "geosite:b"}));
  EXPECT_EQ(
      RegionCatalog::suggestions("geoip:p", false, {{"geoip.dat", {"private", "jp"}}, {"geosite.dat", {"private"}}}),
      (Codes{"geoip:private"}));
}

}  // namespace
}  // namespace tovik
