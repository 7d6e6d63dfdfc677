// Live traffic: sampled while a screen shows it, the window is visible and the core is up.

#include <gtest/gtest.h>

#include "support/coordinator/coordinator_host_fixture.h"

namespace tovik {
namespace {

using test::run;
using test::CoordinatorTest;
using P = ConnectionPhase;

// Every test starts connected and with no viewer registered, so any timer or read it sees comes
// from its own calls. A failed assertion in SetUp() keeps the test body from running.
class TrafficTest : public CoordinatorTest {
 protected:
  void SetUp() override {
    CoordinatorTest::SetUp();
    coordinator = make();
    run(coordinator->connect());
    ASSERT_EQ(coordinator->view().phase, P::connected);
  }
  const ConnectionView& view() const { return coordinator->view(); }

  std::unique_ptr<ConnectionCoordinator> coordinator;
  // Both viewers hold 0 and only their addresses are passed on, so the address is what tells one
  // viewer from the other.
  const int screen = 0;
  const int tray = 0;
};

TEST_F(TrafficTest, TheFirstSampleSetsTheBaselineAndTheSecondShowsRates) {
  EXPECT_EQ(host.reads, 0) << "nobody looks";
  host.uplink = 1000;
  host.downlink = 4000;
  coordinator->setTrafficVisible(&screen, true);
  EXPECT_TRUE(coordinator->trafficTimerActive());
  until([&] { return view().liveTraffic; });
  EXPECT_EQ(view().traffic->uplink, 1000);
  // Rates need two samples. The first read therefore shows the totals 1000 and 4000 with both
  // rates still at 0.
  EXPECT_EQ(view().uplinkRate, 0);
  EXPECT_EQ(view().downlinkRate, 0);

  // The host's counters are running totals: uplink goes from 1000 to 3500 and downlink from 4000
  // to 4500, and the rates are the differences.
  host.uplink += 2500;
  host.downlink += 500;
  run(coordinator->refreshTraffic());
  EXPECT_EQ(view().uplinkRate, 2500);  // over the fake core's 1,000 ms between samples
  EXPECT_EQ(view().downlinkRate, 500);

  // A second screen joins the running sampler without a new read.
  const int reads = host.reads;
  coordinator->setTrafficVisible(&tray, true);
  settle();
  EXPECT_EQ(host.reads, reads);
}

TEST_F(TrafficTest, AFailedReadKeepsTheTotalsAndRestartsTheBaseline) {
  coordinator->setTrafficVisible(&screen, true);
  until([&] { return view().liveTraffic; });
  host.uplink = 100;
  run(coordinator->refreshTraffic());
  // The rate must be above 0 here, otherwise the 0 after the failed read would prove nothing.
  ASSERT_GT(view().uplinkRate, 0);

  host.failRead = true;
  run(coordinator->refreshTraffic());
  EXPECT_FALSE(view().liveTraffic);
  EXPECT_EQ(view().uplinkRate, 0);
  EXPECT_EQ(view().traffic->uplink, 100) << "the last totals stay on screen";
  EXPECT_FALSE(view().issue.has_value()) << "a failed read never sets an issue";
  EXPECT_EQ(view().phase, P::connected);

  host.failRead = false;
  // Measured against the old total of 100 this would show a rate of 200. The failure dropped that
  // baseline, so 300 only becomes the new one, and the next sample gives 400 - 300 = 100.
  host.uplink = 300;
  run(coordinator->refreshTraffic());
  EXPECT_TRUE(view().liveTraffic);
  EXPECT_EQ(view().uplinkRate, 0) << "only the new baseline";
  host.uplink = 400;
  run(coordinator->refreshTraffic());
  EXPECT_EQ(view().uplinkRate, 100);
}

TEST_F(TrafficTest, HidingTheWindowStopsTheTimerAndShowingItReadsAtOnce) {
  coordinator->setTrafficVisible(&screen, true);
  until([&] { return view().liveTraffic; });
  coordinator->didChangeAppLifecycleState(AppLifecycleState::hidden);
  EXPECT_FALSE(coordinator->trafficTimerActive());
  // The count is taken after hiding, so the direct refreshTraffic() call below has to return
  // without reading.
  int reads = host.reads;
  run(coordinator->refreshTraffic());
  EXPECT_EQ(host.reads, reads) << "no reads while hidden";

  coordinator->didChangeAppLifecycleState(AppLifecycleState::resumed);
  EXPECT_TRUE(coordinator->trafficTimerActive());
  // Nothing in the test calls refreshTraffic() here, so the one further read has to be started by
  // the coordinator.
  until([&] { return host.reads == reads + 1; });

  // The last screen leaving stops it as well.
  coordinator->setTrafficVisible(&screen, false);
  EXPECT_FALSE(coordinator->trafficTimerActive());
  reads = host.reads;
  run(coordinator->refreshTraffic());
  EXPECT_EQ(host.reads, reads);
}

TEST_F(TrafficTest, AReadThatEndsAfterTheViewWasClearedIsDropped) {
  // The gate holds the read open: `reads` is already 1 while its result is still pending. The view
  // is cleared in that gap, and only then is the late result let through.
  host.readGate = Completion::create();
  coordinator->setTrafficVisible(&screen, true);
  until([&] { return host.reads == 1; });
  coordinator->clearTrafficView();
  host.readGate->set();
  settle();
  EXPECT_EQ(view().phase, P::disconnected);
  EXPECT_FALSE(view().traffic.has_value());
  EXPECT_FALSE(coordinator->trafficTimerActive());
}

TEST_F(TrafficTest, ACommandOrANonConnectedStatusStopsSampling) {
  coordinator->setTrafficVisible(&screen, true);
  until([&] { return view().liveTraffic; });
  // The gate is created after SetUp() has connected, so it holds only the preparation that apply()
  // starts.
  prepareGate = Completion::create();
  ConnectionConfiguration config = run(coordinator->configuration());
  config.connection.selection = ServerSelection::server(serverId);
  // A QCoro task starts running at once. Keeping it in a variable lets the test look at the timer
  // while the command is still under way.
  QCoro::Task<void> applying = coordinator->apply(config);
  // The first preparation belonged to connect() in SetUp(), so the second one shows that apply()
  // has reached the gate.
  until([&] { return prepares == 2; });
  EXPECT_FALSE(coordinator->trafficTimerActive());
  prepareGate->set();
  run(std::move(applying));
  EXPECT_TRUE(coordinator->trafficTimerActive()) << "connected again with a viewer";

  // The host's own status is changed before the event, so both sources give the coordinator the
  // same answer.
  host.status = VpnStatus::disconnecting;
  listener.vpnStatusChanged(VpnStatus::disconnecting);
  until([&] { return view().phase == P::disconnecting; });
  EXPECT_FALSE(coordinator->trafficTimerActive());
}

}  // namespace
}  // namespace tovik
