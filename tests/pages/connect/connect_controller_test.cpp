// The connect holder over a real database and the real coordinator with its native side
// standing in, with the recording window port.

#include <gtest/gtest.h>

#include <QThread>

#include "core/async/launch.h"
#include "pages/connect/connect_controller.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/recording_page_ui.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// Drives the connect action of a controller built over the fixture's database and a coordinator,
// then reads the phase, the pending change, the toasts and the native start and stop counts. A
// test stores its servers or sets startFailure first, then calls open(), which initializes the
// controller and waits for its first catalog. The press is either run to its end or launched, so
// that the test can act while it is under way. Teardown goes backwards: page, controller,
// coordinator, then the base fixture.
class ConnectControllerTest : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    coordinator_ = make();
  }
  void TearDown() override {
    // A test may have closed the page itself, as ClosingWhileConnecting does; then there is
    // nothing left to close.
    if (controller_ && controller_->isPageActive()) run(controller_->close());
    controller_.reset();
    coordinator_.reset();
    // Twenty rounds of 10 ms give queued events and work on other threads at least 200 ms to end
    // before the base fixture goes.
    for (int i = 0; i < 20; ++i) {
      settle();
      QThread::msleep(10);
    }
    FakeNativeCoordinatorTest::TearDown();
  }

  ConnectController& open() {
    ConnectController::Dependencies deps;
    deps.now = [this] { return now_; };
    controller_ = std::make_unique<ConnectController>(db(), *coordinator_, nullptr, ui_, deps);
    // Taken before initialize(), so the wait below compares against the unloaded catalog. A loaded
    // catalog without servers must count as a new snapshot too, or the test without servers would
    // fail here.
    const ServerCatalog empty = controller_->state().catalog;
    run(controller_->initialize());
    EXPECT_TRUE(waitUntil([&] { return !controller_->state().catalog.sameSnapshot(empty); }));
    return *controller_;
  }

  RuntimeTime now_ = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
  std::unique_ptr<ConnectionCoordinator> coordinator_;
  // Declared before controller_, so it is destroyed after the controller that uses it.
  RecordingPageUi ui_;
  std::unique_ptr<ConnectController> controller_;
};

TEST_F(ConnectControllerTest, ConnectsThenDisconnectsThroughTheCoordinator) {
  const std::int64_t a = storeServerForAllTraffic();
  ConnectionConfiguration config = run(coordinator_->configuration());
  config.connection.selection = ServerSelection::server(a);
  // The selection is committed before open(), so the controller finds server a chosen when it
  // first loads.
  run(ConnectionConfigDao(db()).commit(QString::fromStdString(config.encode())));
  ConnectController& c = open();
  ASSERT_TRUE(waitUntil([&] { return c.homeServerName().has_value(); }));
  EXPECT_EQ(c.homeServerName(), QString("a"));
  run(c.connectionAction());
  EXPECT_EQ(c.state().connectionView.phase, ConnectionPhase::connected);
  EXPECT_FALSE(c.state().pendingChange.has_value());
  EXPECT_EQ(starts, 1);
  // The same action now stops, because the phase is connected.
  run(c.connectionAction());
  EXPECT_EQ(c.state().connectionView.phase, ConnectionPhase::disconnected);
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(ui_.toasts().isEmpty());
}

TEST_F(ConnectControllerTest, ASecondPressWhileTheFirstRunsDoesNothing) {
  storeServerForAllTraffic();
  ConnectController& c = open();
  launch(nullptr, "first", c.connectionAction());
  EXPECT_EQ(c.state().pendingChange, QString("connection"));
  const ConnectionPhase phase = c.state().connectionView.phase;
  // The launched press may already have moved the phase on; the second press is made only while
  // the view still reads disconnected.
  if (phase == ConnectionPhase::disconnected) {
    run(c.connectionAction());  // settled with a pending change: ignored
  }
  ASSERT_TRUE(waitUntil([&] { return !c.state().pendingChange; }));
  EXPECT_EQ(starts, 1);
}

TEST_F(ConnectControllerTest, AFailedStartIsShownAndClearsThePendingChange) {
  storeServerForAllTraffic();
  startFailure = "startFailed";
  ConnectController& c = open();
  run(c.connectionAction());
  EXPECT_FALSE(c.state().pendingChange.has_value());
  ASSERT_EQ(ui_.toasts().size(), 1);
  EXPECT_EQ(c.state().connectionView.phase, ConnectionPhase::failed);
}

TEST_F(ConnectControllerTest, WithoutServersTheConnectFailsWithAToastNotACrash) {
  ConnectController& c = open();
  run(c.connectionAction());
  EXPECT_FALSE(c.state().pendingChange.has_value());
  EXPECT_EQ(ui_.toasts().size(), 1);
}

TEST_F(ConnectControllerTest, ConnectedMinutesCountWholeMinutesFromTheStart) {
  const RuntimeTime start(std::chrono::seconds(1000));
  // 59 min 59 s is 3599 s, which is cut to 59 and not rounded to 60; without a start the count is
  // 0.
  EXPECT_EQ(connectedMinutesBetween(start, start + std::chrono::minutes(59) + std::chrono::seconds(59)), 59);
  EXPECT_EQ(connectedMinutesBetween(start, start + std::chrono::minutes(60)), 60);
  EXPECT_EQ(connectedMinutesBetween(std::nullopt, start), 0);
  storeServerForAllTraffic();
  ConnectController& c = open();
  EXPECT_EQ(c.state().connectedMinutes, 0);
  run(c.connectionAction());
  EXPECT_EQ(c.state().connectedMinutes, 0);
}

TEST_F(ConnectControllerTest, InitializingTwiceOpensTheFeedsOnce) {
  storeServerForAllTraffic();
  ConnectController& c = open();
  // open() has initialized the controller already, so this is the second call.
  run(c.initialize());
  EXPECT_TRUE(c.state().ready);
  EXPECT_FALSE(c.state().failed);
  EXPECT_FALSE(c.activeProfileTitle().has_value());
}

TEST_F(ConnectControllerTest, ClosingWhileConnectingEndsQuietly) {
  storeServerForAllTraffic();
  ConnectController& c = open();
  launch(nullptr, "connect", c.connectionAction());
  run(c.close());
  // The coordinator's connect runs on without the page; it ends before the coordinator goes.
  ASSERT_TRUE(waitUntil([&] { return coordinator_->view().phase == ConnectionPhase::connected; }));
  // Gives a late toast its chance to appear before the check that there is none.
  settle();
  EXPECT_TRUE(ui_.toasts().isEmpty());
}

}  // namespace
}  // namespace tovik::test
