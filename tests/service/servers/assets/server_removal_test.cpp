// Deletions and selection checks through the real coordinator: what a preview says about the
// running connection, what the screen's answer leads to, and the recheck before anything goes.

#include <gtest/gtest.h>

#include <ostream>

#include "core/db/subscription_enums.h"
#include "core/errors/errors.h"
#include "server_asset_fixture.h"
#include "service/connect/raw_editor/raw_editor_exception.h"

namespace tovik::test {
namespace {

struct RemovalCase {
  const char* what;
  TrafficMode mode;
  // An index into the servers the test adds, as in the other lists of the case, because the ids
  // exist only once the rows are inserted.
  std::optional<int> finalExit;  // index of the smart final exit
  std::vector<int> remove;       // indexes of the servers to delete
  bool affectsRunning;
  // Expected when the deletion leaves no server the connection could run on, so that it ends
  // instead of moving to another one.
  bool disconnect;
  bool agree;  // the user's answer when the screen asks
  // Read only when the deletion is carried out; a declined case compares the running servers with
  // those from before the preview.
  std::set<int> runningAfter;
};

void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.what; }

class ServerRemovalTest : public ServerAssetTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(ServerRemovalTest, ThePreviewDecidesBetweenReconnectAndDisconnect) {
  const RemovalCase& c = GetParam();
  // Latencies make the first server the entry of an automatic selection.
  const std::vector<std::int64_t> servers{addValid("S0", 50), addValid("S1", 200), addValid("S2", 300)};
  // Generic because the case holds a vector of indexes to delete and a set of indexes left
  // running; both become a set of ids.
  const auto idsOf = [&servers](const auto& indexes) {
    std::set<std::int64_t> ids;
    for (const int i : indexes) ids.insert(servers[static_cast<std::size_t>(i)]);
    return ids;
  };
  // This has to be stored before connect(), which starts from the stored configuration.
  useConfiguration([&](ConnectionConfiguration& config) {
    config.connection.trafficMode = c.mode;
    if (c.finalExit) {
      // The smart settings are changed by copying their fields out, editing the copy and building
      // a new value from it.
      SmartRoutingSettings::Fields fields = config.connection.smart.fields();
      fields.finalExitId = servers[static_cast<std::size_t>(*c.finalExit)];
      config.connection.smart = SmartRoutingSettings(fields);
    }
  });
  connect();
  const std::set<std::int64_t> runningBefore = runningNodes();
  const std::string storedBefore = storedConfiguration().encode();
  ServerAssetService assets = service();

  const ServerRemoval removal = run(assets.previewRemoval(idsOf(c.remove)));
  EXPECT_EQ(removal.affectsRunning, c.affectsRunning);
  EXPECT_EQ(removal.disconnect, c.disconnect);
  // The removal carries the encoded configuration the preview was based on, so a change made
  // between the preview and the deletion can be noticed.
  EXPECT_EQ(removal.expectedConfiguration, storedBefore);
  EXPECT_EQ(storedConfiguration().encode(), storedBefore) << "a preview changes nothing";

  // The screen asks before a deletion that touches the running connection.
  if (removal.affectsRunning && !c.agree) {
    for (const std::int64_t id : servers) EXPECT_TRUE(rowOf(id).has_value());
    EXPECT_EQ(coordinator->view().phase, P::connected);
    EXPECT_EQ(runningNodes(), runningBefore);
    EXPECT_EQ(host.starts + host.stops, 0);
    return;
  }
  run(assets.remove(removal));
  // A row must be present exactly when its id was not on the list, so this catches both a server
  // left behind and one deleted by mistake.
  for (const std::int64_t id : servers) EXPECT_EQ(rowOf(id).has_value(), idsOf(c.remove).count(id) == 0) << id;
  // A reconnect is one stop and one start, a disconnect is one stop alone. Deleting S0 in the
  // third case gives 1 and 1 and leaves S1 running, as its 200 beats the 300 of S2; deleting the
  // unused S2 gives 0 and 0.
  EXPECT_EQ(host.stops, c.affectsRunning ? 1 : 0);
  EXPECT_EQ(host.starts, c.affectsRunning && !c.disconnect ? 1 : 0);
  EXPECT_EQ(coordinator->view().phase, c.disconnect ? P::disconnected : P::connected);
  EXPECT_EQ(runningNodes(), idsOf(c.runningAfter));
  const ConnectionConfiguration stored = storedConfiguration();
  // Applies when the final exit itself is deleted. Where S0 and S1 go and S2 is the final exit,
  // that row survives and its setting is not checked.
  if (c.finalExit && idsOf(c.remove).count(servers[static_cast<std::size_t>(*c.finalExit)]) > 0) {
    EXPECT_FALSE(stored.connection.smart.finalExitId().has_value()) << "a deleted final exit is cleared";
  }
}

// In the last case S2 is still stored after the deletion, yet the connection ends: a server
// reserved as the final exit does not also serve as the entry.
INSTANTIATE_TEST_SUITE_P(
    Deletions, ServerRemovalTest,
    ::testing::Values(
        RemovalCase{"every usable server, user says no", TrafficMode::allVpn, {}, {0, 1, 2}, true, true, false, {0}},
        RemovalCase{"every usable server, user says yes", TrafficMode::allVpn, {}, {0, 1, 2}, true, true, true, {}},
        RemovalCase{"the entry of several, reconnects", TrafficMode::allVpn, {}, {0}, true, false, true, {1}},
        RemovalCase{"an unused server", TrafficMode::allVpn, {}, {2}, false, false, true, {0}},
        RemovalCase{"the smart entry, reconnects", TrafficMode::smart, {}, {0}, true, false, true, {1}},
        RemovalCase{"the smart final exit, reconnects without it", TrafficMode::smart, 2, {2}, true, false, true, {0}},
        RemovalCase{"only the final exit would be left", TrafficMode::smart, 2, {0, 1}, true, true, true, {}}),
    [](const ::testing::TestParamInfo<RemovalCase>& info) { return caseName(info.param.what); });

TEST_F(ServerAssetTest, SubscriptionDeletionResetsItsSelectionAndIsRechecked) {
  const std::int64_t sub = addSubscription(subscriptionModeName(SubscriptionMode::appManaged));
  const std::int64_t first = addValid("Sub 1", 100, sub);
  const std::int64_t second = addValid("Sub 2", 150, sub);
  const std::int64_t manual = addValid("Manual", 300);
  // The selection is stored but nothing connects in this test, which is why the preview later
  // reports no effect on a running connection.
  useConfiguration(
      [&](ConnectionConfiguration& config) { config.connection.selection = ServerSelection::source(sub); });
  ServerAssetService assets = service();

  // Taking one server of the subscription keeps the selection; taking both resets it.
  EXPECT_EQ(run(assets.previewRemoval({first})).configuration.connection.selection, ServerSelection::source(sub));
  // The reset gives the automatic selection even though a manual server is still there to choose.
  EXPECT_EQ(run(assets.previewRemoval({first, second})).configuration.connection.selection,
            ServerSelection::automatic());

  // With a subscription given, the id list stays empty and the preview collects the subscription's
  // servers itself.
  const ServerRemoval whole = run(assets.previewRemoval({}, sub));
  EXPECT_EQ(whole.ids, (std::set<std::int64_t>{first, second}));
  EXPECT_EQ(whole.configuration.connection.selection, ServerSelection::automatic());
  EXPECT_FALSE(whole.affectsRunning);

  // A refresh added a server after the preview was made.
  const std::int64_t added = addValid("Sub 3", 120, sub);
  EXPECT_EQ(failureOf(assets.remove(whole)), "Deletion preview changed");
  // The refusal must come before any write: the subscription and the selection of it are both
  // still in place.
  EXPECT_TRUE(run(SubscriptionDao(db()).searchRow(sub)).has_value());
  EXPECT_EQ(storedConfiguration().connection.selection, ServerSelection::source(sub));

  // A refused preview cannot be used again; a new one takes in the added server, and the deletion
  // then covers all three.
  const ServerRemoval again = run(assets.previewRemoval({}, sub));
  run(assets.remove(again));
  EXPECT_FALSE(run(SubscriptionDao(db()).searchRow(sub)).has_value());
  for (const std::int64_t id : {first, second, added}) EXPECT_FALSE(rowOf(id).has_value()) << id;
  EXPECT_TRUE(rowOf(manual).has_value());
  EXPECT_EQ(storedConfiguration().connection.selection, ServerSelection::automatic());
}

TEST_F(ServerAssetTest, ManualGroupDeletion) {
  const std::int64_t group =
      run(ManualServerGroupDao(db()).insertRow(ManualServerGroupCompanion::insert(QStringLiteral("G"))));
  const std::int64_t inGroup = addValid("In group", 100);
  const std::int64_t outside = addValid("Outside", 200);
  // addValid has no parameter for a group, so the membership is written by updating the stored
  // row.
  CoreConfigData member = *rowOf(inGroup);
  member.manualGroupId = group;
  run(CoreConfigDao(db()).updateRow(member));
  ServerAssetService assets = service();

  struct Case {
    const char* what;
    std::optional<std::int64_t> source;
    std::optional<std::int64_t> group;
    std::string failure;
  };
  // A subscription and a group together are refused as a combination; the second case uses an id
  // beyond the one group inserted here.
  for (const Case& c : {Case{"both", std::int64_t{1}, group, "Choose a subscription or a manual group"},
                        Case{"missing group", std::nullopt, group + 100, "Manual group no longer exists"}}) {
    EXPECT_EQ(failureOf(assets.previewRemoval({}, c.source, c.group)), c.failure) << c.what;
  }

  // Naming the group selects its members, and the deletion takes the group's own row along with
  // them; a server outside the group is untouched.
  const ServerRemoval removal = run(assets.previewRemoval({}, std::nullopt, group));
  EXPECT_EQ(removal.ids, std::set<std::int64_t>{inGroup});
  run(assets.remove(removal));
  EXPECT_FALSE(run(ManualServerGroupDao(db()).searchRow(group)).has_value());
  EXPECT_FALSE(rowOf(inGroup).has_value());
  EXPECT_TRUE(rowOf(outside).has_value());
}

TEST_F(ServerAssetTest, ValidateSelection) {
  const std::int64_t sub = addSubscription(subscriptionModeName(SubscriptionMode::appManaged));
  const std::int64_t server = addValid("Server", 100);
  const std::int64_t subServer = addValid("Sub server", 100, sub);
  const std::int64_t provider = addProvider(sub);  // inactive while the subscription is app-managed
  const std::int64_t broken = addBrokenServer("Broken");
  ServerAssetService assets = service();
  // An inactive, an unreadable and a missing server share this one message, so a caller cannot
  // tell these cases apart by it.
  const std::string unavailable = "The selected configuration is unavailable in the subscription mode";
  struct Case {
    const char* what;
    ServerSelection selection;
    std::string failure;
  };
  // "no error" is what failureOf gives for a task that ends without throwing. Source 0 stands for
  // the manual servers, whose rows carry subscription id 0, so it passes without a subscription of
  // that id.
  for (const Case& c :
       {Case{"automatic", ServerSelection::automatic(), "no error"},
        Case{"manual servers", ServerSelection::source(0), "no error"},
        Case{"subscription", ServerSelection::source(sub), "no error"},
        Case{"missing subscription", ServerSelection::source(sub + 50), "Subscription no longer exists"},
        Case{"server", ServerSelection::server(server), "no error"},
        Case{"subscription server", ServerSelection::server(subServer), "no error"},
        Case{"inactive provider configuration", ServerSelection::server(provider), unavailable},
        Case{"unreadable server", ServerSelection::server(broken), unavailable},
        Case{"missing server", ServerSelection::server(server + 100), unavailable}}) {
    EXPECT_EQ(failureOf(assets.validateSelection(c.selection)), c.failure) << c.what;
  }
}

TEST_F(ServerAssetTest, ProviderConfigurationCopiedAsRaw) {
  const std::int64_t sub = addSubscription(subscriptionModeName(SubscriptionMode::providerManaged));
  // The profile has a socks inbound and nothing else, so a "tunIn" inbound found in the copy must
  // have been added while copying.
  const std::string profile =
      R"({"inbounds": [{"tag": "socks", "protocol": "socks", "listen": "127.0.0.1", "port": 10808}],)"
      R"( "outbounds": [{"tag": "proxy", "protocol": "freedom"}]})";
  const std::int64_t provider = addProvider(sub, profile);
  const std::int64_t server = addValid("Server", 100);
  ServerAssetService assets = service();

  // Compared as text and not as parsed JSON: the profile must come back character for character.
  EXPECT_EQ(run(assets.loadComplete(provider)).text, QString::fromStdString(profile));
  const std::int64_t rawId = run(assets.copyAsRaw(provider, QStringLiteral("From provider")));
  const CoreConfigData raw = *rowOf(rawId);
  EXPECT_EQ(raw.type, QStringLiteral("raw"));
  EXPECT_EQ(raw.name, QStringLiteral("From provider"));
  // Fatal, because front() on an empty vector is undefined behaviour.
  ASSERT_EQ(validatedRaw.size(), 1u);
  // This is the text that was handed to validation. It already has the new name and the runtime
  // form, so what gets validated is the converted document and not the provider's original.
  const Json stored = parseJson(validatedRaw.front());
  EXPECT_EQ(stored.at("name"), "From provider");
  bool tunnel = false;
  // The default value covers an inbound without a tag, which counts as not being the tunnel.
  for (const Json& inbound : stored.at("inbounds")) tunnel = tunnel || inbound.value("tag", "") == "tunIn";
  EXPECT_TRUE(tunnel) << "the copy is in the runtime form: " << validatedRaw.front();

  // An ordinary server row exists but is no provider configuration, so it gets the same answer as
  // an id that is not stored.
  for (const std::int64_t id : {server, provider + 100}) {
    EXPECT_EQ(failureOf(assets.loadComplete(id)), "Provider configuration no longer exists") << id;
  }
  // Three raw configurations are the most there can be.
  run(assets.copyAsRaw(provider, QStringLiteral("Second")));
  run(assets.copyAsRaw(provider, QStringLiteral("Third")));
  EXPECT_EQ(failureOf(assets.copyAsRaw(provider, QStringLiteral("Fourth"))), "limit");
  // Counted in the database, so a fourth copy that was inserted before being refused would show up
  // here.
  EXPECT_EQ(run(CoreConfigDao(db()).allRawRowsWithData()).size(), 3u);
}

}  // namespace
}  // namespace tovik::test
