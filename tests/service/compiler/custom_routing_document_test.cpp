// Basic and advanced custom routing documents, their rules and their stored rows.

#include <gtest/gtest.h>

#include <functional>

#include "core/tools/json_tool.h"
#include "service/connect/routing/custom/advanced_routing_profile.h"
#include "service/connect/routing/custom/json_path_label.h"
#include "service/connect/routing/custom/routing_profile_document.h"
#include "service/connect/routing/custom/routing_profile_state_db.h"

namespace tovik {
namespace {

// Feeds custom routing JSON to the parsers and compares either the accepted profile or the
// refusal. Refusals are thrown, and refusalOf turns them into two plain strings, so the tables can
// list a document next to the message and path label it must produce. Basic documents are built by
// sampleProfile or written inline, go through RoutingProfileDocument and come back through encode.
// Advanced ones go through AdvancedRoutingDocument and then fillSlots, which puts real servers
// into the empty slots. The last test sends both kinds through database rows. The tests share no
// mutable state and can run in any order.
struct Refusal {
  std::string message;
  std::string path;  // the label of the diagnostic's path, "" when none
};

// Gives two empty strings when the action finishes without throwing, so a table row with "" for
// message and path asserts acceptance. Exceptions of other types are not caught here and fail the
// running test.
Refusal refusalOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const JsonDiagnostic& error) {
    // path() can be null, hence the check before it is dereferenced. A diagnostic without a path
    // looks like success in the path field alone, so the message has to be compared as well.
    return {error.message(), error.path() ? routing_path::label(*error.path()) : ""};
  } catch (const FormatError& error) {
    // This error type supplies only a message here; rows that end up in this branch must expect an
    // empty path.
    return {error.message(), ""};
  }
  return {"", ""};
}

// Parses in three steps (text, Xray rule, rule state), and a throw from any of them reaches the
// caller. The fixed base path is why the expected labels start with routing.rules[0]; a fault in
// one field adds its key, as in routing.rules[0].inboundTag.
RoutingRuleState ruleFrom(const char* json) {
  return RoutingRuleState::fromXrayJson(XrayRoutingRule::fromJson(Json::parse(json)), JsonPath{"routing", "rules", 0});
}

// A rule needs exactly one action: balancerTag proxy, or outboundTag direct or block. Both tags
// together, proxy given as an outboundTag, and no tag at all get the same message, placed on the
// rule and not on a field.
TEST(RoutingRuleStateTest, ActionsAndRefusals) {
  struct Case {
    const char* rule;
    const char* message;
    const char* path;
  };
  // The empty inboundTag list is refused too, so the presence of the key decides and not its
  // content. The last row is accepted although it has an action and no condition.
  const Case cases[] = {
      {R"({"balancerTag":"proxy","outboundTag":"direct"})", "Routing rule must select exactly one supported action",
       "routing.rules[0]"},
      {R"({"outboundTag":"proxy"})", "Routing rule must select exactly one supported action", "routing.rules[0]"},
      {R"({"domain":["a"]})", "Routing rule must select exactly one supported action", "routing.rules[0]"},
      {R"({"inboundTag":[],"outboundTag":"block"})", "Unsupported Custom routing rule field",
       "routing.rules[0].inboundTag"},
      {R"({"outboundTag":"block"})", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const Refusal refusal = refusalOf([&] { ruleFrom(c.rule); });
    // The left side is a std::string, so this compares text and not the addresses of two literals.
    EXPECT_EQ(refusal.message, c.message);
    EXPECT_EQ(refusal.path, c.path);
  }
  EXPECT_EQ(ruleFrom(R"({"balancerTag":"proxy"})").action, RoutingRuleAction::proxy);
  EXPECT_EQ(ruleFrom(R"({"outboundTag":"direct"})").action, RoutingRuleAction::direct);
}

// The port keeps the JSON type it came with: the number 443 stays a number and "80,443" stays a
// string. Converting either to the other's type would break one of the first two checks.
TEST(RoutingRuleStateTest, KeepsPortsAsGivenAndWritesInOrder) {
  EXPECT_EQ(*ruleFrom(R"({"port":443,"outboundTag":"block"})").port, 443);
  EXPECT_EQ(*ruleFrom(R"({"port":"80,443","outboundTag":"block"})").port, "80,443");
  // The keys are given out of order and ruleTag is empty. The writer has its own fixed order, with
  // the conditions before the action, and leaves the empty tag out.
  const RoutingRuleState rule = ruleFrom(
      R"({"ruleTag":"","localOS":["windows"],"ip":["geoip:cn"],"domain":["a"],"balancerTag":"proxy","network":"tcp"})");
  // Compares the written text, since key order is part of what is being checked.
  EXPECT_EQ(writeJsonCompact(rule.toJson()),
            R"({"domain":["a"],"ip":["geoip:cn"],"network":"tcp","localOS":["windows"],"balancerTag":"proxy"})");
}

// Builds a valid profile that several tests depend on. ReadsBackWhatItWrites hands the name
// "Sample" and id 3 back to the parser, and ValidationAndCopies expects id 3 to survive a copy, so
// changing them here means changing those tests too.
RoutingProfileState sampleProfile(NonAddressDnsPolicy policy, bool fakeDns) {
  RoutingProfileState::Fields fields;
  fields.name = "Sample";
  fields.id = 3;
  fields.entryCount = 2;
  fields.dns.nonAddressPolicy = policy;
  // The address has a space on each side, so the round trip also covers text that is not trimmed:
  // however it is written, the reparsed profile must write the same JSON again.
  fields.dns.proxyResolvers = {RoutingDnsResolver{" tcp://1.1.1.1 "}};
  fields.fakeDns = fakeDns;
  fields.selection.type = "leastPing";
  // Validation accepts a fragment outbound only with this tag and the freedom protocol. The key x
  // is there to be carried through settings unchanged.
  fields.fragmentOutbound = Json::parse(R"({"tag":"fragment","protocol":"freedom","settings":{"x":1}})");
  RoutingRuleState rule;
  rule.domain = {"geosite:google"};
  rule.port = 443;
  rule.action = RoutingRuleAction::block;
  fields.rules = {rule};
  return RoutingProfileState(fields);
}

// Runs six round trips, three policies times FakeDNS off and on, because both choices have to be
// recovered from the written document alone.
TEST(RoutingProfileDocumentTest, ReadsBackWhatItWrites) {
  for (const auto policy : {NonAddressDnsPolicy::proxy, NonAddressDnsPolicy::direct, NonAddressDnsPolicy::empty}) {
    for (const bool fakeDns : {false, true}) {
      SCOPED_TRACE(std::string(nonAddressDnsPolicyName(policy)) + (fakeDns ? " fake" : ""));
      const RoutingProfileState profile = sampleProfile(policy, fakeDns);
      // Metadata is allowed, and the id and name are passed in beside the text. The fourth
      // argument is false, so retired fields are not dropped and the writer must produce only keys
      // that the strict reader accepts.
      const auto read = RoutingProfileDocument::parse(profile.encode(), true, 3, false, std::string("Sample"));
      // Equal JSON alone would not reveal a value that the writer loses on both sides, so the
      // getters below compare the fields themselves.
      EXPECT_EQ(read.profile.toJson(), profile.toJson());
      EXPECT_EQ(read.profile.dns().nonAddressPolicy, policy);
      EXPECT_EQ(read.profile.fakeDns(), fakeDns);
      EXPECT_EQ(read.profile.entryCount(), 2);
      EXPECT_EQ(read.profile.rules(), profile.rules());
      EXPECT_EQ(read.profile.fragmentOutbound(), profile.fragmentOutbound());
    }
  }
}

// One empty slot is the least a document can hold; it gives an entry count of 1, and the DNS and
// selection settings fall back to those of default-constructed objects.
TEST(RoutingProfileDocumentTest, MinimalDocumentAndDomainStrategy) {
  const auto minimal = RoutingProfileDocument::parse(R"({"outbounds":[{}]})");
  EXPECT_EQ(minimal.profile.entryCount(), 1);
  EXPECT_EQ(minimal.profile.ruleCount(), 0);
  EXPECT_EQ(minimal.profile.dns().effectiveJson(), RoutingDnsSettings{}.effectiveJson());
  EXPECT_EQ(minimal.profile.selection(), RoutingSelectionSettings{});
  EXPECT_EQ(minimal.profile.name(), "");
  const auto asIs =
      RoutingProfileDocument::parse(R"({"outbounds":[{}],"routing":{"domainStrategy":"AsIs"},"name":" Mine "})");
  // AsIs is accepted on input but not kept: the profile writes IPIfNonMatch instead.
  EXPECT_EQ(asIs.profile.toJson()["routing"]["domainStrategy"], "IPIfNonMatch");
  // The spaces around the name survive. A name of spaces only is refused in the table below, so
  // blankness is checked without trimming what is stored.
  EXPECT_EQ(asIs.profile.name(), " Mine ");
}

// Each row pairs a document with the exact message and path of its refusal. A new row should have
// a single fault, since a second one could be reported first and hide the one meant.
TEST(RoutingProfileDocumentTest, RefusalTable) {
  // Valid as a managed DNS outbound. One row places it before the fragment and is refused, because
  // the order must be slots, then fragment, then DNS.
  const std::string dnsOut =
      R"({"tag":"dnsOut","protocol":"dns","settings":{"rules":[{"action":"hijack","qType":"1,28"},{"action":"direct"}]}})";
  const std::string fragment = R"({"tag":"fragment","protocol":"freedom"})";
  struct Case {
    std::string document;
    // When false, a top-level name counts as an unsupported field; when true it is read and its
    // length checked.
    bool allowMetadata;
    const char* message;
    const char* path;
  };
  // Paths are labelled from the document root, so the message says template.log while the label is
  // just log. Indexes count every outbound: with a slot at 0 and the fragment at 1, the second DNS
  // rule's action is outbounds[2].settings.rules[1].action. Slot counts of 0 and 4 lie just
  // outside the range 1–3. Geodata names are compared without regard to case, so A.dat duplicates
  // a.dat, and the second entry is blamed. The last row has a value of the wrong type, which gives
  // a general message and no path.
  const Case cases[] = {
      {"[]", true, "template must be an object", "template"},
      {R"({"outbounds":[{}],"log":{}})", true, "Unsupported field: template.log", "log"},
      {R"({"outbounds":[{}],"name":"x"})", false, "Unsupported field: template.name", "name"},
      {R"({"outbounds":[{}],"name":"  "})", true, "name must contain 1–32 characters", "name"},
      {R"({"outbounds":[]})", true,
       "outbounds must start with 1–3 empty object slots followed by an optional fragment freedom outbound and "
       "optional managed DNS outbound",
       "outbounds"},
      {R"({"outbounds":[{},{},{},{}]})", true,
       "outbounds must start with 1–3 empty object slots followed by an optional fragment freedom outbound and "
       "optional managed DNS outbound",
       "outbounds"},
      {R"({"outbounds":[{},)" + dnsOut + "," + fragment + "]}", true,
       "Custom routing supports one fragment and one managed DNS outbound", "outbounds"},
      {R"({"outbounds":[{},{"tag":"dnsOut","protocol":"dns","settings":{"rewriteNetwork":"tcp","rules":[]}}]})", true,
       "Custom DNS outbound settings must contain only rules", "outbounds[1].settings"},
      {R"({"outbounds":[{},)" + fragment +
           R"(,{"tag":"dnsOut","protocol":"dns","settings":{"rules":[{"action":"hijack","qType":"1,28"},{"action":"drop"}]}}]})",
       true, "Custom DNS outbound fallback must use direct or return", "outbounds[2].settings.rules[1].action"},
      {R"({"outbounds":[{}],"routing":{"balancers":[{"tag":"proxy","selector":["a"],"strategy":{"type":"roundRobin"}}]}})",
       true, "App manages selector", "routing.balancers[0].selector"},
      {R"({"outbounds":[{}],"observatory":{"subjectSelector":[]}})", true, "App manages subjectSelector",
       "observatory.subjectSelector"},
      {R"({"outbounds":[{}],"routing":{"balancers":[{"tag":"proxy","strategy":{"type":"random"}}]}})", true,
       "Use roundRobin or leastPing", "routing.balancers[0].strategy.type"},
      {R"({"outbounds":[{}],"inbounds":[{"tag":"tunIn"}]})", true, "inbounds[0].sniffing must be an object",
       "inbounds[0].sniffing"},
      {R"({"outbounds":[{}],"inbounds":[{"tag":"x","sniffing":{}}]})", true, "Use tunIn", "inbounds[0].tag"},
      {R"({"outbounds":[{}],"routing":{"rules":[{"outboundTag":"block","inboundTag":["a"]}]}})", true,
       "Unsupported field: routing.rules[0].inboundTag", "routing.rules[0].inboundTag"},
      {R"({"outbounds":[{}],"dns":{"servers":[{"address":"1.1.1.1","timeoutMs":5}]}})", true,
       "Unsupported field: dns.servers[0].timeoutMs", "dns.servers[0].timeoutMs"},
      {R"({"outbounds":[{}],"geodata":{"assets":[{"file":"a.dat","url":"https://x.example/a"},)"
       R"({"file":"A.dat","url":"https://x.example/b"}]}})",
       true, "Duplicate Geodata filename", "geodata.assets[1].file"},
      {R"({"outbounds":[{}],"geodata":{"assets":[{"file":"geoip.dat","url":"https://x.example/a"}]}})", true,
       "Invalid custom Geodata filename", "geodata.assets[0].file"},
      {R"({"outbounds":[{}],"geodata":{"assets":[{"file":"COM1.x.dat","url":"https://x.example/a"}]}})", true,
       "Invalid custom Geodata filename", "geodata.assets[0].file"},
      {R"({"outbounds":[{}],"geodata":{"assets":[{"file":"a.dat","url":"http://x.example/a"}]}})", true,
       "An HTTPS Geodata URL is required", "geodata.assets[0].url"},
      {R"({"outbounds":[{}],"routing":{"rules":[{"domain":"notalist","outboundTag":"block"}]}})", true,
       "Invalid Custom routing configuration", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    const Refusal refusal = refusalOf([&] { RoutingProfileDocument::parse(c.document, c.allowMetadata); });
    EXPECT_EQ(refusal.message, c.message);
    EXPECT_EQ(refusal.path, c.path);
  }
}

// Parses the same text twice. With the fourth argument true the retired DNS fields are dropped and
// parsing succeeds; by default they are refused. The id is spelled out as nullopt only to reach
// that argument.
TEST(RoutingProfileDocumentTest, RetiredFieldsOnlyDroppedWhenAsked) {
  const char* document = R"({"outbounds":[{}],"dns":{"servers":[{"address":"tcp://1.1.1.1","tag":"app-dns-proxy",)"
                         R"("timeoutMs":5}],"serveStale":true}})";
  EXPECT_NO_THROW(RoutingProfileDocument::parse(document, false, std::nullopt, true));
  EXPECT_THROW(RoutingProfileDocument::parse(document, false), JsonDiagnostic);
}

// Goes through the limits of a profile built in code rather than parsed, then the two ways of
// copying one.
TEST(RoutingProfileStateTest, ValidationAndCopies) {
  RoutingProfileState::Fields fields;
  fields.name = "x";
  fields.fakeDns = true;
  fields.sniffing.enabled = false;
  // Construction and writing both happen inside the lambda, so the refusal is caught whichever of
  // them throws it.
  EXPECT_EQ(refusalOf([&] { RoutingProfileState(fields).toJson(); }).message, "FakeDNS requires managed sniffing");
  // Assigning a whole new Fields value also resets fakeDns and sniffing. Changing only the name
  // would leave the FakeDNS fault in place, and that could be reported instead. The 33 letters are
  // one over the limit.
  fields = {.name = std::string(33, 'a')};
  EXPECT_EQ(refusalOf([&] { RoutingProfileState(fields).validate(); }).message,
            "Custom route name must contain at most 32 characters");
  fields = {.name = "x", .entryCount = 4};
  EXPECT_EQ(refusalOf([&] { RoutingProfileState(fields).validate(); }).message,
            "Custom routing requires 1–3 entry nodes");
  // With two entries, slots 0 and 1 are taken and the fragment would sit at index 2, which is
  // where the expected path outbounds[2] comes from.
  fields = {.name = "x", .entryCount = 2, .fragmentOutbound = Json::parse(R"({"tag":"f","protocol":"freedom"})")};
  const Refusal fragment = refusalOf([&] { RoutingProfileState(fields).validate(); });
  EXPECT_EQ(fragment.message, "Custom routing supports only a freedom outbound tagged fragment");
  EXPECT_EQ(fragment.path, "outbounds[2]");

  const RoutingProfileState stored = sampleProfile(NonAddressDnsPolicy::proxy, false);
  // A copy with only a new name keeps the id, and so still stands for the same stored profile.
  EXPECT_EQ(stored.copyWith("New").id(), 3);
  // An empty id together with the final true gives a copy without an id; the rules are carried
  // over either way.
  const RoutingProfileState fresh = stored.copyWith("New", std::nullopt, true);
  EXPECT_FALSE(fresh.id());
  EXPECT_EQ(fresh.name(), "New");
  EXPECT_EQ(fresh.rules(), stored.rules());
}

// Tags such as direct, app-exit-3 and app-entry-0 belong to the App. A template may neither define
// them nor route or dial to an entry or to proxy by outbound tag; balancerTag proxy is the one way
// to reach the servers.
TEST(AdvancedRoutingDocumentTest, RefusalTable) {
  const char* managed = " is managed by Tovik; use App settings";
  struct Case {
    std::string document;
    bool allowMetadata;
    // Owns its text because some rows join a field path and the shared suffix at run time.
    std::string message;
    const char* path;
  };
  // Empty slots must come first, so a {} after a named outbound is refused just like a fourth
  // slot. Inbounds and outbounds share one set of tags, and the clash is reported on the inbound.
  // For a list the path can be more exact than the message: app-entry-0 is the second inboundTag,
  // so the label ends in [1] while the message names only the field.
  const Case cases[] = {
      {R"({"outbounds":[{},{},{},{}]})", true, "outbounds must start with 1–3 empty entry slots", "outbounds"},
      {R"({"outbounds":[{},{"tag":"a","protocol":"freedom"},{}]})", true,
       "outbounds must start with 1–3 empty entry slots", "outbounds"},
      {R"({"outbounds":[{},{"tag":"direct","protocol":"freedom"}]})", true, std::string("outbounds[1].tag") + managed,
       "outbounds[1].tag"},
      {R"({"outbounds":[{},{"tag":"app-exit-3","protocol":"freedom"}]})", true,
       std::string("outbounds[1].tag") + managed, "outbounds[1].tag"},
      {R"({"outbounds":[{},{"tag":"v","protocol":"vless"}]})", true,
       "outbounds[1] supports only freedom, blackhole, dns and loopback", "outbounds[1].protocol"},
      {R"({"outbounds":[{},{"tag":"l","protocol":"loopback","settings":{"inboundTag":"m"}}]})", true,
       "Loopback inboundTag must match its outbound tag", "outbounds[1].settings.inboundTag"},
      {R"({"outbounds":[{},{"tag":"f","protocol":"freedom","streamSettings":{"sockopt":{"dialerProxy":"app-entry-0"}}}]})",
       true,
       "outbounds[1].streamSettings.sockopt.dialerProxy cannot reference an internal node or the proxy balancer; use "
       "balancerTag: proxy",
       "outbounds[1].streamSettings.sockopt.dialerProxy"},
      {R"({"outbounds":[{}],"routing":{"rules":[{"outboundTag":"proxy"}]}})", true,
       "routing.rules[0].outboundTag cannot reference an internal node or the proxy balancer; use balancerTag: proxy",
       "routing.rules[0].outboundTag"},
      {R"({"outbounds":[{}],"routing":{"rules":[{"balancerTag":"other"}]}})", true,
       "routing.rules[0].balancerTag must use proxy", "routing.rules[0].balancerTag"},
      {R"({"outbounds":[{}],"routing":{"rules":[{"inboundTag":["x","app-entry-0"]}]}})", true,
       std::string("routing.rules[0].inboundTag") + managed, "routing.rules[0].inboundTag[1]"},
      {R"({"outbounds":[{},{"tag":"s","protocol":"freedom"}],"inbounds":[{"tag":"s","protocol":"socks"}]})", true,
       "Duplicate tag: s", "inbounds[0].tag"},
      {R"({"outbounds":[{}],"inbounds":[{"tag":"tunIn"},{"tag":"tunIn"}]})", true,
       "Only one tunIn placeholder is allowed", "inbounds[1].tag"},
      {R"({"outbounds":[{}],"inbounds":[{"tag":"h","protocol":"http","settings":{"auth":"noauth"}}]})", true,
       "Unsupported or App-managed field: inbounds[0].settings.auth", "inbounds[0].settings.auth"},
      {R"({"outbounds":[{}],"dns":{"queryStrategy":"UseIP"}})", true, std::string("dns.queryStrategy") + managed,
       "dns.queryStrategy"},
      {R"({"outbounds":[{}],"name":"x"})", false, "Unsupported or App-managed field: template.name", "name"},
      {R"({"outbounds":[{}],"routing":{"balancers":[{"tag":"proxy","strategy":{"type":"leastLoad"}}]}})", true,
       "Use roundRobin or leastPing", "routing.balancers[0].strategy.type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    const Refusal refusal = refusalOf([&] { AdvancedRoutingDocument::parse(c.document, c.allowMetadata); });
    EXPECT_EQ(refusal.message, c.message);
    EXPECT_EQ(refusal.path, c.path);
  }
}

TEST(AdvancedRoutingDocumentTest, AcceptedTemplates) {
  // The DNS server and the freedom outbound both carry the tag s, and this is accepted; the clash
  // refused in the table above is between an inbound and an outbound.
  const auto two = AdvancedRoutingDocument::parse(
      R"({"outbounds":[{},{},{"tag":"s","protocol":"freedom"}],"dns":{"servers":[{"address":"1.1.1.1","tag":"s"}]},)"
      R"("routing":{"rules":[{"balancerTag":"proxy"}]},"name":"Two","geodata":{"assets":[]}})");
  // Only the empty objects count as entries: two of the three outbounds here.
  EXPECT_EQ(two.profile.entryCount(), 2);
  EXPECT_EQ(two.profile.ruleCount(), 1);
  EXPECT_EQ(two.profile.name(), "Two");
  // The name moves out of the template into the profile, so it does not end up in the JSON.
  EXPECT_FALSE(two.profile.toJson().contains("name"));
  EXPECT_TRUE(two.assets.empty());
}

TEST(AdvancedRoutingDocumentTest, FillSlots) {
  const Json entry0 = Json::parse(R"({"tag":"app-entry-0","protocol":"vless"})");
  const Json entry1 = Json::parse(R"({"tag":"app-entry-1","protocol":"vless"})");
  const auto one = AdvancedRoutingDocument::parse(R"({"outbounds":[{},{"tag":"t","protocol":"blackhole"}]})", false);
  // The single entry takes the place of the one {}. The lan argument is left at its default.
  const Json filled = one.profile.fillSlots({entry0});
  std::vector<std::string> tags;
  for (const Json& outbound : filled["outbounds"]) tags.push_back(outbound["tag"]);
  // The order is fixed: filled slots, the template's own outbounds, then the added direct and
  // block.
  EXPECT_EQ(tags, (std::vector<std::string>{"app-entry-0", "t", "direct", "block"}));
  // This template has no routing block, and no rules key appears after filling. The catch-all
  // checked below comes with a template that has a balancer.
  EXPECT_FALSE(filled["routing"].contains("rules"));

  const auto leastPing =
      AdvancedRoutingDocument::parse(R"({"outbounds":[{},{},{"tag":"fragment","protocol":"freedom"}],)"
                                     R"("routing":{"balancers":[{"tag":"proxy","strategy":{"type":"leastPing"}}]}})",
                                     false);
  for (const bool lan : {false, true}) {
    const Json result = leastPing.profile.fillSlots({entry0, entry1}, lan);
    // An outbound tagged fragment makes the entry dial through it. entry0 has no streamSettings,
    // so the filler creates the whole nested path.
    EXPECT_EQ(result["outbounds"][0]["streamSettings"]["sockopt"]["dialerProxy"], "fragment");
    // Xray takes the first rule that matches, so the catch-all must stay last; placed earlier it
    // would take traffic from the rules after it.
    const Json& catchAll = result["routing"]["rules"].back();
    EXPECT_EQ(catchAll["ruleTag"], "app-proxy-catchall");
    // With LAN sharing on, traffic from the LAN inbound needs the same fallback to the balancer as
    // traffic from the tunnel.
    EXPECT_EQ(catchAll["inboundTag"], lan ? Json::parse(R"(["tunIn","app-lan-proxy"])") : Json::parse(R"(["tunIn"])"));
    // leastPing needs measurements for each entry, so the observatory names both filled slots.
    EXPECT_EQ(result["observatory"]["subjectSelector"], Json::parse(R"(["app-entry-0","app-entry-1"])"));
  }
}

TEST(RoutingProfileStateDbTest, RowsOfBothKinds) {
  const RoutingProfileState basic = sampleProfile(NonAddressDnsPolicy::direct, true);
  RoutingProfileCompanion companion = RoutingProfileStateDb::insertCompanion(basic);
  // Joins the companion's columns to an id, as a stored row would hold them. The id is 17 while
  // the profile has 3, which lets the check below show that the row's id wins. All three companion
  // values are dereferenced, so insertCompanion has to set them.
  RoutingProfileData row{17, *companion.name, *companion.advanced, *companion.data};
  const auto readBack = RoutingProfileStateDb::readConfiguration(row);
  EXPECT_FALSE(readBack->advanced());
  EXPECT_EQ(readBack->id(), 17);
  // The JSON is equal although the ids differ, so the id is not part of it.
  EXPECT_EQ(readBack->toJson(), basic.toJson());

  // The template holds no name. "Adv" is passed beside it and has to come back from the row's name
  // column.
  const auto advanced = AdvancedRoutingDocument::parse(R"({"outbounds":[{}]})", true, std::nullopt, std::string("Adv"));
  companion = RoutingProfileStateDb::insertCompanion(advanced.profile);
  row = RoutingProfileData{18, *companion.name, *companion.advanced, *companion.data};
  EXPECT_TRUE(RoutingProfileStateDb::readConfiguration(row)->advanced());
  EXPECT_EQ(RoutingProfileStateDb::readConfiguration(row)->name(), "Adv");
  // read serves basic profiles only, while readConfiguration takes both kinds and tells them apart
  // by the advanced flag.
  EXPECT_EQ(refusalOf([&] { RoutingProfileStateDb::read(row); }).message, "Use the advanced JSON editor");

  const QString data = RoutingProfileStateDb::databaseData(basic);
  EXPECT_EQ(refusalOf([&] { RoutingProfileStateDb::readData(data, 1, QString(33, 'a')); }).message,
            "Invalid Custom routing profile name");
  EXPECT_EQ(refusalOf([&] { RoutingProfileStateDb::readData(data, 1, "   "); }).message,
            "Invalid Custom routing profile name");
  // Each emoji is one code point but two UTF-16 units and four UTF-8 bytes. The 32 of them have a
  // QString size of 64 and are still accepted, so the limit of 32 counts code points.
  QString emoji;
  for (int i = 0; i < 32; ++i) emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
  EXPECT_EQ(RoutingProfileStateDb::readData(data, 1, emoji).name(), emoji.toStdString());

  // basic has FakeDNS on, so switching sniffing off in a copy of its fields is enough to make it
  // invalid. Writing must refuse it before a row is made.
  RoutingProfileState::Fields broken = basic.fields();
  broken.sniffing.enabled = false;
  EXPECT_EQ(refusalOf([&] { RoutingProfileStateDb::databaseData(RoutingProfileState(broken)); }).message,
            "FakeDNS requires managed sniffing");
}

}  // namespace
}  // namespace tovik
