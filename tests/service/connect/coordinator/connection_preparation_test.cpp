// Preparing a connection over a real database, with the core library's free-port request and
// the machine's interfaces standing in.

#include "service/connect/coordinator/connection_preparation.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "support/coordinator/fake_native_coordinator.h"
#include "core/errors/errors.h"
#include "service/connect/resolver/connection_resolution_exception.h"

namespace tovik {
namespace {

using test::run;

// Gives the failure as text, and a fixed text when the body returns normally, so that success can
// be compared in the same way. Anything not derived from std::exception passes through.
std::string errorOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

TEST(InboundApiConflict, FollowsTheListenerRules) {
  const int api = 18587;
  struct Case {
    const char* inbound;
    bool conflicts;
  };
  // The range 1000-20000 contains 18587, so it conflicts, while 18588 misses by one. An absent or
  // empty address counts as all addresses, and "::" takes IPv4 as well unless v6only is set. UDP
  // alone is no conflict: kcp, or xhttp over TLS with h3 as its one protocol. With "h2,h3" TCP is
  // still needed, and an empty network list counts as TCP.
  const std::vector<Case> cases = {
      {R"({"port":18587,"protocol":"socks"})", true},
      {R"({"port":18587,"protocol":"socks","listen":""})", true},
      {R"({"port":18587,"protocol":"socks","listen":"localhost"})", true},
      {R"({"port":18587,"protocol":"socks","listen":"0.0.0.0"})", true},
      {R"({"port":18587,"protocol":"socks","listen":"127.0.0.1"})", true},
      {R"({"port":18587,"protocol":"socks","listen":"::"})", true},
      {R"({"port":18587,"protocol":"socks","listen":"[::]"})", true},
      {R"({"port":18587,"protocol":"socks","listen":"::ffff:127.0.0.1"})", true},
      {R"({"port":"1000-20000","protocol":"http","listen":"127.0.0.1"})", true},
      {R"({"port":18587,"protocol":"socks","listen":"::","streamSettings":{"sockopt":{"v6only":true}}})", false},
      {R"({"port":18587,"protocol":"socks","listen":"::1"})", false},
      {R"({"port":18587,"protocol":"socks","listen":"127.0.0.2"})", false},
      {R"({"port":18587,"protocol":"socks","listen":"192.168.1.5"})", false},
      {R"({"port":18587,"protocol":"socks","listen":"my-host"})", false},
      {R"({"port":18587,"protocol":"socks","listen":42})", false},
      {R"({"port":18588,"protocol":"socks"})", false},
      {R"({"port":18587,"protocol":"socks","tag":"tunIn"})", false},
      {R"({"port":18587,"protocol":"TUN"})", false},
      {R"({"port":18587,"protocol":"wireguard"})", false},
      {R"({"port":18587,"protocol":"tunnel","settings":{"network":"udp"}})", false},
      {R"({"port":18587,"protocol":"tunnel","settings":{"allowedNetwork":"udp"}})", false},
      {R"({"port":18587,"protocol":"tunnel","settings":{"network":"tcp,udp"}})", true},
      {R"({"port":18587,"protocol":"shadowsocks","settings":{"network":[]}})", true},
      {R"({"port":18587,"protocol":"vless","streamSettings":{"network":"kcp"}})", false},
      {R"({"port":18587,"protocol":"vless","streamSettings":{"network":"xhttp","security":"tls",
           "tlsSettings":{"alpn":["h3"]}}})",
       false},
      {R"({"port":18587,"protocol":"vless","streamSettings":{"network":"xhttp","security":"tls",
           "tlsSettings":{"alpn":"h2,h3"}}})",
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConnectionPreparation::inboundConflictsWithHttpApi(parseJson(c.inbound), api), c.conflicts) << c.inbound;
  }
}

// The shared preparation, with the local API, the dependency wait and the free ports under each
// test's control.
class PreparationTest : public test::PreparedServersTest {
 protected:
  // Starts from the fixture's dependencies and replaces the three that the tests steer. The API
  // access is copied here, so a test has to set it before it calls prepare; the hooks read the
  // other members when they run.
  ConnectionPreparation::Dependencies deps() {
    ConnectionPreparation::Dependencies d = prepDeps();
    d.localApi = api;
    d.requireDependencies = [this](std::vector<QString> files) -> QCoro::Task<void> {
      required = files;
      // Runs a test's own change in the middle of a preparation, after the servers were chosen and
      // before they are checked again.
      if (duringWait) duringWait();
      co_return;
    };
    d.freePorts = [this](std::optional<std::vector<int>> excluded) -> QCoro::Task<std::vector<int>> {
      // Recorded before the pair is picked, because the length of this list is also the number of
      // the call. A missing exclusion list is recorded as an empty one.
      excludedSeen.push_back(excluded.value_or(std::vector<int>{}));
      // Calls walk through the pairs and then stay on the last. With two pairs, the first call
      // gets index 0, the second 1 and the third min(2, 1) = 1. The list must hold at least one
      // pair.
      const std::vector<int> pair = portPairs.at(std::min(excludedSeen.size() - 1, portPairs.size() - 1));
      co_return pair;
    };
    return d;
  }
  // Each call builds a new preparation, so nothing is carried over from one to the next except
  // what the fixture records.
  ConnectionRuntime prepare(const ConnectionConfiguration& configuration) {
    ConnectionPreparation preparation(db(), FilesTurn{}, deps());
    auto report = [this](const QSet<std::int64_t>& ids) { reported.push_back(ids); };
    return run(preparation.prepare(configuration, std::nullopt, report));
  }
  static ConnectionConfiguration allVpn(ServerSelection selection = ServerSelection::automatic()) {
    ConnectionConfiguration c;
    c.connection.selection = selection;
    c.connection.trafficMode = TrafficMode::allVpn;
    return c;
  }
  static LocalApiAccess enabledApi() {
    LocalApiAccess a = LocalApiAccess::disabledDefault();
    a.loadEnabled = []() -> QCoro::Task<bool> { co_return true; };
    return a;
  }

  LocalApiAccess api = LocalApiAccess::disabledDefault();
  std::vector<std::vector<int>> portPairs{{20001, 20002}};
  std::vector<std::vector<int>> excludedSeen;
  std::vector<QSet<std::int64_t>> reported;
  std::vector<QString> required;
  std::function<void()> duringWait;
};

// The two servers differ in their last argument, 500 against 20, and the automatic selection takes
// the one with 20.
TEST_F(PreparationTest, BuildsTheStartRequestForTheBestServer) {
  addServer("slow", 0, 500);
  const std::int64_t fast = addServer("fast", 0, 20);
  const ConnectionRuntime runtime = prepare(allVpn());

  const StartVpnRequest& request = runtime.request();
  // The order within the pair matters: the first free port goes to the SOCKS inbound and the
  // second to the metrics.
  EXPECT_EQ(request.socksPort, "20001");
  EXPECT_EQ(request.metricsPort, "20002");
  EXPECT_EQ(request.runDirectory, dir_.file(QStringLiteral("run")).toStdString());
  ASSERT_TRUE(request.tun.has_value());
  const Json invoke = parseJson(request.coreInvokeText.value());
  EXPECT_EQ(invoke["apiVersion"], 3);
  EXPECT_EQ(invoke["method"], "runXray");
  // The core's configuration travels as a text inside the request, not as a nested object, so it
  // can be compared character by character with the runtime's own copy.
  EXPECT_EQ(invoke["payload"]["xrayJson"].get<std::string>(), runtime.xrayJson());
  ASSERT_EQ(runtime.entries().size(), 1u);
  EXPECT_EQ(runtime.entries()[0].id, fast);
  EXPECT_NE(runtime.xrayJson().find("eth-test"), std::string::npos) << "the settled interface is bound";
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], QSet<std::int64_t>{fast});
  // The API port is kept clear; the LAN proxy is off by default.
  EXPECT_EQ(excludedSeen, (std::vector<std::vector<int>>{{LocalApiAccess::kDefaultPort}}));
  // The user's blank interface choice is what the runtime keeps.
  EXPECT_EQ(runtime.configuration().policy.xrayOutboundInterfaceName(), "");
}

TEST_F(PreparationTest, ExcludesTheLanProxyPortAndRetriesClashingPorts) {
  addServer("a");
  ConnectionConfiguration config = allVpn();
  // The policy is changed by way of its JSON form, which alters one setting and keeps the rest.
  Json policy = config.policy.toJson();
  policy["lanProxy"] = Json{{"enabled", true}, {"port", 11024}};
  config.policy = PlatformPolicy::fromJson(policy);
  ConnectionPreparation preparation(db(), FilesTurn{}, deps());
  // A port given as a list clashes if one of its members does. The first pair has 30001 and is
  // refused as a whole, although 40000 is free; the second pair, 40001 and 40002, is accepted on
  // the second call.
  const Json inbounds = parseJson(R"([{"port":"30001,30002"}])");
  portPairs = {{30001, 40000}, {40001, 40002}};
  excludedSeen.clear();
  EXPECT_EQ(run(preparation.allocateRuntimePorts(inbounds, {18587, 11024})), (std::vector<int>{40001, 40002}));
  EXPECT_EQ(excludedSeen.size(), 2u);

  portPairs = {{20001, 20002}};
  // Emptying the record also starts the pairs again from the first, since its length is the index.
  excludedSeen.clear();
  prepare(config);
  EXPECT_EQ(excludedSeen, (std::vector<std::vector<int>>{{18587, 11024}}));
}

TEST_F(PreparationTest, GivesUpAfterFiveClashingPortPairs) {
  ConnectionPreparation preparation(db(), FilesTurn{}, deps());
  // The range covers every port, so whichever pair is offered clashes. The limit on attempts is
  // what ends the loop.
  const Json everyPort = parseJson(R"([{"port":"1-65535"}])");
  EXPECT_EQ(errorOf([&] { run(preparation.allocateRuntimePorts(everyPort, {})); }), "Runtime ports are unavailable");
  EXPECT_EQ(excludedSeen.size(), 5u);
  EXPECT_EQ(excludedSeen[0], std::vector<int>{}) << "no exclusion list when nothing is excluded";
}

TEST_F(PreparationTest, AServerEditedWhilePreparingStopsThePreparation) {
  const std::int64_t id = addServer("a");
  // The row is changed while the preparation waits for its files, when the server has already been
  // chosen. Going on would start a core from data that is no longer stored.
  duringWait = [&] {
    CoreConfigData row = run(CoreConfigDao(db()).searchRow(id)).value();
    row.data = base64(encodeSingleOutbound({{"protocol", "trojan"}, {"tag", "a"}}));
    run(CoreConfigDao(db()).updateRow(row));
  };
  EXPECT_EQ(errorOf([&] { prepare(allVpn()); }), "A selected server changed during preparation");
  // The second run begins from the row as the first one left it, so the edit does not trouble it;
  // the deletion during its own wait does.
  duringWait = [&] { exec(QStringLiteral("DELETE FROM core_config WHERE id = ?"), {id}); };
  EXPECT_EQ(errorOf([&] { prepare(allVpn()); }), "A selected server changed during preparation");
}

TEST_F(PreparationTest, AnUnreadableSelectedServerFallsBackToAutomatic) {
  const std::int64_t good = addServer("good");
  const std::int64_t broken = addBrokenServer("broken");
  // The broken row is asked for by id, and the preparation goes on with the automatic selection
  // instead of failing. The runtime's configuration shows the new selection, while the fallback
  // keeps the old one and its name, so that the user can be told what was replaced.
  const ConnectionRuntime runtime = prepare(allVpn(ServerSelection::server(broken)));
  EXPECT_EQ(runtime.issue(), "selectionReset");
  ASSERT_TRUE(runtime.selectionFallback().has_value());
  EXPECT_EQ(runtime.selectionFallback()->originalSelection, ServerSelection::server(broken));
  EXPECT_EQ(runtime.selectionFallback()->sourceName, "broken");
  EXPECT_EQ(runtime.configuration().connection.selection, ServerSelection::automatic());
  EXPECT_EQ(runtime.entries().at(0).id, good);
}

TEST_F(PreparationTest, SelectionFailuresHaveTheirOwnErrors) {
  const std::int64_t appSub = addSubscription(QStringLiteral("appManaged"));
  const std::int64_t providerOfAppSub = addProvider(appSub);
  // Caught by hand because the failure value is checked here, and errorOf would give only the
  // text. The explicit failure is needed, as a preparation that succeeded would otherwise pass
  // unnoticed.
  try {
    prepare(allVpn(ServerSelection::server(999)));
    ADD_FAILURE() << "prepared a missing server";
  } catch (const ConnectionResolutionException& e) {
    EXPECT_EQ(e.failure(), ConnectionResolutionFailure::selectionUnavailable);
  }
  // The row exists, but it is a provider's profile under a subscription managed by the app, which
  // is reported differently from a missing row.
  EXPECT_EQ(errorOf([&] { prepare(allVpn(ServerSelection::server(providerOfAppSub))); }),
            "The selected configuration is incompatible with the subscription mode");
  EXPECT_EQ(errorOf([&] { prepare(allVpn(ServerSelection::source(999))); }),
            "The selected subscription is unavailable");
}

TEST_F(PreparationTest, AProviderProfilePreparesWithoutTheResolver) {
  const std::int64_t sub = addSubscription(QStringLiteral("providerManaged"));
  const std::int64_t id = addProvider(
      sub,
      R"({"inbounds":[{"port":18587,"protocol":"socks","listen":"127.0.0.1"}],"outbounds":[{"protocol":"freedom"}]})");
  // The profile's inbound would take the API port of an enabled API.
  api = enabledApi();
  // The port clash matters only while the API is enabled. The same profile is prepared without
  // complaint once the API is off.
  EXPECT_EQ(errorOf([&] { prepare(allVpn(ServerSelection::server(id))); }),
            "Configuration inbound conflicts with the HTTP API port");
  api = LocalApiAccess::disabledDefault();
  // The refused attempt may already have reported ids, and the count below is for the second
  // attempt alone.
  reported.clear();
  const ConnectionRuntime runtime = prepare(allVpn(ServerSelection::server(id)));
  ASSERT_TRUE(runtime.profile().has_value());
  EXPECT_TRUE(runtime.entries().empty());
  // The same id is reported twice on this path, and callers have to accept the repetition. The
  // entries stay empty because the profile is run as a whole rather than as a chosen server.
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], QSet<std::int64_t>{id});
  EXPECT_EQ(reported[1], QSet<std::int64_t>{id});
}

TEST_F(PreparationTest, ExpertModeUsesTheRawConfiguration) {
  ConnectionConfiguration config = allVpn();
  config.connection.expert = true;
  CoreConfigCompanion raw =
      CoreConfigCompanion::insert(QStringLiteral("My raw"), QStringLiteral("raw"), QString(), 0, 0);
  raw.data = std::optional<QString>(
      base64(R"({"inbounds":[{"port":18587,"protocol":"http"}],"outbounds":[{"protocol":"freedom","tag":"direct"}]})"));
  // The row's id is known only after the insert, so the selection of the raw configuration is
  // completed here.
  config.connection.rawId = run(CoreConfigDao(db()).insertRow(raw));
  Json policy = config.policy.toJson();
  policy["lanProxy"] = Json{{"enabled", true}, {"port", 11024}};
  config.policy = PlatformPolicy::fromJson(policy);

  const ConnectionRuntime runtime = prepare(config);
  EXPECT_EQ(runtime.rawName(), "My raw");
  ASSERT_EQ(reported.size(), 1u);
  // The report is still made in expert mode, with an empty set, as no stored server is part of a
  // raw configuration.
  EXPECT_TRUE(reported[0].isEmpty());
  EXPECT_EQ(excludedSeen.back(), std::vector<int>{18587}) << "the LAN proxy is off in expert mode";

  api = enabledApi();
  // The raw inbound names no address, so it counts as listening on all of them and takes the API's
  // port.
  EXPECT_EQ(errorOf([&] { prepare(config); }), "Configuration inbound conflicts with the HTTP API port");
  config.connection.rawId = 999;
  // The API is still enabled here, but the missing row is found first, as there is no inbound to
  // compare without it.
  EXPECT_EQ(errorOf([&] { prepare(config); }), "Raw configuration is unavailable");
}

TEST_F(PreparationTest, ADamagedRoutingDataIndexFailsASmartConnectionWithTheStoresMessage) {
  addServer("a");
  ConnectionConfiguration config = allVpn();
  config.connection.trafficMode = TrafficMode::smart;  // sends the region "CN" direct
  // The lambda returns nothing because ASSERT_TRUE leaves with a plain return. The file is closed
  // and its contents written out when the lambda ends, before the preparation reads it.
  const auto write = [this](const char* name, const QByteArray& bytes) {
    QDir().mkpath(dir_.file(QStringLiteral("dat")));
    QFile file(dir_.file(QStringLiteral("dat/") + QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  };
  const QByteArray index = R"({"codes":[{"code":"cn","ruleCount":5}],"categoryCount":1,"ruleCount":5})";
  write("geosite.json", index);
  // The text is cut off in the middle of its list, so it cannot be parsed. The other index is
  // whole, which shows that one damaged file is enough to fail the connection.
  write("geoip.json", R"({"codes":[{"code":"cn",)");
  EXPECT_EQ(errorOf([&] { prepare(config); }), "Invalid Geodata index");

  // Opening with Truncate removes the damaged text before the good one goes in. Nothing else
  // changes between the two runs, so the damaged index was the sole cause of the failure.
  write("geoip.json", index);
  EXPECT_EQ(errorOf([&] { prepare(config); }), "no error");
}

}  // namespace
}  // namespace tovik
