// The advanced page's uptime holder over the real coordinator and database: the uptime text and
// its one-second timer, which runs only while the tab is seen and a connection is up.

#include "pages/advanced/advanced_controller.h"

#include <gtest/gtest.h>

#include "core/db/connection_config_dao.h"
#include "policy_fixture.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

using test::run;

class AdvancedControllerTest : public test::PolicyPagesTest {
 protected:
  std::unique_ptr<AdvancedController> open(std::string version = "1.8.4") {
    AdvancedController::Dependencies deps;
    deps.xrayVersion = [version]() -> QCoro::Task<std::string> { co_return version; };
    deps.nowMs = [this] { return now; };
    deps.appVisible = true;
    auto holder = std::make_unique<AdvancedController>(db(), *coordinator, deps);
    const AdvancedController* made = holder.get();
    EXPECT_TRUE(test::waitUntil([made] { return made->state().policy.has_value(); }));
    return holder;
  }
  std::int64_t startMs() const { return coordinator->view().runtime->startedAtMicroseconds() / 1000; }

  std::int64_t now = 0;
};

TEST_F(AdvancedControllerTest, DisconnectedShowsADashAndRunsNoTimer) {
  auto holder = open();
  EXPECT_EQ(holder->state().uptime, QStringLiteral("\u2014"));
  EXPECT_EQ(holder->state().xrayVersion, QStringLiteral("1.8.4"));
  ASSERT_TRUE(holder->state().policy);
  EXPECT_EQ(holder->state().policy->xrayOutboundInterfaceName(), "eth-test");
  holder->setVisible(true);
  EXPECT_FALSE(holder->timerActive());
  run(holder->close());
}

TEST_F(AdvancedControllerTest, TheTimerRunsOnlyWhileSeenAndConnected) {
  auto holder = open("");
  EXPECT_EQ(holder->state().xrayVersion, QStringLiteral("\u2014"));  // no answer keeps the dash
  connectNow();
  now = startMs() + (2 * 3600 + 3 * 60 + 4) * 1000;
  test::settle();
  EXPECT_EQ(holder->state().connection.phase, ConnectionPhase::connected);
  EXPECT_FALSE(holder->timerActive());  // not visible yet
  holder->setVisible(true);
  EXPECT_TRUE(holder->timerActive());
  EXPECT_EQ(holder->state().uptime, QStringLiteral("2:03:04"));
  // The other tab, or a hidden window, stops it; showing again restarts at the right value.
  holder->setVisible(false);
  EXPECT_FALSE(holder->timerActive());
  now += 10'000;
  holder->setVisible(true);
  EXPECT_EQ(holder->state().uptime, QStringLiteral("2:03:14"));
  holder->setAppVisible(false);
  EXPECT_FALSE(holder->timerActive());
  holder->setAppVisible(true);
  EXPECT_TRUE(holder->timerActive());
  run(coordinator->disconnect());
  test::settle();
  EXPECT_EQ(holder->state().uptime, QStringLiteral("\u2014"));
  EXPECT_FALSE(holder->timerActive());
  // Closing releases everything; nothing is published afterwards.
  connectNow();
  test::settle();
  EXPECT_TRUE(holder->timerActive());
  run(holder->close());
  EXPECT_FALSE(holder->timerActive());
}

TEST_F(AdvancedControllerTest, AnUnreadableConfigurationGivesNoPolicyAndTheRestGoesOn) {
  connectNow();
  auto holder = open();
  holder->setVisible(true);
  const ConnectionConfiguration good = stored();
  run(ConnectionConfigDao(db()).commit(QStringLiteral("{not json")));
  EXPECT_TRUE(test::waitUntil([&] { return !holder->state().policy; }));
  EXPECT_EQ(holder->state().xrayVersion, QStringLiteral("1.8.4"));
  now = startMs() + 61'000;
  EXPECT_TRUE(holder->timerActive());
  holder->setVisible(false);
  holder->setVisible(true);
  EXPECT_EQ(holder->state().uptime, QStringLiteral("0:01:01"));
  store(good);
  EXPECT_TRUE(test::waitUntil([&] { return holder->state().policy.has_value(); }));
  run(holder->close());
}

}  // namespace
}  // namespace tovik
