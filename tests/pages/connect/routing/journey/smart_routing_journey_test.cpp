// Smart routing through the application's real window over a temporary profile: open the editor,
// change the direct region, pick a final exit, save, open it again and find the saved values;
// and the first-run setup's region step, which opens the same region picker.

#include <gtest/gtest.h>

#include "core/db/connection_config_dao.h"
#include "core/db/core_config_dao.h"
#include "core/tools/json.h"
#include "pages/connect/routing/shared/routing_cards.h"
#include "pages/connect/routing/shared/routing_choice_row.h"
#include "pages/connect/routing/shared/routing_setting_row.h"
#include "pages/launch/setup/setup_page.h"
#include "pages/launch/setup/setup_widgets.h"
#include "pages/shared/kit_text.h"
#include "service/connect/connection_configuration.h"
#include "service/servers/outbound/outbound_rows.h"
#include "support/app_window_fixture.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using test::runTask;

class SmartRoutingJourney : public test::AppWindowFixture {
 protected:
  // The default routing data of the profile lists a few regions' addresses (installed when the
  // window opens).
  PlatformParts windowParts() override {
    writeAsset("geoip.dat", test::geoListBytes({{"CN", 3}, {"DE", 2}, {"FR", 2}}));
    return AppWindowFixture::windowParts();
  }

  std::int64_t addServer(const std::string& tag) {
    CoreConfigCompanion row = CoreConfigCompanion::insert(QString::fromStdString(tag), QStringLiteral("outbound"),
                                                          QStringLiteral("vless"), 120, 0);
    const Json outbound = {
        {"protocol", "vless"},
        {"tag", tag},
        {"settings", {{"vnext", {{{"address", "127.0.0.1"}, {"port", 443}, {"users", {{{"id", "u"}}}}}}}}}};
    row.data = QString::fromLatin1(QByteArray::fromStdString(encodeSingleOutbound(outbound)).toBase64());
    return runTask(CoreConfigDao(services().database()).insertRow(row));
  }

  ConnectionConfiguration stored() {
    const QString text = runTask(ConnectionConfigDao(services().database()).read()).configurationJson;
    return ConnectionConfiguration::fromJson(parseJson(text.toStdString()));
  }

  RoutingSettingRow* row(const QString& title) { return waitForNamed<RoutingSettingRow>(title); }

  // Picks a region in the open picker by searching for it and pressing Done.
  void pickRegion(const QString& query, const QString& name) {
    type(waitForNamed<RoutingSearchField>(QStringLiteral("Search direct regions")), query);
    click(waitForNamed<RoutingChoiceRow>(name));
    click(waitForNamed<QPushButton>(QStringLiteral("Done")));
  }
};

TEST_F(SmartRoutingJourney, ChangeTheRegionPickAFinalExitSaveAndFindThemAgain) {
  const std::int64_t exit = addServer("Frankfurt exit");
  // The connect page does not open the routing screens yet: go to the editor's route.
  go(QStringLiteral("/connect/smart-routing"));
  RoutingSettingRow* regions = row(QStringLiteral("Direct regions"));
  ASSERT_TRUE(regions);
  ASSERT_TRUE(
      test::waitUntil([regions] { return kitText(regions->valueLabel()) == QStringLiteral("Mainland China"); }));

  click(regions);
  pickRegion(QStringLiteral("germ"), QStringLiteral("Germany"));
  regions = row(QStringLiteral("Direct regions"));
  ASSERT_TRUE(test::waitUntil([regions] { return kitText(regions->valueLabel()) == QStringLiteral("Germany"); }));

  click(row(QStringLiteral("VPN final exit")));
  click(waitForNamed<RoutingChoiceRow>(QStringLiteral("Frankfurt exit")));
  click(waitForNamed<QPushButton>(QStringLiteral("Done")));
  RoutingSettingRow* finalExit = row(QStringLiteral("VPN final exit"));
  ASSERT_TRUE(
      test::waitUntil([finalExit] { return kitText(finalExit->valueLabel()) == QStringLiteral("Frankfurt exit"); }));

  // Nothing is stored before Save; Save leaves the editor.
  EXPECT_EQ(stored().connection.smart.directRegions(), std::vector<std::string>{"CN"});
  click(waitForNamed<QPushButton>(QStringLiteral("Save")));
  ASSERT_TRUE(test::waitUntil([this] { return router().location() == QStringLiteral("/connect"); }));
  EXPECT_EQ(stored().connection.smart.directRegions(), std::vector<std::string>{"DE"});
  EXPECT_EQ(stored().connection.smart.finalExitId(), exit);

  go(QStringLiteral("/connect/smart-routing"));
  regions = row(QStringLiteral("Direct regions"));
  ASSERT_TRUE(test::waitUntil([regions] { return kitText(regions->valueLabel()) == QStringLiteral("Germany"); }));
  EXPECT_EQ(kitText(row(QStringLiteral("VPN final exit"))->valueLabel()), QStringLiteral("Frankfurt exit"));
}

TEST_F(SmartRoutingJourney, TheSetupsRegionStepPicksGermanyAndShowsItBack) {
  go(QStringLiteral("/setup"));
  auto* setup = qobject_cast<SetupPage*>(router().currentPage());
  ASSERT_TRUE(setup);
  setup->controller()->handleAction(SetupAction::acceptPrivacy);
  SetupRow* region = nullptr;
  ASSERT_TRUE(test::waitUntil([&] {
    region = setup->findChild<SetupRow*>(QStringLiteral("setup-region-row"));
    return region && region->isVisible() && !setup->controller()->state().busy;
  }));
  click(region);
  pickRegion(QStringLiteral("Germany"), QStringLiteral("Germany"));
  ASSERT_TRUE(test::waitUntil([&] {
    region = setup->findChild<SetupRow*>(QStringLiteral("setup-region-row"));
    return router().currentPage() == setup && region && region->accessibleName() == QStringLiteral("Germany");
  }));
  EXPECT_EQ(setup->controller()->state().regions, QStringList{QStringLiteral("DE")});
}

}  // namespace
}  // namespace tovik
