// The custom routing editor's holder through the real custom routing editor service and the real
// coordinator on a temporary database: a new route's name and saving it, the rule list's
// highlight, the FakeDNS and sniffing interlock, the service's refusals in the editor's words,
// the reconnect question for the active route, an import that brings routing data, and a close
// while a save is waiting for its question.

#include "pages/connect/routing/custom/custom_routing_editor_controller.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/async/launch.h"
#include "custom_routing_fixture.h"
#include "pages/connect/routing/custom/rule/custom_rule_routes.h"
#include "service/connect/routing/custom/custom_routing_editor_exception.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

using test::run;

QString withFlag(int letters) { return QString(letters, QLatin1Char('a')) + QString::fromUtf8("\U0001F1E9\U0001F1EA"); }

class CustomRoutingEditorControllerTest : public test::CustomRoutingTest {
 protected:
  void TearDown() override {
    if (controller) run(controller->close());
    controller.reset();
    CustomRoutingTest::TearDown();
  }

  CustomRoutingEditorController& open(std::optional<std::int64_t> id = std::nullopt) {
    CustomRoutingEditorController::Dependencies d;
    d.service = serviceDependencies();
    d.openRule = [this](std::optional<RoutingRuleState> rule) -> QCoro::Task<std::optional<RoutingRuleState>> {
      opened.push_back(rule);
      std::optional<RoutingRuleState> answer;
      if (!ruleAnswers.empty()) {
        answer = ruleAnswers.front();
        ruleAnswers.pop_front();
      }
      co_return answer;
    };
    d.transferUi.readClipboard = [this]() -> QCoro::Task<std::optional<QString>> {
      std::optional<QString> text = clipboard;  // co_return of a member would move it out
      co_return text;
    };
    d.transferUi.confirm = [this](QString title, QString, QString) -> QCoro::Task<bool> {
      transferQuestions.push_back(title);
      co_return replaceAnswer;
    };
    controller = std::make_unique<CustomRoutingEditorController>(db(), *coordinator, transfer, id, ui, std::move(d));
    run(controller->load());
    return *controller;
  }

  std::vector<std::string> storedNames() {
    std::vector<std::string> names;
    for (const RoutingProfileData& row : routes()) names.push_back(row.name.toStdString());
    return names;
  }

  // What "Read clipboard" reads, the import's questions and their answer.
  std::optional<QString> clipboard;
  QStringList transferQuestions;
  bool replaceAnswer = false;
  std::deque<std::optional<RoutingRuleState>> ruleAnswers;
  std::vector<std::optional<RoutingRuleState>> opened;
  std::unique_ptr<CustomRoutingEditorController> controller;
};

TEST_F(CustomRoutingEditorControllerTest, ANewRouteTakesAFreeNameGainsRulesAndIsSaved) {
  addRoute("Custom Routing 2");
  CustomRoutingEditorController& c = open();
  ASSERT_TRUE(c.state().original);
  EXPECT_FALSE(c.state().processing);
  EXPECT_EQ(c.state().name, QStringLiteral("Custom Routing 1"));
  EXPECT_EQ(c.routeCount(), 2);
  EXPECT_FALSE(c.nameError());

  // Two rules come back from the rule page and are appended, each highlighted in turn; a rule
  // page left without saving adds nothing.
  ruleAnswers = {domainRule("Local", "geosite:private"), std::nullopt,
                 domainRule("Ads", "geosite:ads", RoutingRuleAction::block)};
  run(c.editRule());
  run(c.editRule());
  run(c.editRule());
  ASSERT_EQ(c.state().rules.size(), 2u);
  EXPECT_EQ(c.state().selectedIndex(), std::optional<std::size_t>(1));
  EXPECT_EQ(c.ruleSummary(1), QStringLiteral("Website set \u00b7 ads"));
  EXPECT_EQ(c.ruleAction(1), QStringLiteral("Block"));

  run(c.save());
  EXPECT_EQ(ui.toasts(), QStringList{QStringLiteral("Custom Routing 1 was saved")});
  ASSERT_EQ(ui.pops.size(), 1u);
  const std::vector<RoutingProfileData> rows = routes();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(ui.pops[0]->toLongLong(), rows[1].id);
  const RoutingProfileState saved = RoutingProfileStateDb::read(rows[1]);
  EXPECT_EQ(saved.name(), "Custom Routing 1");
  EXPECT_EQ(saved.rules(), c.state().rules);
}

TEST_F(CustomRoutingEditorControllerTest, TheHighlightFollowsItsRuleThroughMovesAndDeletes) {
  const std::int64_t id =
      addRoute("Office", {domainRule("a", "a.com"), domainRule("b", "b.com"), domainRule("c", "c.com")});
  CustomRoutingEditorController& c = open(id);
  EXPECT_EQ(c.routeCount(), 1);
  ASSERT_EQ(c.state().selectedIndex(), std::optional<std::size_t>(1));  // the second rule, "b"

  c.reorder(1, 0);  // b moves to the top and stays highlighted
  EXPECT_EQ(c.ruleName(0), QStringLiteral("b"));
  EXPECT_EQ(c.state().selectedIndex(), std::optional<std::size_t>(0));
  c.reorder(2, 1);  // c before a; b keeps the highlight
  EXPECT_EQ(c.ruleName(1), QStringLiteral("c"));
  EXPECT_EQ(c.state().selectedIndex(), std::optional<std::size_t>(0));

  // An edited rule replaces its row in place.
  ruleAnswers = {domainRule("c2", "c.org")};
  run(c.editRule(1));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]->ruleTag, "c");
  EXPECT_EQ(c.ruleName(1), QStringLiteral("c2"));
  EXPECT_EQ(c.state().selectedIndex(), std::optional<std::size_t>(1));

  c.deleteRule(2);  // the last rule "a" is not highlighted: the highlight stays
  EXPECT_EQ(c.state().selectedIndex(), std::optional<std::size_t>(1));
  c.deleteRule(1);  // the highlighted last rule: the new last rule takes it
  EXPECT_EQ(c.state().selectedIndex(), std::optional<std::size_t>(0));
  c.deleteRule(0);
  EXPECT_FALSE(c.state().selectedRuleKey);
  // Nothing is stored before Save.
  EXPECT_EQ(RoutingProfileStateDb::read(routes()[0]).rules().size(), 3u);
}

TEST_F(CustomRoutingEditorControllerTest, FakeDnsNeedsSniffingBothWays) {
  CustomRoutingEditorController& c = open();
  RoutingSniffingSettings off = c.state().sniffing;
  off.enabled = false;
  RoutingSniffingSettings on = off;
  on.enabled = true;
  c.setSniffing(off);
  ASSERT_FALSE(c.state().sniffing.enabled);
  c.setFakeDns(true);  // refused while sniffing is off
  EXPECT_FALSE(c.state().fakeDns);

  c.setSniffing(on);
  c.setFakeDns(true);
  ASSERT_TRUE(c.state().fakeDns);
  c.setSniffing(off);  // refused while FakeDNS is on
  EXPECT_TRUE(c.state().sniffing.enabled);
  c.setFakeDns(false);  // FakeDNS can always be switched off
  EXPECT_FALSE(c.state().fakeDns);
}

// What the service refuses although the editor's own checks passed (another window stored a
// route meanwhile), and the name lengths it takes, each shown in the editor's words.
TEST_F(CustomRoutingEditorControllerTest, TheServicesRefusalsAreShownAndStoreNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> before;  // stored before the editor opens
    QString name;
    std::vector<std::string> meanwhile;  // stored while it is open
    std::optional<QString> error;
    bool saved;
  };
  const std::vector<Case> cases = {
      {"a fourth route",
       {"One", "Two"},
       QStringLiteral("Three"),
       {"Other"},
       QStringLiteral("You can save up to 3 custom routes"),
       false},
      {"a duplicate name",
       {},
       QStringLiteral("Office"),
       {"  office "},
       QStringLiteral("Route names must be unique"),
       false},
      {"32 code points with a flag", {}, withFlag(30), {}, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run(RoutingProfileDao(db()).clear());
    for (const std::string& name : c.before) addRoute(name);
    ui.calls.clear();
    ui.pops.clear();
    CustomRoutingEditorController& editor = open();
    editor.setName(c.name);
    ASSERT_FALSE(editor.nameError());
    for (const std::string& name : c.meanwhile) addRoute(name);
    const std::vector<std::string> expected = storedNames();
    run(editor.save());
    EXPECT_EQ(editor.state().error, c.error);
    EXPECT_FALSE(editor.state().processing);
    if (c.saved) {
      ASSERT_EQ(routes().size(), expected.size() + 1);
      EXPECT_EQ(routes().back().name, c.name);
      EXPECT_EQ(ui.pops.size(), 1u);
    } else {
      EXPECT_EQ(storedNames(), expected);
      EXPECT_TRUE(ui.pops.empty());
      EXPECT_EQ(editor.state().name, c.name);  // the edited values stay
    }
    run(controller->close());
    controller.reset();
  }

  // 33 code points: the editor refuses it before the service, and the service refuses it too.
  CustomRoutingEditorController& editor = open();
  editor.setName(withFlag(31));
  EXPECT_EQ(editor.nameError(), QStringLiteral("Route name is required"));
  const std::size_t before = routes().size();
  run(editor.save());
  EXPECT_EQ(routes().size(), before);
  CustomRoutingEditorService service(db(), *coordinator, serviceDependencies());
  RoutingProfileState::Fields fields;
  fields.name = withFlag(31).toStdString();
  CustomRoutingEditorDraft draft{std::nullopt, std::make_shared<const RoutingProfileState>(fields)};
  EXPECT_EQ(test::failureOf(service.save(draft, []() -> QCoro::Task<bool> { co_return true; })), "name");
  EXPECT_EQ(routes().size(), before);
}

TEST_F(CustomRoutingEditorControllerTest, ChangingTheActiveRoutesRoutingWhileConnectedAsksFirst) {
  const std::int64_t id = addRoute("Office", {domainRule("a", "a.com")});
  storeMode(TrafficMode::custom, id);
  connect();
  CustomRoutingEditorController& c = open(id);
  const QString before = routes()[0].data;

  // Declining keeps everything unsaved and the page open.
  c.setEntryCount(2);
  c.setName(QStringLiteral("  Office  "));
  ui.confirmAnswers = {false};
  run(c.save());
  ASSERT_EQ(ui.confirmations.size(), 1u);
  EXPECT_EQ(ui.confirmations[0].title, QStringLiteral("Apply this change?"));
  EXPECT_EQ(ui.confirmations[0].subject, QStringLiteral("Will use: Office"));
  EXPECT_EQ(routes()[0].data, before);
  EXPECT_TRUE(ui.pops.empty());
  EXPECT_FALSE(c.state().error);
  EXPECT_EQ(stops, 0);

  // A new name alone does not change the routing: saved without a question or a reconnect.
  c.setEntryCount(1);
  c.setName(QStringLiteral("Office 2"));
  run(c.save());
  EXPECT_EQ(ui.confirmations.size(), 1u);
  EXPECT_EQ(routes()[0].name, QStringLiteral("Office 2"));
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(ui.pops.size(), 1u);
}

TEST_F(CustomRoutingEditorControllerTest, AnImportThatBringsRoutingDataIsRefusedAndChangesNothing) {
  CustomRoutingEditorController& c = open();
  RoutingProfileState::Fields fields;
  fields.name = "Imported";
  fields.rules = {domainRule("x", "x.com")};
  Json document = parseJson(RoutingProfileState(fields).encode());
  document["geodata"] = {{"assets", Json::array({{{"file", "extra.dat"}, {"url", "https://example.com/extra.dat"}}})}};
  EXPECT_EQ(test::failureOf([&]() -> QCoro::Task<void> {
              c.replaceTemplate(document.dump(), "Imported");
              co_return;
            }()),
            "assets");
  EXPECT_TRUE(c.state().rules.empty());
  EXPECT_EQ(c.state().name, QStringLiteral("Custom Routing 1"));

  // The same document without routing data replaces the edited route.
  document.erase("geodata");
  c.replaceTemplate(document.dump(), "Imported");
  EXPECT_EQ(c.state().name, QStringLiteral("Imported"));
  ASSERT_EQ(c.state().rules.size(), 1u);
  EXPECT_EQ(c.state().selectedIndex(), std::optional<std::size_t>(0));
}

TEST_F(CustomRoutingEditorControllerTest, AnImportAsksBeforeItReplacesRulesEvenOfARouteThatDoesNotValidate) {
  RoutingProfileState::Fields fields;
  fields.name = "Imported";
  fields.rules = {domainRule("x", "x.com"), domainRule("y", "y.com")};
  // As an export writes it: the route with its name.
  Json exported = parseJson(RoutingProfileState(fields).encode());
  exported["name"] = "Imported";
  clipboard = QString::fromStdString(exported.dump());
  const QString replaceTitle = QStringLiteral("Replace the custom route currently in the editor?");

  // Each way of holding rules in a route that does not validate at this moment: the export text
  // is empty, yet the rules are the user's.
  struct Case {
    const char* what;
    std::function<void(CustomRoutingEditorController&)> edit;
  };
  const std::vector<Case> invalid = {
      {"a name over 32 characters", [](auto& c) { c.setName(QString(33, QLatin1Char('n'))); }},
      {"an empty fallback resolver",
       [](auto& c) {
         RoutingDnsSettings dns = c.state().dns;
         dns.proxyResolvers = {RoutingDnsResolver{" "}};
         c.setDns(dns);
       }},
      {"a probe address that is not HTTP",
       [](auto& c) {
         RoutingSelectionSettings selection;
         selection.type = "leastPing";
         selection.probeURL = "ftp://example.com/probe";
         c.setEntryCount(2);
         c.setSelection(selection);
       }},
  };
  for (const Case& item : invalid) {
    SCOPED_TRACE(item.what);
    const std::int64_t id = addRoute("Office", {domainRule("mine", "mine.com")});
    CustomRoutingEditorController& c = open(id);
    item.edit(c);
    ASSERT_FALSE(c.previewState());
    transferQuestions.clear();
    replaceAnswer = false;
    run(c.transfer().import(true));
    EXPECT_EQ(transferQuestions, QStringList{replaceTitle});
    ASSERT_EQ(c.state().rules.size(), 1u);
    EXPECT_EQ(c.state().rules[0].ruleTag, "mine");
    EXPECT_FALSE(c.transfer().state().failed);

    // Confirmed, the import replaces them.
    replaceAnswer = true;
    run(c.transfer().import(true));
    EXPECT_FALSE(c.transfer().state().failed) << c.transfer().state().notice.value_or(QString()).toStdString();
    EXPECT_EQ(transferQuestions.size(), 2);
    EXPECT_EQ(c.state().rules.size(), 2u);
    EXPECT_EQ(c.state().name, QStringLiteral("Imported"));
    run(controller->close());
    controller.reset();
    run(RoutingProfileDao(db()).deleteRow(id));
  }

  // A new route without rules holds nothing to lose: it imports without a question.
  CustomRoutingEditorController& fresh = open();
  transferQuestions.clear();
  run(fresh.transfer().import(true));
  EXPECT_TRUE(transferQuestions.isEmpty());
  EXPECT_EQ(fresh.state().rules.size(), 2u);
  EXPECT_EQ(fresh.state().name, QStringLiteral("Imported"));
}

TEST_F(CustomRoutingEditorControllerTest, AClosedPageLetsItsSaveEndBeforeTheTransferCloses) {
  CustomRoutingEditorController& c = open();
  coreGate = Completion::create();
  launch(&c, QStringLiteral("Save"), c.save());
  ASSERT_TRUE(test::waitUntil([this] { return coreTests == 1; }));
  EXPECT_TRUE(c.state().saving);

  bool closed = false;
  auto closing = [&]() -> QCoro::Task<void> {
    co_await c.close();
    closed = true;
  };
  launch(&c, QStringLiteral("Close"), closing());
  test::settle();
  // The save still runs with the transfer's pending import: the transfer waits for it.
  EXPECT_FALSE(c.transfer().isStreamClosed());
  EXPECT_FALSE(closed);
  coreGate->set();
  ASSERT_TRUE(test::waitUntil([&] { return closed; }));
  EXPECT_TRUE(c.transfer().isStreamClosed());
  // The save was not broken by the close: the route is stored, and the gone page shows nothing.
  ASSERT_EQ(routes().size(), 1u);
  EXPECT_EQ(routes()[0].name, QStringLiteral("Custom Routing 1"));
  EXPECT_TRUE(ui.toasts().isEmpty());
  EXPECT_TRUE(ui.pops.empty());
}

TEST_F(CustomRoutingEditorControllerTest, TheRulePageIsOpenedWithTheRuleAndItsAnswerTaken) {
  const std::int64_t id = addRoute("Office", {domainRule("a", "a.com")});
  controller = std::make_unique<CustomRoutingEditorController>(
      db(), *coordinator, transfer, id, ui, CustomRoutingEditorController::Dependencies{serviceDependencies()});
  CustomRoutingEditorController& c = *controller;
  run(c.load());
  ui.pushAnswers.push_back(QVariant::fromValue(domainRule("b", "geosite:cn", RoutingRuleAction::proxy)));
  run(c.editRule(0));
  ASSERT_EQ(ui.pushes.size(), 1u);
  EXPECT_EQ(ui.pushes[0].first, QStringLiteral("custom-rule"));
  const CustomRuleParams* params = ui.pushes[0].second.get<CustomRuleParams>();
  ASSERT_TRUE(params && params->rule);
  EXPECT_EQ(params->rule->ruleTag, "a");
  EXPECT_EQ(c.ruleName(0), QStringLiteral("b"));
  // A new rule opens the page without one; leaving it adds nothing.
  run(c.editRule());
  ASSERT_EQ(ui.pushes.size(), 2u);
  EXPECT_FALSE(ui.pushes[1].second.get<CustomRuleParams>()->rule);
  EXPECT_EQ(c.state().rules.size(), 1u);
}

TEST_F(CustomRoutingEditorControllerTest, AMissingOrAdvancedRouteCannotBeReadAndNothingCanBeSaved) {
  RoutingProfileCompanion advanced =
      RoutingProfileCompanion::insert(QStringLiteral("Template"), QStringLiteral("e30="));
  advanced.advanced = true;
  const std::int64_t advancedId = run(RoutingProfileDao(db()).insertRow(advanced));
  for (const std::int64_t id : {std::int64_t{9999}, advancedId}) {
    SCOPED_TRACE(id);
    CustomRoutingEditorController& c = open(id);
    EXPECT_FALSE(c.state().original);
    EXPECT_FALSE(c.state().processing);
    EXPECT_EQ(c.state().error, QStringLiteral("Could not read this custom route. Use a custom routing JSON template."));
    run(c.editRule());
    c.reorder(0, 1);
    run(c.save());
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(ui.pops.empty());
    run(controller->close());
    controller.reset();
  }
  EXPECT_EQ(routes().size(), 1u);
}

}  // namespace
}  // namespace tovik
