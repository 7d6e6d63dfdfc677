#include "support/app_window_fixture.h"

#include <gtest/gtest.h>

#include "core/db/core_config_dao.h"
#include "core/preferences/preferences_key.h"
#include "core/tools/json.h"
#include "service/servers/outbound/outbound_rows.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using AppWindowTest = test::AppWindowFixture;

TEST_F(AppWindowTest, OpensOnTheConnectBranchAndSurvivesARestartOverTheSameProfile) {
  EXPECT_TRUE(services().dataServicesBuilt());
  // The start-up left its marks in the profile; a second window over it starts the same way.
  EXPECT_FALSE(test::runTask(services().preferences().readFirstRun()));
  go(QStringLiteral("/settings"));
  reopenWindow();
  EXPECT_TRUE(router().location().startsWith(QStringLiteral("/connect")));
}

// The window is closed while the start-up's latency test of the stored servers still runs (its
// servers answer nowhere, so each batch waits for its time-out): the services go down cleanly.
TEST_F(AppWindowTest, ClosingDuringTheStartUpLatencyTestIsClean) {
  AppDatabase& db = services().database();
  for (int i = 0; i < 12; ++i) {
    const std::string tag = "unreachable-" + std::to_string(i);
    CoreConfigCompanion row = CoreConfigCompanion::insert(QString::fromStdString(tag), QStringLiteral("outbound"),
                                                          QStringLiteral("trojan"), 9000, 0);
    const std::string outbound = encodeSingleOutbound(
        {{"protocol", "trojan"},
         {"tag", tag},
         {"settings", {{"servers", {{{"address", "192.0.2.1"}, {"port", 9}, {"password", "p"}}}}}}});
    row.data = std::optional<QString>(QString::fromLatin1(QByteArray::fromStdString(outbound).toBase64()));
    test::runTask(CoreConfigDao(db).insertRow(row));
  }
  reopenWindow();
  ASSERT_TRUE(test::waitUntil([this] { return root().bus().state().pinging; }));
  closeWindow();
}

}  // namespace
}  // namespace tovik
