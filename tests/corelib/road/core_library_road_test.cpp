// The built core library loaded the way the application loads it: through the facade, its
// one worker and the library binding, answering every operation the application sends.

#include "core/ffi/app_host_api.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tovik {
namespace {

class CoreLibraryRoad : public ::testing::Test {
 protected:
  AppHostApi api_{
      AppHostApi::Dependencies{std::make_shared<CoreLibraryWorker>(test::requiredTestPath("TOVIK_CORELIB_PATH")), {}}};
};

TEST_F(CoreLibraryRoad, AnswersEveryOperation) {
  using test::runTask;
  std::vector<int> ports = runTask(api_.getFreePorts(2, std::vector<int>{1}));
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_NE(ports[0], ports[1]);

  EXPECT_EQ(runTask(api_.testXray(R"({"outbounds":[{"protocol":"freedom","tag":"direct"}]})")), "");
  EXPECT_NE(
      runTask(api_.testXray(R"({"outbounds":[{"protocol":"freedom","tag":"a"},{"protocol":"blackhole","tag":"a"}]})")),
      "");

  test::TempDir dir;
  QFile data(dir.file("geoip.dat"));
  ASSERT_TRUE(data.open(QIODevice::WriteOnly));
  data.write(QByteArray::fromHex("0a080a02434e12020a00"));  // one list "CN" with one entry
  data.close();
  CountGeoDataRequest count;
  count.name = "geoip";
  count.geoType = "ip";
  count.datDir = dir.stdPath();
  EXPECT_EQ(runTask(api_.countGeoData(count)), "");
  EXPECT_TRUE(QFile::exists(dir.file("geoip.json")));

  PingBatchRequest ping;
  ping.configs = {PingBatchItemRequest{R"({"outbounds":[{"protocol":"freedom"}]})"}};
  ping.timeout = 1;
  ping.url = "https://www.gstatic.com/generate_204";
  PingBatchResponse pinged = runTask(api_.pingBatch(ping));
  ASSERT_TRUE(pinged.results.has_value());
  ASSERT_EQ(pinged.results->size(), 1u);
  EXPECT_EQ((*pinged.results)[0].success, false);

  EXPECT_EQ(runTask(api_.decodeSubscriptionText("dHJvamFuOi8vcHdAaC5leGFtcGxlOjQ0MyNU")),
            "trojan://pw@h.example:443#T");
  std::vector<Json> outbounds = runTask(api_.convertShareLinksToXrayJson("trojan://pw@h.example:443#T", "  "));
  ASSERT_EQ(outbounds.size(), 1u);
  EXPECT_EQ(outbounds[0]["tag"], "T");
  std::string links = runTask(api_.convertXrayJsonToShareLinks(Json{{"outbounds", outbounds}}));
  EXPECT_EQ(runTask(api_.convertShareLinksToXrayJson(links)), outbounds);
  EXPECT_FALSE(runTask(api_.xrayVersion()).empty());
}

TEST_F(CoreLibraryRoad, CoreErrorsReachTheCallerAsTheirText) {
  using test::runTask;
  try {
    runTask(api_.convertShareLinksToXrayJson("ftp://nothing:1"));
    FAIL();
  } catch (const LibXrayInvokeException& error) {
    EXPECT_NE(std::string(error.what()).find("unsupported link scheme"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace tovik
