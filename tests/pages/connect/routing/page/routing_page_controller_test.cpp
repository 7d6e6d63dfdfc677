// The routing page's holder through the real coordinator and the real custom routing editor
// service on a temporary database: what it reads (with an unreadable route), choosing a mode
// (the question while connected, a decline, an unusable route, a complete configuration),
// deleting routes with the three wordings of the question (the active one switches to smart
// routing), the new-route choice, and late reads dropped by the five generations.

#include "pages/connect/routing/page/routing_page_controller.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/async/completion.h"
#include "core/async/launch.h"
#include "pages/connect/routing/custom/custom_routing_routes.h"
#include "../custom/custom_routing_fixture.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

using test::run;

// A read that takes its value at once and, when held, hands it over once the gate opens.
struct Held {
  bool hold = false;
  bool fail = false;
  std::shared_ptr<Completion> gate;
};

QCoro::Task<void> waitAtGate(std::shared_ptr<Held> held) {
  std::shared_ptr<Completion> gate = held->gate;
  held->hold = false;
  co_await gate->wait();
}
QCoro::Task<ConnectionConfiguration> heldConfiguration(std::shared_ptr<Held> held, ConnectionCoordinator* coordinator,
                                                       bool mine) {
  ConnectionConfiguration value = co_await coordinator->configuration();
  if (mine && held->hold) {
    co_await waitAtGate(held);
    if (held->fail) throw std::runtime_error("late read failed");
  }
  co_return value;
}
QCoro::Task<std::vector<RoutingProfileData>> heldRoutes(std::shared_ptr<Held> held, SqlExecutor* database, bool mine) {
  std::vector<RoutingProfileData> value = co_await RoutingProfileDao(*database).allRows();
  if (mine && held->hold) co_await waitAtGate(held);
  co_return value;
}
QCoro::Task<bool> heldProvider(std::shared_ptr<Held> held, bool mine) {
  if (mine && held->hold) {
    co_await waitAtGate(held);
    co_return true;
  }
  co_return false;
}

class RoutingPageControllerTest : public test::CustomRoutingTest {
 protected:
  void TearDown() override {
    if (controller) run(controller->close());
    controller.reset();
    CustomRoutingTest::TearDown();
  }

  RoutingPageController::Dependencies dependencies() {
    RoutingPageController::Dependencies d;
    d.service = serviceDependencies();
    d.chooseRouteKind = [this]() -> QCoro::Task<std::optional<bool>> {
      ++kindQuestions;
      co_return kindAnswer;
    };
    d.openNewAdvancedRoute = [this]() -> QCoro::Task<void> {
      ++newAdvanced;
      co_return;
    };
    return d;
  }

  RoutingPageController& open(RoutingPageController::Dependencies d) {
    controller = std::make_unique<RoutingPageController>(db(), *coordinator, ui, std::move(d));
    RoutingPageController* c = controller.get();
    // The first read, then the two watches' first deliveries.
    EXPECT_TRUE(test::waitUntil([c] { return c->state().configuration.has_value(); }));
    test::settle();
    return *controller;
  }
  RoutingPageController& open() { return open(dependencies()); }

  TrafficMode storedMode() { return stored().connection.trafficMode; }

  std::optional<bool> kindAnswer;
  int kindQuestions = 0;
  int newAdvanced = 0;
  std::unique_ptr<RoutingPageController> controller;
};

TEST_F(RoutingPageControllerTest, ReadsTheModeAndEveryRouteAndKeepsAnUnreadableOneApart) {
  const std::int64_t office = addRoute("Office", {domainRule("a", "a.com"), domainRule("b", "b.com")});
  // A row whose text is not a route: its card says why, and it cannot be chosen.
  const std::int64_t broken = run(RoutingProfileDao(db()).insertRow(
      RoutingProfileCompanion::insert(QStringLiteral("Broken"), QStringLiteral("!!"))));
  RoutingPageController& c = open();
  EXPECT_EQ(c.state().configuration->connection.trafficMode, TrafficMode::allVpn);
  ASSERT_EQ(c.state().profiles.size(), 2u);
  EXPECT_EQ(c.state().profileConfigurations.at(office)->ruleCount(), 2);
  EXPECT_TRUE(c.state().profileErrors.contains(broken));
  EXPECT_TRUE(c.canUseProfile(office));
  EXPECT_FALSE(c.canUseProfile(broken));
  EXPECT_FALSE(c.canUseProfile(9999));
  EXPECT_FALSE(c.canUseProfile(std::nullopt));
  EXPECT_FALSE(c.state().completeConfiguration);

  // Choosing it shows its read error and changes nothing; an id without a row is unavailable.
  run(c.select(TrafficMode::custom, broken));
  ASSERT_TRUE(c.state().error);
  // Said as a route that cannot be read, then why, never as a bare "failed".
  EXPECT_EQ(c.state().error->section(u'\n', 0, 0),
            QStringLiteral("Could not read this custom route. Use a custom routing JSON template."));
  EXPECT_FALSE(c.state().busy);
  run(c.select(TrafficMode::custom, 9999));
  EXPECT_EQ(c.state().error, QStringLiteral("Temporarily unavailable"));
  EXPECT_EQ(storedMode(), TrafficMode::allVpn);

  // A route stored by someone else arrives through the watch.
  addRoute("Home");
  ASSERT_TRUE(test::waitUntil([&c] { return c.state().profiles.size() == 3; }));
  EXPECT_FALSE(c.canAddRoute());
}

TEST_F(RoutingPageControllerTest, ChoosingAModeStoresItAndAsksFirstWhileConnected) {
  const std::int64_t office = addRoute("Office", {domainRule("a", "a.com")});
  RoutingPageController& c = open();

  // Disconnected: stored at once, no question.
  run(c.select(TrafficMode::custom, office));
  EXPECT_TRUE(ui.confirmations.empty());
  EXPECT_EQ(storedMode(), TrafficMode::custom);
  EXPECT_EQ(stored().connection.customId, office);
  EXPECT_EQ(c.state().configuration->connection.customId, office);
  EXPECT_FALSE(c.state().busy);

  // The stored mode again: nothing written, nothing asked.
  const std::string text = stored().encode();
  run(c.select(TrafficMode::custom, office));
  EXPECT_TRUE(ui.confirmations.empty());
  EXPECT_EQ(stored().encode(), text);

  // Connected: the question names the chosen mode; declining keeps the stored mode.
  connect();
  ui.confirmAnswers = {false, true};
  run(c.select(TrafficMode::allVpn));
  ASSERT_EQ(ui.confirmations.size(), 1u);
  EXPECT_EQ(ui.confirmations[0].subject, QStringLiteral("Will use: All via VPN"));
  EXPECT_EQ(storedMode(), TrafficMode::custom);
  EXPECT_FALSE(c.state().busy);
  EXPECT_EQ(stops, 0);

  run(c.select(TrafficMode::allVpn));
  EXPECT_TRUE(ui.toasts().isEmpty());
  EXPECT_EQ(storedMode(), TrafficMode::allVpn);
  EXPECT_FALSE(stored().connection.customId);
  EXPECT_EQ(c.state().configuration->connection.trafficMode, TrafficMode::allVpn);
  EXPECT_EQ(starts, 1);  // reconnected with the new mode
  EXPECT_EQ(coordinator->view().phase, ConnectionPhase::connected);
}

TEST_F(RoutingPageControllerTest, AnExpertConfigurationShowsTheNoticeAndStoresAsRuntimeNeutral) {
  ConnectionConfiguration config = stored();
  config.connection.expert = true;
  store(config);
  RoutingPageController& c = open();
  ASSERT_TRUE(test::waitUntil([&c] { return c.state().completeConfiguration; }));
  run(c.select(TrafficMode::smart));
  EXPECT_TRUE(ui.confirmations.empty());
  EXPECT_EQ(storedMode(), TrafficMode::smart);
  EXPECT_EQ(starts, 0);
}

TEST_F(RoutingPageControllerTest, DeletingARouteAsksInItsCaseAndTheActiveOneLeavesSmartRouting) {
  struct Case {
    const char* what;
    bool active;
    bool connected;
    const char* message;
    const char* confirm;
    TrafficMode after;
  };
  const Case cases[] = {
      {"another route", false, false, "This route and all of its rules will be removed.", "Delete route",
       TrafficMode::allVpn},
      {"the active route", true, false, "Smart Routing will be selected after this route is deleted.",
       "Delete and use Smart Routing", TrafficMode::smart},
      {"the active route while connected", true, true,
       "Deleting this route will briefly disconnect the VPN and reconnect using Smart Routing.", "Switch and reconnect",
       TrafficMode::smart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (coordinator->view().phase == ConnectionPhase::connected) run(coordinator->disconnect());
    run(RoutingProfileDao(db()).clear());
    const std::int64_t id = addRoute("Office", {domainRule("a", "a.com")});
    storeMode(c.active ? TrafficMode::custom : TrafficMode::allVpn,
              c.active ? std::optional<std::int64_t>(id) : std::nullopt);
    if (c.connected) connect();
    ui.confirmations.clear();
    RoutingPageController& page = open();
    const RoutingProfileData row = page.state().profiles.at(0);

    ui.confirmAnswers = {false};  // declined: nothing happens
    run(page.remove(row));
    ASSERT_EQ(ui.confirmations.size(), 1u);
    EXPECT_EQ(ui.confirmations[0].title, QStringLiteral("Delete Office?"));
    EXPECT_EQ(ui.confirmations[0].message, QString::fromUtf8(c.message));
    EXPECT_EQ(ui.confirmations[0].confirmLabel, QString::fromUtf8(c.confirm));
    EXPECT_EQ(routes().size(), 1u);

    ui.confirmAnswers = {true};
    run(page.remove(row));
    EXPECT_TRUE(routes().empty());
    EXPECT_EQ(storedMode(), c.after);
    EXPECT_FALSE(page.state().busy);
    EXPECT_FALSE(page.state().error);
    ASSERT_TRUE(test::waitUntil([&page] { return page.state().profiles.empty(); }));
    if (c.connected) {
      EXPECT_EQ(coordinator->view().phase, ConnectionPhase::connected);
    }
    run(controller->close());
    controller.reset();
  }
}

TEST_F(RoutingPageControllerTest, ANewRouteAsksItsKindAndAStoredOneOpensItsEditor) {
  const std::int64_t office = addRoute("Office");
  RoutingPageController& c = open();
  run(c.edit());  // dismissed: nothing opens
  EXPECT_EQ(kindQuestions, 1);
  EXPECT_TRUE(ui.pushes.empty());
  kindAnswer = false;
  run(c.edit());
  ASSERT_EQ(ui.pushes.size(), 1u);
  EXPECT_EQ(ui.pushes[0].first, QStringLiteral("custom-routing"));
  ASSERT_TRUE(ui.pushes[0].second.get<CustomRoutingParams>());
  EXPECT_FALSE(ui.pushes[0].second.get<CustomRoutingParams>()->id);
  kindAnswer = true;
  run(c.edit());
  EXPECT_EQ(newAdvanced, 1);
  run(c.edit(c.state().profiles.at(0)));
  ASSERT_EQ(ui.pushes.size(), 2u);
  EXPECT_EQ(ui.pushes[1].second.get<CustomRoutingParams>()->id, office);
  run(c.openRoutingData());
  EXPECT_EQ(ui.pushes.back().first, QStringLiteral("routing-data"));
}

// Each row moves one generation while a read waits, and the late result must give way to what
// arrived meanwhile.
TEST_F(RoutingPageControllerTest, LateReadsGiveWayToNewerOnes) {
  struct Case {
    const char* generation;
    // What is held: "configuration" or "routes" (the load's reads), or "provider" (the check).
    std::string hold;
    bool failLoad;
    std::function<void(RoutingPageController&)> meanwhile;
    std::function<void(RoutingPageController&)> check;
  };
  auto held = std::make_shared<Held>();
  const std::vector<Case> cases = {
      {"load", "configuration", true, [](RoutingPageController& c) { launch(&c, QStringLiteral("Load"), c.load()); },
       [](RoutingPageController& c) { EXPECT_FALSE(c.state().failed); }},
      {"configuration", "configuration", false,
       [this](RoutingPageController& c) {
         storeMode(TrafficMode::smart);  // the watch brings it while the load still holds allVpn
         EXPECT_TRUE(
             test::waitUntil([&c] { return c.state().configuration->connection.trafficMode == TrafficMode::smart; }));
       },
       [](RoutingPageController& c) {
         EXPECT_EQ(c.state().configuration->connection.trafficMode, TrafficMode::smart);
       }},
      {"profile", "routes", false,
       [this](RoutingPageController& c) {
         addRoute("Arrived");
         EXPECT_TRUE(test::waitUntil([&c] { return c.state().profiles.size() == 1; }));
       },
       [](RoutingPageController& c) { EXPECT_EQ(c.state().profiles.size(), 1u); }},
      {"action", "configuration", true, [](RoutingPageController& c) { test::run(c.select(TrafficMode::smart)); },
       [this](RoutingPageController& c) {
         EXPECT_FALSE(c.state().failed);
         EXPECT_EQ(storedMode(), TrafficMode::smart);
       }},
      {"completeness", "provider", false, [](RoutingPageController& c) { test::run(c.load()); },
       [](RoutingPageController& c) { EXPECT_FALSE(c.state().completeConfiguration); }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.generation);
    run(RoutingProfileDao(db()).clear());
    storeMode(TrafficMode::allVpn);
    RoutingPageController::Dependencies d = dependencies();
    SqlExecutor* database = &db();
    ConnectionCoordinator* target = coordinator.get();
    const std::string hold = row.hold;
    // The reads take their value at once and hand it over when the gate opens. (Plain lambdas
    // over coroutine functions: a read may outlive the holder that keeps these.)
    d.readConfiguration = [held, target, hold] { return heldConfiguration(held, target, hold == "configuration"); };
    d.readRoutes = [held, database, hold] { return heldRoutes(held, database, hold == "routes"); };
    // The held provider check answers "complete"; the ones after it answer no.
    d.providerConfiguration = [held, hold](ConnectionSettings, std::optional<ConnectionRuntime>) {
      return heldProvider(held, hold == "provider");
    };
    held->hold = false;
    RoutingPageController& c = open(std::move(d));
    const RoutingPageGenerations before = c.generations();

    held->hold = true;
    held->fail = row.failLoad;
    held->gate = Completion::create();
    launch(&c, QStringLiteral("Held load"), c.load());
    ASSERT_TRUE(test::waitUntil([&] { return !held->hold; }));
    row.meanwhile(c);
    held->gate->set();
    test::settle();
    ASSERT_TRUE(test::waitUntil([&c] { return !c.state().busy; }));
    test::settle();
    row.check(c);
    EXPECT_GT(c.generations().load, before.load);
    run(controller->close());
    controller.reset();
  }
}

}  // namespace
}  // namespace tovik
