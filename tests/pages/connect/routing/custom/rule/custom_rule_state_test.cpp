// The rule form's way in and out: ports and networks keep the stored value while the user leaves
// them alone, rows are trimmed and blanks dropped, and the condition summaries.

#include "pages/connect/routing/custom/rule/custom_rule_state.h"

#include <gtest/gtest.h>

#include "l10n/lookup_app_localizations.h"

namespace tovik {
namespace {

const AppLocalizations& english() {
  static const auto texts = lookupAppLocalizations(AppLocale{QStringLiteral("en"), {}, {}});
  return *texts;
}

std::optional<Json> json(const char* text) {
  if (!text) return std::nullopt;
  return Json::parse(text);
}

TEST(CustomRuleStateTest, PortRoundTrip) {
  struct Case {
    const char* stored;  // JSON, null: absent
    QString shown;       // the port field on opening
    QString typed;       // the port field on saving
    const char* saved;   // JSON, null: absent
  };
  const std::vector<Case> cases = {
      {"443", "443", "443", "443"},         // still a number
      {"443", "443", "  443 ", "443"},      // blanks do not count as a change
      {"443", "443", "8443", R"("8443")"},  // a new text is kept as text
      {"443", "443", "   ", nullptr},       // an empty field removes the port
      {R"("80, 443, 1000-2000")", "80, 443, 1000-2000", "80, 443, 1000-2000", R"("80, 443, 1000-2000")"},
      {nullptr, "", "80, 443, 1000-2000", R"("80, 443, 1000-2000")"},
      {nullptr, "", "", nullptr},
      {R"("53")", "53", "53", R"("53")"},                // a text stays a text
      {"[80, 443]", "80, 443", "80, 443", "[80, 443]"},  // an unusual stored form survives
      {nullptr, "", "abc", R"("abc")"},                  // nothing is checked here
  };
  for (const Case& c : cases) {
    RoutingRuleState stored;
    stored.port = json(c.stored);
    CustomRoutingRuleState state = initialRuleState(stored);
    EXPECT_EQ(state.port, c.shown) << c.stored;
    state.port = c.typed;
    EXPECT_EQ(draftRule(state, stored, false).port, json(c.saved)) << c.stored << " / " << c.typed.toStdString();
  }
}

TEST(CustomRuleStateTest, NetworkRoundTrip) {
  struct Case {
    const char* stored;  // JSON, null: absent
    QString shown;       // the form's network on opening
    const char* chosen;  // a choice of the menu, null: the menu was never used
    const char* saved;   // JSON, null: absent
  };
  const std::vector<Case> cases = {
      {R"("tcp,udp")", "any", nullptr, R"("tcp,udp")"},  // several values survive an edit elsewhere
      {R"("tcp,udp")", "any", "any", nullptr},           // choosing Any removes the condition
      {R"("tcp,udp")", "any", "udp", R"("udp")"},
      {R"(["tcp", "udp"])", "any", nullptr, R"(["tcp", "udp"])"},
      {R"("tcp")", "tcp", nullptr, R"("tcp")"},
      {R"("tcp, tcp")", "tcp", nullptr, R"("tcp")"},  // one distinct value
      {R"("unix")", "unix", nullptr, R"("unix")"},    // an unknown single value is kept
      {R"(["udp"])", "udp", nullptr, R"("udp")"},
      {"[1]", "any", nullptr, "[1]"},  // not a text
      {"7", "any", nullptr, "7"},
      {R"("")", "any", nullptr, R"("")"},
      {nullptr, "any", nullptr, nullptr},
      {nullptr, "any", "tcp", R"("tcp")"},
  };
  for (const Case& c : cases) {
    RoutingRuleState stored;
    stored.network = json(c.stored);
    CustomRoutingRuleState state = initialRuleState(stored);
    EXPECT_EQ(state.network, c.shown) << c.stored;
    if (c.chosen) state.network = QString::fromLatin1(c.chosen);
    EXPECT_EQ(draftRule(state, stored, c.chosen != nullptr).network, json(c.saved)) << c.stored;
  }
}

TEST(CustomRuleStateTest, RowsAreTrimmedAndBlanksDropped) {
  struct Case {
    QStringList rows;
    std::vector<std::string> saved;
  };
  const std::vector<Case> cases = {
      {{QString()}, {}},
      {{"  example.com  ", "", "   "}, {"example.com"}},
      {{"geosite:cn", " full:a.example ", "\tb.example\n"}, {"geosite:cn", "full:a.example", "b.example"}},
      {{"b", "a", "b"}, {"b", "a", "b"}},  // order and repeats as typed
  };
  for (const Case& c : cases) {
    CustomRoutingRuleState state = initialRuleState(RoutingRuleState{});
    state.domains = c.rows;
    state.ips = c.rows;
    const RoutingRuleState rule = draftRule(state, RoutingRuleState{}, false);
    EXPECT_EQ(rule.domain, c.saved);
    EXPECT_EQ(rule.ip, c.saved);
  }
}

TEST(CustomRuleStateTest, EmptyRuleOpensWithOneRowEachAndSavesAsEmpty) {
  const CustomRoutingRuleState state = initialRuleState(RoutingRuleState{});
  EXPECT_EQ(state.domains, QStringList{QString()});
  EXPECT_EQ(state.ips, QStringList{QString()});
  EXPECT_EQ(state.network, kAnyNetwork);
  EXPECT_FALSE(state.moreConditions);
  EXPECT_TRUE(state.expandedConditions.isEmpty());
  EXPECT_EQ(draftRule(state, RoutingRuleState{}, false), RoutingRuleState{});

  RoutingRuleState full;
  full.ruleTag = "Office";
  full.domain = {"geosite:cn", "example.com"};
  full.ip = {"10.0.0.0/8"};
  full.protocol = {"tls"};
  full.localOS = {"linux", "haiku"};
  full.action = RoutingRuleAction::block;
  full.port = Json(443);
  full.network = Json("tcp,udp");
  const CustomRoutingRuleState opened = initialRuleState(full);
  EXPECT_TRUE(opened.moreConditions);
  EXPECT_EQ(opened.name, "Office");
  // Saved unchanged, the rule comes back exactly as it was.
  EXPECT_EQ(draftRule(opened, full, false), full);
  CustomRoutingRuleState renamed = opened;
  renamed.name = QStringLiteral("  Work  ");
  EXPECT_EQ(draftRule(renamed, full, false).ruleTag, "Work");
}

TEST(CustomRuleStateTest, Summaries) {
  const AppLocalizations& t = english();
  EXPECT_EQ(valuesSummary({" a.example ", "", "  ", "geosite:cn"}, t), "a.example, geosite:cn");
  EXPECT_EQ(valuesSummary({"  "}, t), "Not set");
  EXPECT_EQ(portSummary(" 80, 443 ", t), " 80, 443 ");
  EXPECT_EQ(portSummary("   ", t), "Not set");
  EXPECT_EQ(networkSummary("any", t), "Any");
  EXPECT_EQ(networkSummary("udp", t), "UDP");

  CustomRoutingRuleState state;
  EXPECT_EQ(moreConditionsSummary(state, t), "Not set");
  state.localOS = {"darwin"};
  EXPECT_EQ(moreConditionsSummary(state, t), "Operating systems");
  state.protocols = {"tls"};
  EXPECT_EQ(moreConditionsSummary(state, t), "Application protocols \u00b7 Operating systems");

  EXPECT_EQ(protocolsSummary({}, t), "Any");
  EXPECT_EQ(protocolsSummary({"tls", "bittorrent"}, t), "tls, bittorrent");
  EXPECT_EQ(localOSSummary({}, t), "Any");
  EXPECT_EQ(localOSSummary({"darwin", "haiku"}, t), "macOS, haiku");
}

TEST(CustomRuleStateTest, ChipsAreTheKnownValuesThenTheUnknownChosenOnes) {
  const RuleChoices chips = ruleChips(knownProtocols(), {"ssh", "tls", "ssh2"});
  QStringList values;
  for (const auto& chip : chips) values << chip.first;
  EXPECT_EQ(values, (QStringList{"http", "tls", "quic", "bittorrent", "ssh", "ssh2"}));
  EXPECT_EQ(chips.back().second, "ssh2");
  EXPECT_EQ(ruleChips(knownOperatingSystems(), {}).size(), 5u);
}

}  // namespace
}  // namespace tovik
