// An imported custom route that needs routing data of its own: the files are staged at preview
// time and published at commit, when the route is validated and saved through the route store
// in the transaction that records the routing-data source.

#include <QFile>
#include <gtest/gtest.h>

#include "core/db/core_config_dao.h"
#include "core/db/routing_profile_dao.h"
#include "core/errors/app_failure.h"
#include "service/geodata/geodata_fixture.h"
#include "service/servers/import/server_import_service.h"
#include "support/clear_secret_protector.h"

namespace tovik::test {
namespace {

// A transfer document of a custom route whose rule reads a list from its own routing data.
const QString kDocument = QStringLiteral(R"({
  "name": "Office",
  "outbounds": [{}],
  "routing": {"rules": [{"domain": ["ext:office.dat:corp"], "outboundTag": "direct"}]},
  "geodata": {"assets": [{"file": "office.dat", "url": "https://127.0.0.1/office.dat"}]}
})");

class StagedImportTest : public GeoDataFixture {
 protected:
  void SetUp() override {
    setSecretProtector(std::make_shared<ClearSecretProtector>());
    GeoDataFixture::SetUp();
    writeSmallAssets();
    GeoDataService::Dependencies d = serviceDependencies();
    // The source's bytes without any traffic: the stage gets a real list file.
    d.download = [this](QString url, QString file, CancellationSignal) -> QCoro::Task<void> {
      downloads.push_back(url.toStdString());
      writeFile(file, geoListBytes({{"CORP", 2}}));
      co_return;
    };
    geo = std::make_shared<GeoDataService>(d);
    GeoDataService::setInstance(geo);
    run(geo->ensureInstalled(true));
  }
  void TearDown() override {
    GeoDataService::setInstance(nullptr);
    geo.reset();
    GeoDataFixture::TearDown();
  }

  ServerImportService importer() {
    ServerImportService::Dependencies deps;
    deps.database = database_.get();
    deps.testXray = [this](std::string text) -> QCoro::Task<std::string> {
      // The route is tested once its routing data is in place.
      filesAtTest.push_back(QFile::exists(dat(QStringLiteral("office.dat"))));
      tested.push_back(text);
      std::string answer = coreAnswer;
      co_return answer;
    };
    std::shared_ptr<GeoDataService> service = geo;
    deps.prepareAssets = [service](std::vector<GeoDataInput> inputs) -> QCoro::Task<std::shared_ptr<GeoDataImport>> {
      co_return co_await service->prepareImports(std::move(inputs));
    };
    deps.schedulePings = [](std::vector<std::int64_t>) {};
    return ServerImportService(std::move(deps));
  }

  std::vector<RoutingProfileData> routes() { return run(RoutingProfileDao(*database_).allRows()); }
  std::optional<GeoDataData> officeSource() {
    return run(GeoDataDao(*database_).searchRowByName(QStringLiteral("office")));
  }

  std::shared_ptr<GeoDataService> geo;
  std::vector<std::string> downloads;
  std::vector<std::string> tested;
  std::vector<bool> filesAtTest;
  std::string coreAnswer;
};

TEST_F(StagedImportTest, TheRouteAndItsRoutingDataAreStoredTogetherAfterTheTestAtCommit) {
  ServerImportService service = importer();
  ServerImportPreview preview = run(service.previewDetection(ServerImportService::detect(kDocument)));
  ASSERT_EQ(preview.customRoutes.size(), 1u);
  ASSERT_TRUE(preview.dependencies) << "the routing data is staged";
  EXPECT_EQ(downloads, std::vector<std::string>{"https://127.0.0.1/office.dat"});
  EXPECT_TRUE(tested.empty()) << "a staged route is tested at commit, with its files in place";
  EXPECT_FALSE(QFile::exists(dat(QStringLiteral("office.dat"))));

  const ServerImportResult result = run(service.commit(preview));
  EXPECT_EQ(result.customRouteCount, 1);
  ASSERT_EQ(tested.size(), 1u);
  EXPECT_EQ(filesAtTest, std::vector<bool>{true});
  const std::vector<RoutingProfileData> stored = routes();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.front().name, QStringLiteral("Office"));
  ASSERT_TRUE(officeSource().has_value());
  EXPECT_TRUE(officeSource()->installed);
  EXPECT_TRUE(QFile::exists(dat(QStringLiteral("office.dat"))));
  run(preview.dispose());
}

TEST_F(StagedImportTest, ARouteTheCoreRefusesLeavesNeitherRouteNorRoutingData) {
  ServerImportService service = importer();
  ServerImportPreview preview = run(service.previewDetection(ServerImportService::detect(kDocument)));
  ASSERT_TRUE(preview.dependencies);

  coreAnswer = "routing: unknown list";
  try {
    run(service.commit(preview));
    ADD_FAILURE() << "a refused route was committed";
  } catch (const AppFailure& e) {
    EXPECT_EQ(e.code(), "xrayValidation");
  }
  EXPECT_TRUE(routes().empty());
  EXPECT_FALSE(officeSource().has_value());
  EXPECT_FALSE(QFile::exists(dat(QStringLiteral("office.dat")))) << "the published files are taken back";

  // The draft is whole again: once the core accepts, the same preview commits.
  coreAnswer.clear();
  EXPECT_EQ(run(service.commit(preview)).customRouteCount, 1);
  EXPECT_EQ(routes().size(), 1u);
  EXPECT_TRUE(officeSource().has_value());
  run(preview.dispose());
}

TEST_F(StagedImportTest, ARawConfigurationWithItsOwnRoutingDataIsTestedOnTheCommitsTurn) {
  // The raw configuration's test needs the routing-data files while the staged import holds the
  // file queue: it runs on that turn instead of waiting behind it.
  const QString document = QStringLiteral(R"({
    "name": "Office raw",
    "inbounds": [],
    "outbounds": [{"protocol": "freedom", "tag": "direct"}],
    "routing": {"rules": [{"domain": ["ext:office.dat:corp"], "outboundTag": "direct"}]},
    "geodata": {"assets": [{"file": "office.dat", "url": "https://127.0.0.1/office.dat"}]}
  })");
  ServerImportService service = importer();
  ServerImportPreview preview = run(service.previewDetection(ServerImportService::detect(document)));
  ASSERT_EQ(preview.raw.size(), 1u);
  ASSERT_TRUE(preview.dependencies);
  EXPECT_TRUE(tested.empty());

  const ServerImportResult result = run(service.commit(preview));
  EXPECT_EQ(result.rawCount, 1);
  EXPECT_EQ(filesAtTest, std::vector<bool>{true});
  const std::vector<CoreConfigData> raws = run(CoreConfigDao(*database_).allRawRowsWithData());
  ASSERT_EQ(raws.size(), 1u);
  EXPECT_EQ(raws.front().name, QStringLiteral("Office raw"));
  ASSERT_TRUE(officeSource().has_value());
  run(preview.dispose());
}

}  // namespace
}  // namespace tovik::test
