#include <gtest/gtest.h>

#include "core/constants/asset_catalogue.h"
#include "core/errors/errors.h"
#include "core/tools/desktop_window_lookup.h"
#include "core/tools/empty_tool.h"
#include "core/tools/json_tool.h"
#include "core/tools/traffic_format.h"

namespace tovik {
namespace {

TEST(FormatTraffic, Table) {
  constexpr std::int64_t KiB = 1024;
  constexpr std::int64_t MiB = KiB * KiB;
  constexpr std::int64_t TiB = MiB * MiB;
  struct Case {
    std::int64_t bytes;
    bool connection;
    const char* expected;
  };
  const Case cases[] = {
      {0, false, "0 B"},
      {1023, false, "1023 B"},
      {1024, false, "1.0 KiB"},
      {1024, true, "1 KB"},
      {1536, false, "1.5 KiB"},
      {1536, true, "1.5 KB"},
      {1048575, false, "1024.0 KiB"},        // the unit is chosen before rounding
      {5 * TiB * KiB, false, "5120.0 TiB"},  // nothing beyond tera, no separators
      {10 * MiB, true, "10 MB"},
      {1024 + 51, true, "1.05 KB"},
      {1280, false, "1.3 KiB"},  // an exact half rounds up
      {1152, true, "1.13 KB"},
      {1024 + 102, true, "1.1 KB"},  // 1.10: the trailing zero goes, the point stays
      {3 * 1024 * MiB, false, "3.0 GiB"},
      {3 * 1024 * MiB, true, "3 GB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatTraffic(c.bytes, c.connection).toStdString(), c.expected) << c.bytes << " " << c.connection;
  }
}

TEST(EmptyToolChecks, PresentAndNotEmpty) {
  EXPECT_TRUE(EmptyTool::checkString(QString(" ")));
  EXPECT_FALSE(EmptyTool::checkString(QString()));
  EXPECT_FALSE(EmptyTool::checkString(std::optional<QString>()));
  EXPECT_TRUE(EmptyTool::checkString(std::string("x")));
  EXPECT_TRUE(EmptyTool::checkMap(Json::parse(R"({"a":null})")));
  EXPECT_FALSE(EmptyTool::checkMap(Json::object()));
  EXPECT_FALSE(EmptyTool::checkMap(std::nullopt));
}

TEST(JsonToolCopy, DeepCopyIsIndependentAndKeepsOrder) {
  const Json source = Json::parse(R"({"z":[{"inner":1},[2]],"a":{"b":null,"c":1.5}})");
  Json copy = JsonTool::copyMap(source);
  EXPECT_EQ(writeJsonCompact(copy), writeJsonCompact(source));
  copy["z"][0]["inner"] = 99;
  copy["a"]["new"] = true;
  EXPECT_EQ(source["z"][0]["inner"], 1);
  EXPECT_FALSE(source["a"].contains("new"));

  EXPECT_THROW(JsonTool::copyMap(Json::array()), FormatError);
  Json withBinary = Json::object();
  withBinary["x"] = Json::array({Json::binary({1, 2})});
  EXPECT_THROW(JsonTool::copyMap(withBinary), FormatError);

  Json deep = Json::object();
  Json* cursor = &deep;
  for (int i = 0; i < 100000; ++i) cursor = &((*cursor)["d"] = Json::object());
  EXPECT_NO_THROW(JsonTool::copyMap(deep));
}

TEST(JsonToolBase64, RoundTripAndFailures) {
  EXPECT_EQ(JsonTool::encodeJsonToBase64(Json::object()), "e30=");  // Base64 of "{}"
  const Json value = Json::parse(R"({"timeout":5.5,"url":"é"})");
  const std::string packed = JsonTool::encodeJsonToBase64(value);
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(packed)).toStdString(), writeJsonIndented(value));
  EXPECT_EQ(JsonTool::decodeBase64ToJson(packed), value);
  EXPECT_EQ(JsonTool::decodeBase64ToJson("WzFd"), Json::parse("[1]"));  // any JSON value

  EXPECT_THROW(JsonTool::decodeBase64ToJson("not base64!"), FormatError);
  EXPECT_THROW(JsonTool::decodeBase64ToJson("/w=="), FormatError);      // the byte 0xff
  EXPECT_THROW(JsonTool::decodeBase64ToJson("e30"), FormatError);       // "{}" without padding
  EXPECT_THROW(JsonTool::decodeBase64ToJson("ezE6Mn0="), FormatError);  // "{1:2}"
}

TEST(AssetCatalogue, RoutingDataAssetsInOrderAndNoWindowHere) {
  const std::vector<std::string> assets(AssetsDatGen::values.begin(), AssetsDatGen::values.end());
  EXPECT_EQ(assets, (std::vector<std::string>{"assets/dat/geoip.dat", "assets/dat/geoip.json", "assets/dat/geosite.dat",
                                              "assets/dat/geosite.json", "assets/dat/timestamp.txt"}));
#ifndef _WIN32
  EXPECT_FALSE(resolveDesktopWindow());
#endif
}

}  // namespace
}  // namespace tovik
