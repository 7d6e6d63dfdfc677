// The rule page through the application's real window over a temporary profile: opened on its
// route with a stored rule, it offers the routing data the profile installed while a domain is
// typed, and Save leaves the page.

#include <gtest/gtest.h>

#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "pages/connect/routing/custom/rule/custom_rule_entries.h"
#include "pages/connect/routing/custom/rule/custom_rule_page.h"
#include "pages/connect/routing/custom/rule/custom_rule_parts.h"
#include "pages/connect/routing/custom/rule/custom_rule_routes.h"
#include "support/app_window_fixture.h"

namespace tovik {
namespace {

class CustomRuleJourney : public test::AppWindowFixture {};

TEST_F(CustomRuleJourney, SuggestsTheInstalledRoutingDataAndSaves) {
  RoutingRuleState rule;
  rule.ruleTag = "Office";
  rule.port = Json(443);
  // The custom routing editor opens this page; until its controls do, go to the route itself.
  go(QStringLiteral("/connect/custom-rule"), CustomRuleParams{rule});
  auto* name = waitForNamed<QLineEdit>(QStringLiteral("Rule name"));
  ASSERT_TRUE(name);
  EXPECT_EQ(name->text(), QStringLiteral("Office"));

  click(waitForNamed<RuleConditionHeader>(QStringLiteral("Websites and domains")));
  auto* domain = waitForNamed<QLineEdit>(QStringLiteral("Websites and domains 1"));
  ASSERT_TRUE(domain);
  // Suggestions are offered to the field that has the focus, in the active window: a transient
  // window of the way here (a tooltip, a popup) may have taken the activation with it.
  window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
  domain->setFocus();
  type(domain, QStringLiteral("cn"));
  auto* rows = window().findChild<RuleEntryList*>();
  ASSERT_TRUE(rows);
  QCompleter* completer = rows->completer(0);
  ASSERT_TRUE(test::waitUntil([completer] {
    return completer->model()->rowCount() > 0 &&
           completer->model()->index(0, 0).data().toString() == QStringLiteral("geosite:cn");
  })) << "no routing-data suggestion for cn";

  auto* page = window().findChild<CustomRoutingRulePage*>();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->controller().draftRule().domain, std::vector<std::string>{"cn"});
  EXPECT_EQ(page->controller().draftRule().port, Json(443));
  click(waitForNamed<QPushButton>(QStringLiteral("Save")));
  ASSERT_TRUE(test::waitUntil([this] { return window().findChild<CustomRoutingRulePage*>() == nullptr; }))
      << "the rule page is still shown";
  EXPECT_EQ(router().location(), QStringLiteral("/connect"));
}

}  // namespace
}  // namespace tovik
