// A user's road through the application's real window over a temporary profile, with the
// stand-in core as the VPN's core process: on the Xray runtime page (put at the Xray route as
// the advanced page's tab will host it) the user switches the LAN proxy on; after a connection
// the user opens Diagnostics and its error log, and sees the line the running core writes when
// the connection stops arrive in the open viewer.

#include <QLabel>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include "core/db/connection_config_dao.h"
#include "core/db/core_config_dao.h"
#include "main/app_routes.h"
#include "pages/advanced/xray/runtime/xray_runtime_page.h"
#include "pages/routes/page_services.h"
#include "pages/shared/kit_text.h"
#include "pages/advanced/advanced_root_routes.h"
#include "pages/routes/app_route_list.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/servers/outbound/outbound_rows.h"
#include "support/app_window_fixture.h"
#include "support/run_task.h"

namespace tovik::test {
namespace {

class XrayWindowJourney : public AppWindowFixture {
 protected:
  void TearDown() override {
    AppWindowFixture::TearDown();
    AppRouteList::instance().setBuilder(AppPageDestination::xray, {});
  }

  // One server and a configuration that sends all traffic through it, with the core's logs on.
  void storeServerWithLogs() {
    AppDatabase& db = services().database();
    CoreConfigCompanion row = CoreConfigCompanion::insert(QStringLiteral("Paris"), QStringLiteral("outbound"),
                                                          QStringLiteral("vless"), 100, 0);
    const std::string outbound = encodeSingleOutbound(
        {{"protocol", "vless"},
         {"tag", "Paris"},
         {"settings", {{"vnext", {{{"address", "127.0.0.1"}, {"port", 443}, {"users", {{{"id", "u"}}}}}}}}}});
    row.data = QString::fromLatin1(QByteArray::fromStdString(outbound).toBase64());
    runTask(CoreConfigDao(db).insertRow(row));
    ConnectionConfiguration config = runTask(services().coordinator().configuration());
    config.connection.trafficMode = TrafficMode::allVpn;
    Json policy = config.policy.toJson();
    policy["log"]["enabled"] = true;
    policy["log"]["level"] = "info";
    config.policy = PlatformPolicy::fromJson(policy);
    runTask(ConnectionConfigDao(db).commit(QString::fromStdString(config.encode())));
  }

  void apply(bool connect) {
    ConnectionApplyOptions options;
    options.connect = connect;
    options.disconnect = !connect;
    ConnectionCoordinator& coordinator = services().coordinator();
    runTask(coordinator.apply(runTask(coordinator.configuration()), options));
  }
};

TEST_F(XrayWindowJourney, SwitchTheLanProxyOnAndFollowTheLiveErrorLogOfTheRunningCore) {
  storeServerWithLogs();
  GoRouteApp* rootView = &root();
  const PageServices pageServices =
      pageServicesOf(services(), [rootView]() -> AppEventBus& { return rootView->bus(); });
  AppRouteList::instance().setBuilder(AppPageDestination::xray, [pageServices](const RouteState&) {
    return createXrayRuntimePane(pageServices, xrayRuntimeActions(), nullptr);
  });
  go(QStringLiteral("/advanced/") + pageDestinationSegment(AppPageDestination::xray));

  // The LAN proxy, switched on in place.
  auto* lanProxy = waitForNamed<QAbstractButton>(QStringLiteral("LAN proxy sharing"));
  ASSERT_NE(lanProxy, nullptr);
  EXPECT_FALSE(lanProxy->isChecked());
  click(lanProxy);
  ASSERT_TRUE(waitUntil([&] {
    auto* shown = named<QAbstractButton>(QStringLiteral("LAN proxy sharing"));
    return shown && shown->isChecked();
  }));
  EXPECT_TRUE(runTask(services().coordinator().configuration()).policy.lanProxyEnabled());

  // A connection starts the core, which writes its error log.
  apply(true);
  ASSERT_TRUE(waitUntil([&] { return services().coordinator().view().phase == ConnectionPhase::connected; },
                        std::chrono::seconds(60)));
  click(waitForNamed(QStringLiteral("Diagnostics")));
  QWidget* errorLog = waitForNamed(QStringLiteral("Error log"));
  ASSERT_TRUE(waitUntil([&] { return (errorLog = named(QStringLiteral("Error log"))) && errorLog->isEnabled(); }));
  click(errorLog);
  auto* lines = waitForNamed<QPlainTextEdit>(QStringLiteral("Error log"));
  ASSERT_NE(lines, nullptr);
  ASSERT_TRUE(waitUntil([&] { return lines->toPlainText().contains("stand-in started"); }));
  EXPECT_FALSE(lines->toPlainText().contains("stand-in stopped"));

  // Disconnecting stops the core; its last line arrives in the open viewer.
  apply(false);
  EXPECT_TRUE(waitUntil([&] { return lines->toPlainText().contains("stand-in stopped"); }));
  // The viewer still follows its end: the scaffold's pill reads "Following", as plain text.
  auto* pill = named<QLabel>(QStringLiteral("runtime-code-status"));
  ASSERT_NE(pill, nullptr);
  EXPECT_EQ(kitText(pill), QStringLiteral("Following"));
}

}  // namespace
}  // namespace tovik::test
