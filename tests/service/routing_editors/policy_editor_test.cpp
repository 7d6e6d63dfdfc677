// Saving the platform policy through the real coordinator: which edits reach the running
// tunnel, the LAN proxy port checks, and stale drafts.

#include "service/advanced/policy_editor/policy_editor_service.h"

#include <gtest/gtest.h>

#include "editors_fixture.h"

namespace tovik {
namespace {

using test::failureOf;
using test::run;

// Each save here goes through load, a change to the draft's JSON, and save. The counters for
// questions, starts and stops then show how far the edit got.
class PolicyEditorTest : public test::EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    ConnectionConfiguration config = stored();
    Json policy = config.policy.toJson();
    // A policy with a blank interface name is refused by default, so a name is stored up front to
    // keep that check out of the other tests.
    policy["xrayOutboundInterfaceName"] = "eth-test";
    config.policy = PlatformPolicy::fromJson(policy);
    store(config);
  }

  PolicyEditorService editor() {
    PolicyEditorService::Options options;
    // A fixed port takes the place of asking for the local API's port, so the conflict cases can
    // name it exactly.
    options.reservedPort = []() -> QCoro::Task<int> { co_return 18587; };
    return PolicyEditorService(db(), *coordinator, options);
  }

  // Counts how often the user is asked. The coroutine reads its captures through the lambda
  // object, which must therefore outlive it. The temporaries passed by the tests last until the
  // surrounding run or failureOf expression ends.
  PolicyEditorService::Confirm answer(bool yes) {
    return [this, yes](bool) -> QCoro::Task<bool> {
      ++questions;
      co_return yes;
    };
  }

  // Changes the stored configuration and leaves the coordinator alone, so a running connection
  // keeps what it started with. Leaving out the last two arguments clears any custom route and
  // expert mode set before.
  void mode(TrafficMode traffic, std::optional<std::int64_t> customId = std::nullopt, bool expert = false) {
    ConnectionConfiguration config = stored();
    config.connection.trafficMode = traffic;
    config.connection.customId = customId;
    config.connection.expert = expert;
    store(config);
  }

  // Writes the row directly as base64 of the JSON, without the custom route service, so a test can
  // store inbounds that clash with the LAN proxy.
  std::int64_t advancedRoute(const Json& document) {
    RoutingProfileCompanion row = RoutingProfileCompanion::insert(
        QStringLiteral("Advanced"), QString::fromLatin1(QByteArray::fromStdString(document.dump()).toBase64()));
    row.advanced = true;
    return run(RoutingProfileDao(db()).insertRow(row));
  }

  int questions = 0;
};

TEST_F(PolicyEditorTest, OnlyRuntimeMembersAskAndRestart) {
  connect();
  PolicyEditorService service = editor();

  PolicyEditorDraft port = run(service.load());
  port.policy["lanProxy"]["port"] = 12000;
  port.policy["dnsServerName"] = "dns.example";
  EXPECT_TRUE(port.hasChanges());
  // The answer would be no, so a save that returns true shows that nobody was asked.
  EXPECT_TRUE(run(service.save(answer(false), port)));
  // The counters only go up, so a sum of zero means that each of them is zero.
  EXPECT_EQ(questions + starts + stops, 0);
  EXPECT_EQ(stored().policy.lanProxyPort(), 12000);

  PolicyEditorDraft level = run(service.load());
  level.policy["log"]["level"] = "debug";
  const std::string before = storedText();
  // A declined question makes save return false and leaves the stored text untouched. The same
  // draft is then still current and can be saved again below.
  EXPECT_FALSE(run(service.save(answer(false), level)));
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(storedText(), before);
  EXPECT_EQ(starts + stops, 0);
  EXPECT_TRUE(run(service.save(answer(true), level)));
  EXPECT_EQ(questions, 2);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(stored().policy.logLevel(), "debug");
  // The new level must reach the running core's configuration as well as the database.
  EXPECT_EQ(runtime->configuration().policy.logLevel(), "debug");
}

TEST_F(PolicyEditorTest, DialingCountsOnlyWhereTheManagedServersDial) {
  const std::int64_t basicId = addRoute(*basic("Basic"));
  const std::int64_t advancedId = advancedRoute({{"outbounds", Json::array({Json::object()})}});
  struct Case {
    const char* what;
    TrafficMode traffic;
    std::optional<std::int64_t> customId;
    bool asks;
  };
  // The advanced route stands last for a reason. The first three cases are declined and store
  // nothing, so each starts from the same strategy. The last one is stored, and a case after it
  // would find "ipv6First" already in place and have no change to ask about.
  const std::vector<Case> cases = {
      {"all VPN", TrafficMode::allVpn, std::nullopt, true},
      {"smart", TrafficMode::smart, std::nullopt, true},
      {"basic route", TrafficMode::custom, basicId, true},
      {"advanced route", TrafficMode::custom, advancedId, false},
  };
  for (const Case& c : cases) {
    // The connection starts in all-VPN mode and the mode under test is stored afterwards. The
    // editor then judges the edit by the stored mode while a tunnel is up.
    mode(TrafficMode::allVpn);
    connect();
    mode(c.traffic, c.customId);
    questions = 0;
    PolicyEditorService service = editor();
    PolicyEditorDraft draft = run(service.load());
    draft.policy["dialing"]["domainStrategy"] = "ipv6First";
    // Since the answer is no, save returns false exactly when it had to ask. A true result means
    // the change was stored without a question.
    EXPECT_EQ(run(service.save(answer(false), draft)), !c.asks) << c.what;
    EXPECT_EQ(questions, c.asks ? 1 : 0) << c.what;
    run(coordinator->disconnect());
  }
}

TEST_F(PolicyEditorTest, TheProjectionFollowsIpv6) {
  // Merges the changes into the default document, so nested objects keep the members that are not
  // named, and each comparison differs in just the values it spells out.
  auto policy = [](const Json& changes) {
    Json document = PlatformPolicy::defaultDocument();
    document.merge_patch(changes);
    return PlatformPolicy::fromJson(document);
  };
  const auto same = [](const PlatformPolicy& a, const PlatformPolicy& b) {
    return PolicyEditorService::sameRuntime(a, b, ConnectionPlatform::windows, true, WindowsMode::exe);
  };
  const Json off = {{"ipv6Enabled", false}};
  // With IPv6 off every strategy but "system" dials IPv4 only, and happy eyeballs is moot.
  EXPECT_TRUE(
      same(policy({{"ipv6Enabled", false}, {"dialing", {{"domainStrategy", "ipv4"}}}}),
           policy({{"ipv6Enabled", false}, {"dialing", {{"domainStrategy", "ipv6First"}, {"happyEyeballs", true}}}})));
  // "system" is the exception: it stays distinct from "ipv4" even with IPv6 off, so switching
  // between them counts as a runtime change.
  EXPECT_FALSE(same(policy({{"ipv6Enabled", false}, {"dialing", {{"domainStrategy", "system"}}}}),
                    policy({{"ipv6Enabled", false}, {"dialing", {{"domainStrategy", "ipv4"}}}})));
  // The IPv6 DNS address has no effect while IPv6 is off. The next check makes the same change to
  // the default policy, where it does count.
  EXPECT_TRUE(same(policy(off), policy({{"ipv6Enabled", false}, {"dnsIpv6Address", "2001:db8::1"}})));
  EXPECT_FALSE(same(policy(Json::object()), policy({{"dnsIpv6Address", "2001:db8::1"}})));
  EXPECT_TRUE(
      same(policy(Json::object()), policy({{"lanProxy", {{"enabled", true}}}, {"dnsServerName", "x.example"}})));
  const Json projection =
      PolicyEditorService::effectiveRuntime(policy(off), ConnectionPlatform::windows, WindowsMode::exe);
  // Members without effect are left out of the projection, which is what makes two policies that
  // differ in them compare as equal.
  EXPECT_FALSE(projection.contains("dnsIpv6Address"));
  EXPECT_EQ(projection.at("dialing").at("domainStrategy"), "AsIs");
}

TEST_F(PolicyEditorTest, LanProxyPortConflicts) {
  struct Case {
    const char* what;
    bool enabled;
    int port;
    bool expert;
    std::string failure;
  };
  // The first case is the conflict. Each of the others changes one condition, the switch, expert
  // mode or the port, and that alone must lift the refusal.
  const std::vector<Case> cases = {
      {"API port", true, 18587, false, "Proxy port conflicts with the local HTTP API"},
      {"API port, proxy off", false, 18587, false, "no error"},
      {"API port, expert", true, 18587, true, "no error"},
      {"free port", true, 12001, false, "no error"},
  };
  for (const Case& c : cases) {
    // The mode is stored before the draft is loaded, because a change stored after loading would
    // make the draft stale.
    mode(TrafficMode::allVpn, std::nullopt, c.expert);
    PolicyEditorService service = editor();
    PolicyEditorDraft draft = run(service.load());
    draft.policy["lanProxy"] = {{"enabled", c.enabled}, {"port", c.port}};
    EXPECT_EQ(failureOf(service.save(answer(true), draft)), c.failure) << c.what;
  }

  const std::int64_t sub = addSubscription(QStringLiteral("providerManaged"));
  ConnectionConfiguration provider = stored();
  // Expert mode would let the port pass by itself, so it is turned off to leave the provider
  // configuration as the reason for acceptance.
  provider.connection.expert = false;
  provider.connection.selection = ServerSelection{SelectionKind::server, addProvider(sub)};
  store(provider);
  PolicyEditorService service = editor();
  PolicyEditorDraft draft = run(service.load());
  draft.policy["lanProxy"] = {{"enabled", true}, {"port", 18587}};
  EXPECT_TRUE(run(service.save(answer(true), draft))) << "a provider configuration compiles no LAN proxy";
}

TEST_F(PolicyEditorTest, AnAdvancedRouteWhoseInboundsClaimThePortIsRefused) {
  // The range 1000-12005 contains the proxy port 12002, so a conflict must be found within ranges
  // and not just for an equal number.
  const Json socks = {{"tag", "socks-in"}, {"protocol", "socks"}, {"port", "1000-12005"}};
  // Port 9 is far from 12002, so this inbound can be refused for its tag alone.
  const Json tagged = {{"tag", "app-lan-proxy"}, {"protocol", "http"}, {"port", 9}};
  // The port equals the proxy port, yet the inbound tagged tunIn must not count as a conflict. It
  // also comes first in the covering case, so the search has to go on past it to reach the SOCKS
  // inbound.
  const Json tunnel = {{"tag", "tunIn"}, {"port", 12002}};
  struct Case {
    const char* what;
    Json inbounds;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"covering SOCKS inbound", Json::array({tunnel, socks}), "LAN proxy port conflicts with a configuration inbound"},
      {"managed tag", Json::array({tagged}), "The LAN proxy inbound tag is App-managed"},
      {"tunnel inbound only", Json::array({tunnel}), "no error"},
  };
  for (const Case& c : cases) {
    exec(QStringLiteral("DELETE FROM routing_profile"));
    const std::int64_t id = advancedRoute({{"outbounds", Json::array({Json::object()})}, {"inbounds", c.inbounds}});
    mode(TrafficMode::custom, id);
    PolicyEditorService service = editor();
    PolicyEditorDraft draft = run(service.load());
    draft.policy["lanProxy"] = {{"enabled", true}, {"port", 12002}};
    const std::string before = storedText();
    EXPECT_EQ(failureOf(service.save(answer(true), draft)), c.failure) << c.what;
    // An accepted save changes the stored text, so the comparison is made for refusals only.
    if (c.failure != "no error") EXPECT_EQ(storedText(), before) << c.what;
  }
}

TEST_F(PolicyEditorTest, StaleDraftsAndMissingInterfacesAreRefused) {
  PolicyEditorService service = editor();
  PolicyEditorDraft draft = run(service.load());
  draft.policy["ipv6Enabled"] = false;
  mode(TrafficMode::smart);  // another screen stored a change meanwhile
  const std::string before = storedText();
  EXPECT_EQ(failureOf(service.save(answer(true), draft)), "configurationChanged");
  EXPECT_EQ(storedText(), before);

  // A fresh draft is needed here, since the first one stays stale after the other screen's change.
  PolicyEditorDraft blank = run(service.load());
  blank.policy["xrayOutboundInterfaceName"] = "  ";
  EXPECT_THROW(service.prepare(blank), FormatError);
  // The second argument turns off the demand for an interface name. The DNS address is still
  // checked, as the three-part "1.2.3" shows below.
  EXPECT_NO_THROW(service.prepare(blank, false));
  blank.policy["dnsIpv4Address"] = "1.2.3";
  EXPECT_THROW(service.prepare(blank, false), TunnelDnsValidationException);
  // The draft still holds the bad DNS address, but the unknown field is what gets reported, so
  // that check comes first.
  blank.policy["unknown"] = true;
  EXPECT_EQ(failureOf(service.save(answer(true), blank, false)), "Unknown platform policy field");
}

}  // namespace
}  // namespace tovik
