#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/model/auto_update_json.h"
#include "core/model/geo_data_type.h"
#include "core/model/ping_json.h"
#include "core/model/xray_geo_list.h"
#include "core/tools/json.h"

namespace tovik {
namespace {

TEST(XrayGeoListRecord, ReadsCountsAsIntegersAndWritesOnlyItsKeysInOrder) {
  const XrayGeoList list = XrayGeoList::fromJson(Json::parse(
      R"({"ruleCount":10,"extra":true,"codes":[{"ruleCount":4.0,"code":"cn"},{"code":"ru","ruleCount":6}],"categoryCount":2.0})"));
  ASSERT_TRUE(list.codes);
  EXPECT_EQ(list.codes->size(), 2u);
  EXPECT_EQ(list.categoryCount, 2);
  EXPECT_EQ(list.ruleCount, 10);
  EXPECT_EQ(writeJsonCompact(list.toJson()),
            R"({"codes":[{"code":"cn","ruleCount":4},{"code":"ru","ruleCount":6}],"categoryCount":2,"ruleCount":10})");
  EXPECT_THROW(XrayGeoList::fromJson(Json::parse(R"({"codes":{"code":"cn"}})")), FormatError);
  EXPECT_THROW(XrayGeoList::fromJson(Json::parse(R"({"codes":["cn"]})")), FormatError);
}

TEST(SettingsRecords, PingAndAutoUpdate) {
  const PingJson ping = PingJson::fromJson(Json::parse(R"({"timeout":5,"url":null})"));
  ASSERT_TRUE(ping.timeout);
  EXPECT_DOUBLE_EQ(*ping.timeout, 5.0);
  EXPECT_FALSE(ping.url);
  EXPECT_THROW(PingJson::fromJson(Json::parse(R"({"timeout":"5"})")), FormatError);

  AutoUpdateJson update;
  update.geoDataEnabled = false;
  EXPECT_EQ(writeJsonCompact(update.toJson()), R"({"geoDataEnabled":false})");
  const AutoUpdateJson read = AutoUpdateJson::fromJson(
      Json::parse(R"({"geoDataInterval":12.7,"subscriptionEnabled":true,"subscriptionInterval":24})"));
  EXPECT_EQ(read.geoDataInterval, 12);
  EXPECT_EQ(writeJsonCompact(read.toJson()),
            R"({"subscriptionEnabled":true,"subscriptionInterval":24,"geoDataInterval":12})");
}

TEST(GeoDataTypes, CodesInOrderAndLookup) {
  ASSERT_EQ(kGeoDataTypes.size(), 2u);
  EXPECT_STREQ(geoDataTypeCode(kGeoDataTypes[0]), "domain");
  EXPECT_STREQ(geoDataTypeCode(kGeoDataTypes[1]), "ip");
  EXPECT_EQ(geoDataTypeFromCode("ip"), GeoDataType::ip);
  try {
    geoDataTypeFromCode("IP");
    FAIL() << "expected a format error";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.message(), "Invalid Geodata type");
  }
}

}  // namespace
}  // namespace tovik
