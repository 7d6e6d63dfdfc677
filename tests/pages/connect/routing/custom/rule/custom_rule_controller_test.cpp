// The rule page's holder: its rows, choices and the way back to the editor through the
// recording window port, and its suggestions from the routing data the real store installed
// on a temporary profile (the default data the build makes, counted by the built core library).

#include "pages/connect/routing/custom/rule/custom_rule_controller.h"

#include <gtest/gtest.h>

#include "pages/connect/routing/custom/rule/custom_rule_routes.h"
#include "service/geodata/geodata_fixture.h"
#include "support/recording_page_ui.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using C = RoutingRuleCondition;
using test::run;

class CustomRuleControllerTest : public test::GeoDataFixture {
 protected:
  void SetUp() override {
    GeoDataFixture::SetUp();
    makeService(test::requiredTestPath("TOVIK_GEODATA_ASSETS_DIR"));
    ensure();
  }

  // The index of what the store installed, read on its file queue.
  CustomRoutingRuleController::IndexLoader storeIndex() {
    return [this]() -> QCoro::Task<RoutingGeodataIndex> {
      ++loads;
      AppDatabase* db = database_.get();
      const QString folder = datDir();
      co_return co_await service_->withFiles(
          [db, folder](const FilesTurn&) { return RoutingGeodataIndex::load(*db, folder); });
    };
  }

  std::unique_ptr<CustomRoutingRuleController> open(std::optional<RoutingRuleState> rule = std::nullopt) {
    return std::make_unique<CustomRoutingRuleController>(std::move(rule), ui, storeIndex());
  }

  static RoutingRuleState popped(const test::RecordingPageUi& port) {
    EXPECT_EQ(port.pops.size(), 1u);
    if (port.pops.empty() || !port.pops[0] || !port.pops[0]->canConvert<RoutingRuleState>()) return {};
    return port.pops[0]->value<RoutingRuleState>();
  }

  test::RecordingPageUi ui;
  int loads = 0;
};

TEST_F(CustomRuleControllerTest, NewRuleIsNamedAndSavesWhatWasTypedBackToTheEditor) {
  auto c = open();
  EXPECT_EQ(c->state().name, "New rule");
  c->setEntryText(C::domains, c->entries(C::domains)[0], QStringLiteral(" geosite:cn "));
  c->addValue(C::domains);
  c->setEntryText(C::domains, c->entries(C::domains)[1], QStringLiteral("example.com"));
  c->setPort(QStringLiteral("80, 443, 1000-2000"));
  c->setNetwork(QStringLiteral("udp"));
  c->toggleChoice(C::protocol, QStringLiteral("quic"));
  c->toggleChoice(C::localOS, QStringLiteral("linux"));
  c->setAction(RoutingRuleAction::direct);
  c->save();

  RoutingRuleState expected;
  expected.ruleTag = "New rule";
  expected.domain = {"geosite:cn", "example.com"};
  expected.port = Json("80, 443, 1000-2000");
  expected.network = Json("udp");
  expected.protocol = {"quic"};
  expected.localOS = {"linux"};
  expected.action = RoutingRuleAction::direct;
  EXPECT_EQ(popped(ui), expected);

  // The editor that pushed the page gets the same rule, typed, from the route.
  test::RecordingPageUi editor;
  editor.pushAnswers.push_back(ui.pops[0]);
  const std::optional<RoutingRuleState> answer = run(editor.push(customRuleRoute(), CustomRuleParams{}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, expected);
  EXPECT_EQ(editor.subjectsOf(QStringLiteral("push")), QStringList{"custom-rule"});
}

TEST_F(CustomRuleControllerTest, CancelAndBadInputChangeNothing) {
  RoutingRuleState stored;
  stored.ruleTag = "Office";
  stored.domain = {"example.com"};
  stored.port = Json(443);
  stored.network = Json("tcp,udp");
  auto c = open(stored);
  c->setName(QString());
  c->setPort(QStringLiteral("not a port"));
  c->removeValue(C::domains, c->entries(C::domains)[0]);
  c->cancel();
  ASSERT_EQ(ui.pops.size(), 1u);
  EXPECT_FALSE(ui.pops[0].has_value());

  // Nothing typed is checked here: the custom route's save reports it. Saved, the rule keeps
  // what the user did not touch (the number 443 while it still reads 443, "tcp,udp").
  test::RecordingPageUi again;
  auto d = std::make_unique<CustomRoutingRuleController>(stored, again, storeIndex());
  d->setName(QStringLiteral("  Work "));
  d->save();
  RoutingRuleState expected = stored;
  expected.ruleTag = "Work";
  EXPECT_EQ(popped(again), expected);
}

TEST_F(CustomRuleControllerTest, RowsAddRemoveAndTheLastOneStays) {
  auto c = open();
  const RuleEntryKey only = c->entries(C::domains)[0];
  c->setEntryText(C::domains, only, QStringLiteral("a.example"));
  c->removeValue(C::domains, only);
  EXPECT_EQ(c->entries(C::domains), std::vector<RuleEntryKey>{only});  // kept, emptied
  EXPECT_EQ(c->state().domains, QStringList{QString()});

  c->addValue(C::ips);
  c->addValue(C::ips);
  const std::vector<RuleEntryKey> ips = c->entries(C::ips);
  ASSERT_EQ(ips.size(), 3u);
  c->setEntryText(C::ips, ips[0], QStringLiteral("10.0.0.0/8"));
  c->setEntryText(C::ips, ips[2], QStringLiteral("geoip:private"));
  c->removeValue(C::ips, ips[1]);
  EXPECT_EQ(c->entries(C::ips), (std::vector<RuleEntryKey>{ips[0], ips[2]}));
  EXPECT_EQ(c->state().ips, (QStringList{"10.0.0.0/8", "geoip:private"}));
  // A row that is gone takes no more text.
  c->setEntryText(C::ips, ips[1], QStringLiteral("1.1.1.1"));
  EXPECT_EQ(c->state().ips.size(), 2);

  EXPECT_THROW(c->entries(C::port), std::invalid_argument);
}

TEST_F(CustomRuleControllerTest, ChoicesAndToggles) {
  RoutingRuleState stored;
  stored.localOS = {"linux", "windows", "linux"};
  auto c = open(stored);
  EXPECT_TRUE(c->state().moreConditions);
  c->toggleChoice(C::localOS, QStringLiteral("linux"));  // held twice: both go
  EXPECT_EQ(c->state().localOS, QStringList{"windows"});
  c->toggleChoice(C::localOS, QStringLiteral("darwin"));
  EXPECT_EQ(c->state().localOS, (QStringList{"windows", "darwin"}));
  c->toggleChoice(C::protocol, QStringLiteral("tls"));
  EXPECT_EQ(c->state().protocols, QStringList{"tls"});

  c->toggleCondition(C::port);
  c->toggleCondition(C::domains);
  c->toggleCondition(C::port);
  EXPECT_EQ(c->state().expandedConditions, QSet<C>{C::domains});
  c->toggleMoreConditions();
  EXPECT_FALSE(c->state().moreConditions);
}

TEST_F(CustomRuleControllerTest, SuggestionsFromTheInstalledRoutingData) {
  auto c = open();
  const QStringList cn = run(c->suggestions(QStringLiteral("cn"), true));
  ASSERT_FALSE(cn.isEmpty());
  EXPECT_EQ(cn.front(), "geosite:cn");
  EXPECT_TRUE(cn.contains("geosite:geolocation-cn"));
  EXPECT_TRUE(cn.contains("geosite:tld-cn"));
  const QStringList ip = run(c->suggestions(QStringLiteral(" CN "), false));
  ASSERT_FALSE(ip.isEmpty());
  EXPECT_EQ(ip.front(), "geoip:cn");
  for (const QString& option : ip) EXPECT_TRUE(option.startsWith("geoip:")) << option.toStdString();

  // A blank text answers at once without reading the routing data.
  const int before = loads;
  EXPECT_TRUE(run(c->suggestions(QStringLiteral("   "), true)).isEmpty());
  EXPECT_EQ(loads, before);
}

TEST_F(CustomRuleControllerTest, SuggestionRanking) {
  // A source of the user's own beside the defaults: its codes read "ext:<file>:<code>".
  test::writeFile(dat("corp.dat"), "data");
  test::writeFile(dat("corp.json"), R"({"codes": [{"code": "ads", "ruleCount": 2}, {"code": "myads", "ruleCount": 1},
                                             {"code": "adserver", "ruleCount": 3}, {"code": "empty", "ruleCount": 0}]})");
  addRow(QStringLiteral("corp"));
  auto c = open();
  struct Case {
    const char* query;
    QStringList options;
  };
  const std::vector<Case> cases = {
      // Exact codes first, then codes that start with the text, then the rest; text order within.
      {"ads", {"ext:corp.dat:ads", "ext:corp.dat:adserver", "ext:corp.dat:myads", "geosite:category-ads-all"}},
      {"ADS-ALL", {"geosite:category-ads-all"}},
      {"ext:corp.dat:ads", {"ext:corp.dat:ads", "ext:corp.dat:adserver"}},
      {"empty", {}},  // a code without rules is not offered
      {"no-such-code", {}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(run(c->suggestions(QString::fromLatin1(k.query), true)), k.options) << k.query;
  }
}

TEST_F(CustomRuleControllerTest, SuggestionsFailQuietlyAndEndWithThePage) {
  auto failing =
      std::make_unique<CustomRoutingRuleController>(std::nullopt, ui, []() -> QCoro::Task<RoutingGeodataIndex> {
        throw std::runtime_error("routing data unreadable");
        co_return RoutingGeodataIndex{};
      });
  EXPECT_TRUE(run(failing->suggestions(QStringLiteral("cn"), true)).isEmpty());

  // The page closes while the index is being read: the answer is empty and nothing is published.
  auto gate = Completion::create();
  const RoutingGeodataIndex installed = run(storeIndex()());
  auto c = std::make_unique<CustomRoutingRuleController>(std::nullopt, ui,
                                                         [gate, installed]() -> QCoro::Task<RoutingGeodataIndex> {
                                                           co_await gate->wait();
                                                           co_return installed;
                                                         });
  auto pending = c->suggestions(QStringLiteral("cn"), true);
  run(c->close());
  gate->set();
  EXPECT_TRUE(run(std::move(pending)).isEmpty());
  c->setName(QStringLiteral("late"));
  c->save();
  EXPECT_NE(c->state().name, "late");
  EXPECT_TRUE(ui.pops.empty());
}

}  // namespace
}  // namespace tovik
