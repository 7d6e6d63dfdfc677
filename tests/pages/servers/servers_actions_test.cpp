// The servers holder's actions through the real services on a temporary database: deletions
// labelled from the real removal preview, favourites, and a latency test that a cancel stops.

#include <gtest/gtest.h>

#include <QThread>

#include "core/async/completion.h"
#include "core/async/launch.h"
#include "core/db/core_config_dao.h"
#include "core/preferences/preference_store.h"
#include "pages/servers/servers_controller.h"
#include "platform/posix/secret/aes_gcm_secret_protector.h"
#include "service/servers/subscription/subscription_service.h"
#include "service/shared/ping/ping_service.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/recording_page_ui.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

// Drives deletions, favourites and latency tests of ServersController and reads the outcome back
// from the database and from the holder's state. A test opens a holder, waits until its catalogue
// lists the stored rows and then runs an action. Two outer edges are replaced: the ping callback
// reports 123 ms for each row, and the delete question is recorded and answered from a field. Both
// read their fields when they are called, so a test sets the answer or the gate before it starts
// the action.
class ServersActionsTest : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    prefs_ = std::make_unique<PreferencesKey>(
        std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json"))),
        std::make_shared<AesGcmSecretProtector>([] { return QByteArray(32, 'k'); }));
    coordinator_ = make();
    PingService::Dependencies pd;
    pd.database = &db();
    pd.preferences = prefs_.get();
    pd.eventBus = [] { return static_cast<AppEventBus*>(nullptr); };
    // Counts the batch before waiting, so a test can tell that it has begun while the gate still
    // holds it. Without a gate it answers at once.
    pd.ping = [this](PingBatchRequest request) -> QCoro::Task<PingBatchResponse> {
      ++batches;
      // The local copy shares ownership, which keeps the gate alive across the wait even if the
      // fixture's member changes.
      auto gate = pingGate;
      if (gate) co_await gate->wait();
      PingBatchResponse response;
      response.results.emplace();
      // Gives one result for each requested row, in the order of the request.
      for (std::size_t i = 0; i < request.configs.size(); ++i) {
        PingBatchItemResponse item;
        item.success = true;
        item.delay = 123;
        response.results->push_back(item);
      }
      co_return response;
    };
    ping_ = std::make_unique<PingService>(pd);
    SubscriptionService::Dependencies sd;
    sd.database = &db();
    // Does nothing, so the subscription service starts no pings through it and batches counts what
    // the tests themselves cause.
    sd.schedulePing = [](std::int64_t) {};
    subscriptions_ = std::make_unique<SubscriptionService>(sd);
  }
  void TearDown() override {
    // Releases a batch that is still held, so its coroutine can run to its end while the objects
    // it uses exist.
    if (pingGate) pingGate->set();
    if (controller_ && controller_->isPageActive()) run(controller_->close());
    // The holder refers to the coordinator, the preferences and the services, so it goes first.
    // The pause that follows lets late work finish before the services and then the database are
    // taken down.
    controller_.reset();
    coordinator_.reset();
    for (int i = 0; i < 20; ++i) {
      settle();
      QThread::msleep(10);
    }
    ping_.reset();
    subscriptions_.reset();
    FakeNativeCoordinatorTest::TearDown();
  }

  ServersController& open() {
    ServersServices services;
    services.ping = ping_.get();
    services.subscriptions = subscriptions_.get();
    // Records the question before answering, so its wording can be checked for a refusal as well.
    services.dialogs.confirmDestructive = [this](DestructiveConfirmation c) -> QCoro::Task<bool> {
      questions.push_back(c);
      co_return answer;
    };
    controller_ = std::make_unique<ServersController>(db(), *coordinator_, *prefs_, nullptr, ui_, services);
    run(controller_->initialize());
    return *controller_;
  }
  void waitForServers(std::size_t n) {
    ASSERT_TRUE(waitUntil([&] { return controller_->state().servers().size() == n; }));
  }
  // Copies the row from the holder's current snapshot, not from the database. An unknown id marks
  // the test as failed and yields a default row, so the test runs on.
  CoreConfigData rowOf(std::int64_t id) {
    for (const CoreConfigData& row : controller_->state().servers()) {
      if (row.id == id) return row;
    }
    ADD_FAILURE() << "no row " << id;
    return {};
  }
  // Reads the database anew and bypasses the holder; nullopt means that no active server row has
  // this id.
  std::optional<CoreConfigData> stored(std::int64_t id) {
    const auto rows = run(CoreConfigDao(db()).allActiveServerRows());
    for (const CoreConfigData& row : rows) {
      if (row.id == id) return row;
    }
    return std::nullopt;
  }

  std::unique_ptr<PreferencesKey> prefs_;
  std::unique_ptr<ConnectionCoordinator> coordinator_;
  std::unique_ptr<PingService> ping_;
  std::unique_ptr<SubscriptionService> subscriptions_;
  RecordingPageUi ui_;
  std::unique_ptr<ServersController> controller_;
  std::vector<DestructiveConfirmation> questions;
  // Declines unless a test sets it to true.
  bool answer = false;
  int batches = 0;
  // Null lets pings answer at once. A test that wants to look at a running batch sets it before
  // starting.
  std::shared_ptr<Completion> pingGate;
};

TEST_F(ServersActionsTest, RemovingTheServerInUseAsksToReconnectAndDecliningKeepsIt) {
  const std::int64_t a = storeServerForAllTraffic();
  // The second server is what makes a reconnect possible. When the server in use is the only one,
  // as in the next test, the label says disconnect.
  const std::int64_t b = addServer("b");
  ServersController& c = open();
  waitForServers(2);
  run(c.choose(ServerSelection::server(a)));
  run(coordinator_->connect());
  ASSERT_EQ(coordinator_->view().phase, ConnectionPhase::connected);
  // The running entries reach the holder on their own path, so a finished connect does not yet
  // mean that they are there.
  ASSERT_TRUE(waitUntil([&] { return c.runningEntries().contains(a); }));

  run(c.remove(QStringLiteral("a"), {a}));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].title, "Delete this server?");
  EXPECT_EQ(questions[0].message, "a");
  EXPECT_EQ(questions[0].confirmLabel, "Delete and reconnect");
  EXPECT_TRUE(questions[0].warning.endsWith(ui_.texts().prototypeReconnectNotice()));
  // The question was declined, so the row is still stored and the pending mark has been cleared.
  EXPECT_TRUE(stored(a));
  EXPECT_TRUE(c.state().pending.isEmpty());
}

TEST_F(ServersActionsTest, RemovingTheLastServerInUseDisconnects) {
  const std::int64_t a = storeServerForAllTraffic();
  ServersController& c = open();
  waitForServers(1);
  run(c.choose(ServerSelection::server(a)));
  run(coordinator_->connect());
  ASSERT_TRUE(waitUntil([&] { return c.runningEntries().contains(a); }));
  answer = false;
  run(c.remove(QStringLiteral("a"), {a}));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].confirmLabel, "Delete and disconnect");
  EXPECT_EQ(questions[0].warning, ui_.texts().prototypeDeletedServerSelectionNotice());
}

TEST_F(ServersActionsTest, AServerNotInUseIsDeletedWithThePlainLabel) {
  addServer("a");
  const std::int64_t b = addServer("b");
  ServersController& c = open();
  waitForServers(2);
  answer = true;
  run(c.serverAction(rowOf(b), ServerAction::remove));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].confirmLabel, "Delete");
  EXPECT_FALSE(stored(b));
}

TEST_F(ServersActionsTest, ClosingWhileTheDeletionIsAskedRemovesNothing) {
  const std::int64_t a = addServer("a");
  ServersController& c = open();
  waitForServers(1);
  // One completion reports that the question is open, the other keeps it open until the test lets
  // go.
  auto asked = Completion::create();
  auto never = Completion::create();
  ServersServices services;
  services.dialogs.confirmDestructive = [asked, never](DestructiveConfirmation) -> QCoro::Task<bool> {
    asked->set();
    co_await never->wait();
    co_return true;
  };
  // A holder whose question stays open.
  auto held = std::make_unique<ServersController>(db(), *coordinator_, *prefs_, nullptr, ui_, services);
  run(held->initialize());
  ASSERT_TRUE(waitUntil([&] { return held->state().servers().size() == 1; }));
  ServersController* holder = held.get();
  launch(held.get(), QStringLiteral("Remove"),
         [holder, a]() -> QCoro::Task<void> { co_await holder->remove(QStringLiteral("a"), {a}); });
  ASSERT_TRUE(waitUntil([&] { return asked->isSet(); }));
  // The row comes from the other holder over the same database. It fits because the busy check
  // goes by the server, not by whose snapshot the row was read from.
  EXPECT_TRUE(held->serverBusy(c.state().servers().front()));
  run(held->close());
  // The question now returns yes, but its holder is closed. The settling rounds let this late
  // answer arrive before the holder is destroyed, and the row must survive it.
  never->set();
  for (int i = 0; i < 5; ++i) settle();
  held.reset();
  EXPECT_TRUE(stored(a));
  EXPECT_TRUE(ui_.toasts().empty());
}

TEST_F(ServersActionsTest, FavouriteIsWrittenAndItsMarkGoes) {
  const std::int64_t a = addServer("a");
  ServersController& c = open();
  waitForServers(1);
  run(c.toggleFavorite(rowOf(a)));
  EXPECT_TRUE(stored(a)->favorite);
  EXPECT_TRUE(c.state().favoritingServerIds.empty());
  EXPECT_TRUE(c.state().pending.isEmpty());
}

TEST_F(ServersActionsTest, ALatencyTestFillsTheDelays) {
  // The row starts at 9000, which the labels show as not tested, so the 123 read later can only
  // come from this test.
  const std::int64_t a = addServer("a", 0, 9000);
  ServersController& c = open();
  waitForServers(1);
  run(c.test({rowOf(a)}, kUngroupedGroupId));
  EXPECT_EQ(stored(a)->delay, 123);
  EXPECT_TRUE(c.state().serverTests.empty());
  // Disconnected: no warning was asked.
  EXPECT_TRUE(ui_.confirmations.empty());
}

TEST_F(ServersActionsTest, CancellingAGroupsTestStopsTheRunningBatch) {
  const std::int64_t a = addServer("a", 0, 9000);
  ServersController& c = open();
  waitForServers(1);
  pingGate = Completion::create();
  bool ended = false;
  // The lambda is kept in a variable because its coroutine uses the captures after being
  // suspended, and those live in the lambda object.
  auto start = [&]() -> QCoro::Task<void> {
    co_await c.test({rowOf(a)}, kUngroupedGroupId);
    ended = true;
  };
  launch(&c, QStringLiteral("Test"), start());
  // Once the count is 1, the batch is inside the ping callback and waits at the gate.
  ASSERT_TRUE(waitUntil([&] { return batches == 1; }));
  EXPECT_TRUE(c.testingGroup(kUngroupedGroupId));
  // A second test of the same group while one runs is dropped.
  run(c.test({rowOf(a)}, kUngroupedGroupId));
  EXPECT_EQ(batches, 1);

  // Cancelling only marks the group at first; the mark is visible until the test has ended, which
  // happens while the gate is still closed.
  c.cancelTest(kUngroupedGroupId);
  EXPECT_TRUE(c.cancellingGroup(kUngroupedGroupId));
  // The test ends without the core answering; its late answer is not written.
  ASSERT_TRUE(waitUntil([&] { return ended; }));
  EXPECT_FALSE(c.testingGroup(kUngroupedGroupId));
  pingGate->set();
  for (int i = 0; i < 5; ++i) settle();
  // The late answer carried 123; the stored delay is still the one from before the test.
  EXPECT_EQ(stored(a)->delay, 9000);
  EXPECT_TRUE(ui_.toasts().empty());
}

TEST_F(ServersActionsTest, TestingWhileConnectedAsksFirstAndNoStopsIt) {
  const std::int64_t a = storeServerForAllTraffic();
  ServersController& c = open();
  waitForServers(1);
  run(coordinator_->connect());
  ASSERT_EQ(coordinator_->view().phase, ConnectionPhase::connected);
  // This question goes through the window port, not through the delete dialog of the fixture, so
  // its answer is queued there.
  ui_.confirmAnswers.push_back(false);
  run(c.test({rowOf(a)}));
  ASSERT_EQ(ui_.confirmations.size(), 1u);
  EXPECT_EQ(ui_.confirmations[0].title, "VPN is on");
  EXPECT_EQ(ui_.confirmations[0].confirmLabel, "Continue test");
  EXPECT_EQ(batches, 0);
}

}  // namespace
}  // namespace tovik::test
