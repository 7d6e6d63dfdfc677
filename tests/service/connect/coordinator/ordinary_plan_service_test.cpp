// Remembering the last ordinary selection across provider profiles, over a real database.

#include "service/connect/coordinator/ordinary_plan_service.h"

#include <gtest/gtest.h>

#include "support/coordinator/coordinator_fixture.h"

namespace tovik {
namespace {

using test::run;

// Checks how the last ordinary selection survives a change of configuration, with rows in a real
// database deciding which selections count as ordinary. The tests add subscriptions, servers and
// provider rows first, then build a stored and a next configuration around their ids. Both go
// through the retain step, and the remembered selection is read from its result. The last test
// asks the related question of whether a selection runs on a provider's own configuration.
class OrdinaryPlanTest : public test::StoredServersTest {
 protected:
  ConnectionConfiguration config(ServerSelection selection, std::optional<ServerSelection> remembered = std::nullopt,
                                 bool expert = false) {
    ConnectionConfiguration c;
    c.connection.selection = selection;
    c.connection.rememberedOrdinarySelection = remembered;
    c.connection.expert = expert;
    return c;
  }
  std::optional<ServerSelection> retained(const ConnectionConfiguration& stored, const ConnectionConfiguration& next) {
    OrdinaryPlanService service(db());
    return run(service.retain(stored, next)).connection.rememberedOrdinarySelection;
  }
};

TEST_F(OrdinaryPlanTest, RemembersTheLastOrdinarySelection) {
  const std::int64_t appSub = addSubscription(QStringLiteral("appManaged"));
  const std::int64_t providerSub = addSubscription(QStringLiteral("providerManaged"));
  const std::int64_t a = addServer("a");
  const std::int64_t b = addServer("b");
  const std::int64_t broken = addBrokenServer("broken");
  const std::int64_t p1 = addProvider(providerSub);
  const std::int64_t p2 = addProvider(providerSub);
  const ServerSelection autoSel = ServerSelection::automatic();
  // This equals the selection of the manual servers row below. That row starts with nothing
  // remembered, so its expected value can only come from the next selection.
  const ServerSelection old = ServerSelection::source(0);

  struct Case {
    const char* name;
    ConnectionConfiguration stored;
    ConnectionConfiguration next;
    std::optional<ServerSelection> expected;
  };
  // An ordinary next selection is remembered itself: going from a to b gives b. Otherwise a value
  // already remembered wins over the stored selection, so automatic with old, moving to a
  // provider-managed source, gives old. Only with nothing remembered does the stored selection
  // step in, as in the first row, and a provider server does not qualify for that, as in the last
  // row. Repeating the same selection must leave old in place and not replace it with a.
  const std::vector<Case> cases = {
      {"automatic to provider keeps automatic", config(autoSel), config(ServerSelection::server(p1)), autoSel},
      {"server to server keeps the new one", config(ServerSelection::server(a), old),
       config(ServerSelection::server(b)), ServerSelection::server(b)},
      {"same selection again changes nothing", config(ServerSelection::server(a), old),
       config(ServerSelection::server(a), old), old},
      {"provider to provider keeps it", config(ServerSelection::server(p1), old), config(ServerSelection::server(p2)),
       old},
      {"provider-managed source is never kept", config(autoSel, old), config(ServerSelection::source(providerSub)),
       old},
      {"app-managed source is kept", config(autoSel, old), config(ServerSelection::source(appSub)),
       ServerSelection::source(appSub)},
      {"manual servers are kept", config(autoSel), config(ServerSelection::source(0)), ServerSelection::source(0)},
      {"missing subscription is not kept", config(autoSel, old), config(ServerSelection::source(999)), old},
      {"unreadable server is not kept", config(autoSel, old), config(ServerSelection::server(broken)), old},
      {"expert mode carries it over", config(autoSel, old), config(ServerSelection::server(p1), std::nullopt, true),
       old},
      {"nothing remembered stays absent", config(ServerSelection::server(p1)), config(ServerSelection::server(p2)),
       std::nullopt},
  };
  for (const Case& c : cases) {
    // The row's name is printed on a mismatch, and the remaining rows still run.
    EXPECT_EQ(retained(c.stored, c.next), c.expected) << c.name;
  }
}

TEST_F(OrdinaryPlanTest, KeepsTheRestOfTheNextConfiguration) {
  ConnectionConfiguration next = config(ServerSelection::server(addServer("a")));
  next.connection.trafficMode = TrafficMode::allVpn;
  OrdinaryPlanService service(db());
  const ConnectionConfiguration result = run(service.retain(config(ServerSelection::automatic()), next));
  // The policy is compared through its JSON form, so a change in a policy field that JSON carries
  // would show here.
  EXPECT_EQ(result.policy.toJson(), next.policy.toJson());
  EXPECT_EQ(result.connection.trafficMode, TrafficMode::allVpn);
  EXPECT_EQ(result.connection.selection, next.connection.selection);
}

TEST_F(OrdinaryPlanTest, TellsWhenAProviderProfileDrivesTheConnection) {
  const std::int64_t providerSub = addSubscription(QStringLiteral("providerManaged"));
  const std::int64_t appSub = addSubscription(QStringLiteral("appManaged"));
  const std::int64_t active = addProvider(providerSub);
  const std::int64_t inactive = addProvider(appSub);  // a provider row of an app-managed subscription is not usable
  const std::int64_t server = addServer("a");
  // The selection and expert mode are the only settings that vary, so a differing answer comes
  // from them or from the rows added above.
  auto uses = [&](ServerSelection selection, bool expert = false) {
    ConnectionSettings settings;
    settings.selection = selection;
    settings.expert = expert;
    return run(OrdinaryPlanService::usesProviderConfiguration(db(), settings, std::nullopt));
  };
  EXPECT_TRUE(uses(ServerSelection::server(active)));
  // The same server that just gave true gives false here: expert mode outweighs the provider
  // profile.
  EXPECT_FALSE(uses(ServerSelection::server(active), true));
  EXPECT_FALSE(uses(ServerSelection::server(inactive)));
  EXPECT_FALSE(uses(ServerSelection::server(server)));
  EXPECT_FALSE(uses(ServerSelection::automatic()));
}

}  // namespace
}  // namespace tovik
